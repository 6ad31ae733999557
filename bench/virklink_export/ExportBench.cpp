// Export of 500 frames 1280 x 1024 from a KYF recording into an MJPEG AVI and into a TIFF
// sequence, with the stages alone in the same run: fetching the display images (file read and
// display pipeline), the AVI writer (libavcodec MJPEG and our RIFF writer) and the TIFF writer
// (libtiff) on the same display images, and libjpeg-turbo as a plain encoder. Random access:
// GetFrame on the file against reading a frame's bytes plus the display pipeline alone.
// ratios.py prints the ratios against the goals.
#include "tests/virklink_camera_file/KyfTestFile.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/display/TDisplayPipeline.h"
#include "virklink/review/export/AviVideoWriter.h"
#include "virklink/review/export/ExportFrames.h"
#include "virklink/review/export/ImageFileWriters.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kFrames = 500;
// DisplayImages fetches frames f x (500 / 16) = f x 31, which gives 0, 31, ... up to 465.
constexpr int kRingSize = 16; // distinct display images the encoder references cycle through

// argc and argv are static because QGuiApplication keeps references to them for its whole
// lifetime. OpenRecording calls this before it opens any camera.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_export_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

const std::filesystem::path& Folder() {
    // The folder is made once per process, with the pid in its name, and the atexit handler
    // removes it with everything the benchmarks wrote into it.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("virklink_export_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }();
    return folder;
}

// The photograph in grey, 1280 x 1024; frame f is it shifted by f pixels so that frames differ.
const std::vector<uint8_t>& Photo() {
    // The image is scaled to 1280 x 1024 without keeping its aspect ratio. A failed load leaves a
    // null image, and the run aborts.
    static const std::vector<uint8_t> grey = [] {
        const QImage source = QImage(QString::fromUtf8(KESTRYL_TESTDATA_DIR "/coffee.png"))
                                  .convertToFormat(QImage::Format_Grayscale8)
                                  .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (source.isNull())
            std::abort();
        std::vector<uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight);
        // Scan lines are copied one by one because QImage rows may be padded beyond kWidth bytes.
        for (int row = 0; row < kHeight; ++row)
            std::copy_n(source.constScanLine(row), kWidth,
                        bytes.begin() + static_cast<std::ptrdiff_t>(row) * kWidth);
        return bytes;
    }();
    return grey;
}

// The recording: a mono 1280 x 1024 camera, frames 0..499, written by the application's writer.
const std::string& Recording() {
    // The file is built once, the first time it is needed, and reused by every benchmark. Any
    // writer failure aborts, because a partial file would distort every figure.
    static const std::string path = [] {
        namespace kyf = kestryl::kyf;
        KyfTestFile file;
        file.modelCode = "77";
        file.sensorWidth = kWidth;
        file.sensorHeight = kHeight;
        file.aoiWidth = kWidth;
        file.aoiHeight = kHeight;
        file.firstFrame = 0;
        file.lastFrame = kFrames - 1;
        kyf::ApplicationSegment segment;
        segment.aoiBottom = kHeight - 1;
        segment.aoiRight = kWidth - 1;
        segment.fps = file.fps;
        segment.shutter = file.shutter;
        segment.triggerTime = file.triggerTime;
        const auto record = kyf::buildApplicationSegmentRecord(segment);
        // The black reference buffer is 384 + 1310720 = 1311104 zero bytes.
        std::vector<uint8_t> black(384 + static_cast<std::size_t>(kWidth) * kHeight, 0);
        const std::string out = (Folder() / "take.kyf").string();
        kyf::KyfApplicationWriter writer;
        if (!writer.create(out) ||
            !writer.writeLeading(
                {file.SettingsBytes(), 0, kFrames - 1, {record.begin(), record.end()}, black, file.hostData}))
            std::abort();
        const std::vector<uint8_t>& photo = Photo();
        std::vector<uint8_t> pixels(photo.size());
        for (int f = 0; f < kFrames; ++f) {
            // The shift runs over the whole buffer and wraps around. For f = 1, output byte 0 is
            // photo byte 1 and the last output byte is photo byte 0, so no two frames in 0..499
            // are identical.
            std::rotate_copy(photo.begin(), photo.begin() + f, photo.end(), pixels.begin());
            if (!writer.writeFrame(kyf::buildApplicationFrameHeader(file.TimeStamp(f), 0.0f, file.fps),
                                   pixels))
                std::abort();
        }
        if (!writer.flush() || !writer.close())
            std::abort();
        return out;
    }();
    return path;
}

// Each call opens a new camera on the file, and a header that fails to parse aborts the run.
std::unique_ptr<TVIRKFILECAM> OpenRecording() {
    App();
    auto camera = TVIRKFILECAM::CreateFromFile(QString::fromStdString(Recording()), CameraSettings{});
    if (camera->ParseHeader() != 0)
        std::abort();
    return camera;
}

// Display images of the recording, as the export's writer gets them.
const std::vector<QImage>& DisplayImages() {
    // Built once. copy() takes a deep copy, so each ring entry keeps its own pixels after later
    // GetFrame calls update the camera's buffer.
    static const std::vector<QImage> images = [] {
        auto camera = OpenRecording();
        std::vector<QImage> ring;
        for (int f = 0; f < kRingSize; ++f) {
            if (camera->GetFrame(f * (kFrames / kRingSize)) != 0)
                std::abort();
            ring.push_back(camera->Buffers.DisplayImage.copy());
        }
        return ring;
    }();
    return images;
}

// The rate is iterations x 500 frames divided by the elapsed time. For example, 2 iterations in 4
// s give 250 fps.
void SetFrameCounters(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

// ---- the export ------------------------------------------------------------------------------

void Export(benchmark::State& state, review::ExportFormat format, const char* name) {
    // The camera must outlive the loop, because the request holds only a raw pointer to it.
    auto camera = OpenRecording();
    review::ExportRequest request;
    request.camera = camera.get();
    request.format = format;
    request.start = 0;
    request.end = kFrames - 1;
    request.codecFourCC = "MJPG";
    request.codecQuality = 7500;
    request.quiet = true;
    // Each format writes into its own subfolder, and every iteration writes the same clip path
    // again.
    const std::filesystem::path folder = Folder() / name;
    std::filesystem::create_directories(folder);
    request.path = (folder / "clip").string();
    for (auto _ : state) {
        // On failure the loop stops, but the fps counter is still set from the iterations done so
        // far.
        const review::ExportResult result = review::ExportFrames(request, {});
        if (!result.completed) {
            state.SkipWithError(result.error.c_str());
            break;
        }
    }
    SetFrameCounters(state);
}

void BM_ExportAviMjpeg(benchmark::State& state) {
    Export(state, review::ExportFormat::Avi, "avi");
}
void BM_ExportTiffSequence(benchmark::State& state) {
    Export(state, review::ExportFormat::TiffSequence, "tif");
}

// ---- the stages alone ------------------------------------------------------------------------

// Fetching: GetFrame of every frame in order (file read and display pipeline).
void BM_FetchStage(benchmark::State& state) {
    auto camera = OpenRecording();
    for (auto _ : state) {
        // The frames are fetched in order 0..499. Any failure aborts rather than skips, so a
        // broken read cannot pass for a fast one.
        for (int f = 0; f < kFrames; ++f)
            if (camera->GetFrame(f) != 0)
                std::abort();
        benchmark::DoNotOptimize(camera->Buffers.DisplayImage.constBits());
    }
    SetFrameCounters(state);
}

// The AVI writer on the same display images: MJPEG encoding and the file.
void BM_AviWriterStage(benchmark::State& state) {
    const std::vector<QImage>& images = DisplayImages();
    const std::string path = (Folder() / "stage.AVI").string();
    // A new writer is opened and closed in every iteration, with the size of the first ring image.
    // Frame f writes ring image f mod 16.
    for (auto _ : state) {
        review::AviVideoWriter writer;
        review::AviVideoSettings settings;
        settings.fourCC = "MJPG";
        settings.quality = 7500;
        settings.bitCount = 24;
        settings.framesPerSecond = 25;
        if (!writer.Open(path, images[0].width(), images[0].height(), settings, {}))
            std::abort();
        for (int f = 0; f < kFrames; ++f)
            if (!writer.WriteFrame(images[static_cast<std::size_t>(f % kRingSize)]))
                std::abort();
        if (!writer.Close())
            std::abort();
    }
    SetFrameCounters(state);
}

// The TIFF writer (libtiff) on the same display images, one file per frame.
void BM_TiffWriterStage(benchmark::State& state) {
    const std::vector<QImage>& images = DisplayImages();
    const std::filesystem::path folder = Folder() / "stage_tif";
    std::filesystem::create_directories(folder);
    std::string error;
    for (auto _ : state) {
        // The same 500 file names are written again in every iteration.
        for (int f = 0; f < kFrames; ++f)
            if (!review::WriteTiffImage((folder / ("s" + std::to_string(f) + ".tif")).string(),
                                        images[static_cast<std::size_t>(f % kRingSize)], 8, false, error))
                std::abort();
    }
    SetFrameCounters(state);
}

// libjpeg-turbo alone on the same display images (a plain encoder for comparison).
void BM_TurboJpegEncode(benchmark::State& state) {
    const std::vector<QImage>& images = DisplayImages();
    // The output buffer starts null with no realloc flag, so TurboJPEG allocates it and may grow
    // it across calls. tjFree releases it once, after the loop.
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const QImage& image = images[static_cast<std::size_t>(f % kRingSize)];
            // Passing bytesPerLine as the pitch accounts for any row padding in the QImage. The
            // encoder uses 4:2:0 subsampling at quality 90.
            if (tjCompress2(handle, image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()),
                            image.height(), TJPF_BGR, &buffer, &size, TJSAMP_420, 90, 0) != 0)
                std::abort();
            benchmark::DoNotOptimize(size);
        }
    }
    tjFree(buffer);
    tjDestroy(handle);
    SetFrameCounters(state);
}

// ---- random access ---------------------------------------------------------------------------

std::vector<int> RandomFrames() {
    // The fixed seed gives the same 256 positions on every run, and both random-access benchmarks
    // read the same sequence.
    std::mt19937 generator(15);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    std::vector<int> frames(256);
    for (int& f : frames)
        f = pick(generator);
    return frames;
}

void BM_GetFrameRandom(benchmark::State& state) {
    auto camera = OpenRecording();
    const std::vector<int> frames = RandomFrames();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps every 256 iterations, so any iteration count reuses the same positions.
        if (camera->GetFrame(frames[i++ % frames.size()]) != 0)
            std::abort();
        benchmark::DoNotOptimize(camera->Buffers.DisplayImage.constBits());
    }
}

// Reading one frame chunk's bytes at a random position.
void BM_ReadFrameBytesRandom(benchmark::State& state) {
    auto camera = OpenRecording();
    // Frame n starts at base + n x record; for example, frame 3 is at base + 3 x record.
    const int64_t base = camera->FramesBase();
    const int64_t record = camera->FrameRecordSize();
    const std::vector<int> frames = RandomFrames();
    std::vector<uint8_t> bytes(static_cast<std::size_t>(record));
    // This reads through its own descriptor with pread, so the camera's parsing and pipeline are
    // not involved.
    const int fd = ::open(Recording().c_str(), O_RDONLY);
    std::size_t i = 0;
    for (auto _ : state) {
        const off_t at = static_cast<off_t>(base + record * frames[i++ % frames.size()]);
        if (::pread(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
    ::close(fd);
}

// The display pipeline alone on one frame's pixels, with the file camera's display settings.
void BM_DisplayPipelineOnly(benchmark::State& state) {
    // The camera is opened only for its black images, display settings and sensor layout. The
    // pixels are the unshifted photo, which is the content of frame 0.
    auto camera = OpenRecording();
    const std::vector<uint8_t>& photo = Photo();
    display::FrameInput frame;
    frame.pixels = photo.data();
    frame.size = photo.size();
    frame.aoi = display::AoiRect{0, 0, kWidth - 1, kHeight - 1};
    frame.blackReference = &camera->Buffers.BlackRefImage;
    frame.hostBlack = &camera->Buffers.HostBlackImage;
    display::DisplaySettings settings;
    const CameraDisplaySettings& d = camera->Display;
    settings.subtractBlack = d.SubtractBlack;
    settings.useHostBlack = d.UseHostBlack;
    settings.blackMinimum = d.BlackMinimum;
    settings.smoothColour = d.SmoothColour;
    settings.gamma = d.Gamma;
    settings.chroma = d.Chroma;
    settings.enhance = d.Enhance;
    settings.rotation = d.Rotation;
    settings.outputSize = d.OutputSize;
    display::WhiteBalanceState wb;
    display::TDisplayPipeline pipeline;
    // The layout comes from the camera's identity, so the pipeline is configured as in a GetFrame
    // call.
    const display::SensorLayout layout{camera->Identity.IsColour, camera->Identity.BayerPhase};
    for (auto _ : state)
        benchmark::DoNotOptimize(pipeline.BuildDisplayImage(frame, layout, settings, wb));
}

// There are exactly two iterations, each covering 500 frames, so SetFrameCounters reports frames
// per second.
BENCHMARK(BM_ExportAviMjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportTiffSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FetchStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AviWriterStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TiffWriterStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TurboJpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// These three run per call, on one frame, so they report microseconds per frame without an fps
// counter.
BENCHMARK(BM_GetFrameRandom)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadFrameBytesRandom)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DisplayPipelineOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// The default reporter is used here; the ratios against the goals are left to ratios.py.
BENCHMARK_MAIN();
