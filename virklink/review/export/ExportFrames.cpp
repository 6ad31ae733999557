/*
 * Runs a frame-range export on two threads joined by a short queue. The calling thread fetches
 * each frame through the camera's GetFrame, copies its display image and pushes the copy. A writer
 * thread pops the images in order and hands them to the AVI writer or the still-image writers.
 * When the format is an AVI, the video is opened before the loop and sized by the first frame; the
 * free-space check comes after that. The writer's count, file list, error and the video are read
 * only after join, and Finish follows the fetch loop on every path once the thread exists, so Pop
 * cannot wait forever.
 */
#include "virklink/review/export/ExportFrames.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "virklink/camera/TBaseCamera.h"
#include "virklink/review/export/AviVideoWriter.h"
#include "virklink/review/export/ImageFileWriters.h"

namespace review {
namespace {

// Switches the item's 2 x 2 block colour off for the export and back afterwards.
class SpeedBoostOff {
public:
    // Saves the camera's SpeedBoost flag and clears it. The destructor puts the saved value back,
    // so every return after construction restores it.
    explicit SpeedBoostOff(TBaseCamera& camera) : camera_(camera), saved_(camera.Display.SpeedBoost) {
        camera_.Display.SpeedBoost = false;
    }
    ~SpeedBoostOff() { camera_.Display.SpeedBoost = saved_; }
    SpeedBoostOff(const SpeedBoostOff&) = delete;
    SpeedBoostOff& operator=(const SpeedBoostOff&) = delete;

private:
    TBaseCamera& camera_;
    bool saved_;
};

// Builds the progress text: k 3, n 17 and rate 41.666 give "Frame 3 of 17 @ 41.67 fps".
std::string StatusLine(int k, int n, double rate) {
    char text[96];
    std::snprintf(text, sizeof text, "Frame %d of %d @ %.2f fps", k, n, rate);
    return text;
}

bool IsAvi(ExportFormat format) {
    return format == ExportFormat::Avi || format == ExportFormat::AviGrey;
}

// Fills the AVI's info fields with the item's whole segment, the range being saved, the
// acquisition rate, the shutter and the model name.
AviInfoFields InfoOf(const TBaseCamera& camera, int32_t start, int32_t end) {
    AviInfoFields info;
    info.firstFrame = camera.Segment.FirstFrame;
    info.lastFrame = camera.Segment.LastFrame;
    info.saveStart = start;
    info.saveEnd = end;
    info.fps = camera.Acquisition.Fps;
    info.shutterUs = camera.Acquisition.ShutterUs;
    info.modelName = camera.Identity.ModelName.toStdString();
    return info;
}

// The frames between the fetching thread and the writer: at most a few display images wait.
class FrameQueue {
public:
    // Bounds how far fetching can run ahead of writing. Push blocks once four images wait, so at
    // most four copied display images are queued.
    static constexpr std::size_t kCapacity = 4;

    // False when the writer has failed (nothing more is taken).
    bool Push(QImage image) {
        std::unique_lock lock(mutex_);
        // Waits for room unless the writer has failed. After Fail the images are dropped and every
        // later Push returns false at once.
        space_.wait(lock, [&] { return failed_ || images_.size() < kCapacity; });
        if (failed_)
            return false;
        images_.push_back(std::move(image));
        ready_.notify_one();
        return true;
    }
    // False once the queue is finished and empty.
    bool Pop(QImage& image) {
        std::unique_lock lock(mutex_);
        // Wakes when an image arrives or Finish is called. Images pushed before Finish are still
        // handed out, so the writer drains the queue before Pop returns false.
        ready_.wait(lock, [&] { return finished_ || !images_.empty(); });
        if (images_.empty())
            return false;
        image = std::move(images_.front());
        images_.pop_front();
        space_.notify_one();
        return true;
    }
    // notify_all wakes the writer blocked in Pop so it sees finished_.
    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        ready_.notify_all();
    }
    // Clearing the queue frees the waiting copies, and notify_all releases a fetcher blocked in
    // Push.
    void Fail() {
        std::lock_guard lock(mutex_);
        failed_ = true;
        images_.clear();
        space_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<QImage> images_;
    bool finished_ = false;
    bool failed_ = false;
};

} // namespace

// AviGrey is always 8 bits. Avi is 8 only when the mono option is set for a grey item. A TIFF
// sequence follows the item. JPEG, BMP and multi-page TIFF follow the item, but are 24 when quiet
// is set. For example, a grey item exported as JPEG gives 8, or 24 with quiet set.
int ExportBitCount(ExportFormat format, bool colourItem, bool quiet, bool monoAvi) {
    const int itemBits = colourItem ? 24 : 8;
    switch (format) {
    case ExportFormat::AviGrey:
        return 8;
    case ExportFormat::Avi:
        return monoAvi && !colourItem ? 8 : 24;
    case ExportFormat::TiffSequence:
        return itemBits;
    default:
        return quiet ? 24 : itemBits;
    }
}

// The 2048 bytes are added before tripling, and a negative frame count counts as zero. For 1024 x
// 1024, 100 frames at 24 bits: (1048576 x 100 + 2048) x 3 = 314578944 bytes.
uint64_t ExportSpaceNeeded(int mosaicWidth, int mosaicHeight, int64_t frames, int bitCount) {
    const uint64_t bytes = static_cast<uint64_t>(mosaicWidth) * static_cast<uint64_t>(mosaicHeight) *
                               static_cast<uint64_t>(std::max<int64_t>(frames, 0)) +
                           2048;
    return bitCount == 24 ? bytes * 3 : bytes;
}

ExportResult ExportFrames(const ExportRequest& request, const ExportCallbacks& callbacks) {
    ExportResult result;
    // A missing item or an empty path fails before anything is touched, so SpeedBoost is left as
    // it was.
    if (request.camera == nullptr || request.path.empty()) {
        result.error = "Nothing to export: no item or no file name";
        return result;
    }
    TBaseCamera& camera = *request.camera;
    SpeedBoostOff speedBoostOff(camera);
    const ExportFormat format = request.format;
    const std::string base = RemoveExtension(request.path);
    const int32_t start = request.start;
    // An end before start is raised to start, so n is at least 0 and the range holds n + 1 frames.
    // Start -5 and end 12 give n 17, which is 18 frames.
    const int32_t end = std::max(request.end, request.start);
    const int n = end - start;
    const int bitCount = ExportBitCount(format, camera.Identity.IsColour, request.quiet, request.monoAvi);

    // The video is sized by the first frame's display image.
    AviVideoWriter video;
    if (IsAvi(format)) {
        if (camera.GetFrame(start) != 0)
            result.warning = "E:3477CO Error reading Image Data From Camera"; // sized by the last image
        AviVideoSettings settings;
        // An 8-bit export is always written uncompressed, whatever codec the request names. Other
        // depths use the requested codec and quality.
        settings.fourCC = bitCount == 8 ? kUncompressedFourCC : request.codecFourCC;
        settings.quality = request.codecQuality;
        settings.bitCount = bitCount;
        settings.framesPerSecond = request.framesPerSecond;
        const QImage& first = camera.Buffers.DisplayImage;
        const std::string path = base + ExportExtension(format);
        // If the video cannot be opened, the writer's own message becomes the error and no frame
        // is fetched.
        if (!video.Open(path, first.width(), first.height(), settings, InfoOf(camera, start, end))) {
            result.error = video.Error();
            return result;
        }
        result.files.push_back(path);
    }

    std::error_code spaceError;
    // The space is measured on the folder that will hold the files. If the query fails, spaceError
    // is set and the check is skipped.
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(base)).parent_path();
    const auto space = std::filesystem::space(folder, spaceError);
    const uint64_t needed = ExportSpaceNeeded(camera.Buffers.MosaicImage.width(),
                                              camera.Buffers.MosaicImage.height(), n, bitCount);
    // The operator is asked only when the query succeeded, space is short and a callback is set.
    if (!spaceError && space.available < needed && callbacks.continueWithLowSpace &&
        !callbacks.continueWithLowSpace(needed, space.available)) {
        result.aborted = true;
        return result; // the empty video closes with the writer
    }

    // Fetching a frame (file read and display pipeline, on this thread, which owns the camera)
    // overlaps with encoding and writing the previous ones on a writer thread; frames reach the
    // files in order through a short queue.
    FrameQueue queue;
    std::vector<std::string> writtenFiles;
    std::string writeError;
    int written = 0;
    // k counts the images taken. It gives each frame its number start + k and tells the first TIFF
    // page, which is created, from later ones, which are appended.
    std::thread writer([&] {
        int k = 0;
        QImage image;
        while (queue.Pop(image)) {
            bool ok = false;
            std::string error;
            switch (format) {
            case ExportFormat::Avi:
            case ExportFormat::AviGrey:
                ok = video.WriteFrame(image);
                if (!ok)
                    error = "Write Frame : " + video.Error();
                break;
            case ExportFormat::MultiPageTiff: {
                const std::string path = base + ExportExtension(format);
                // The first page opens the file fresh, replacing any old one. Later pages append
                // to it, and the path is recorded once.
                ok = WriteTiffImage(path, image, bitCount, k > 0, error);
                if (k == 0 && ok)
                    writtenFiles.push_back(path);
                break;
            }
            case ExportFormat::TiffSequence:
            case ExportFormat::JpegSequence:
            case ExportFormat::BmpSequence: {
                // With start -5 and end 12, the third image (k 2) is frame -3 and gets the base
                // followed by "-03".
                const std::string path =
                    NumberedFileName(base, start + k, start, end, ExportExtension(format));
                if (format == ExportFormat::TiffSequence)
                    ok = WriteTiffImage(path, image, bitCount, false, error);
                else if (format == ExportFormat::JpegSequence)
                    ok = WriteJpegImage(path, image, bitCount, error);
                else
                    ok = WriteBmpImage(path, image, bitCount, error);
                if (ok)
                    writtenFiles.push_back(path);
                break;
            }
            }
            // The first failure stops the writer. Its message is kept, and Fail makes the fetch
            // loop's next Push return false.
            if (!ok) {
                writeError = error;
                queue.Fail();
                return;
            }
            ++written;
            ++k;
        }
    });

    QElapsedTimer frameTimer;
    double rate = 0;
    // k runs from 0 to n inclusive, so the last frame of the range is fetched.
    for (int k = 0; k <= n; ++k) {
        frameTimer.start();
        if (callbacks.progress)
            callbacks.progress(k, n, StatusLine(k, n, rate));
        // A frame that cannot be read stops the export: writing the previous image again would
        // put a wrong picture under this frame's number.
        if (camera.GetFrame(start + k) != 0) {
            result.error =
                "E:3477CO Error reading Image Data From Camera (frame " + std::to_string(start + k) + ")";
            break;
        }
        const QImage& image = camera.Buffers.DisplayImage;
        if (callbacks.showImage)
            callbacks.showImage(image);
        // The camera draws its next frame into the same image: the writer gets its own.
        if (!queue.Push(image.copy()))
            break; // the writer failed
        // The rate is the reciprocal of this frame's fetch-and-queue time. It appears in the next
        // progress line, so the first line shows 0.
        const double seconds = static_cast<double>(frameTimer.nsecsElapsed()) / 1e9;
        rate = seconds > 0 ? 1.0 / seconds : 0;
        // The flag is not checked after the last frame, since every frame is already queued by
        // then and a finished range is not reported as aborted.
        if (k < n && callbacks.abort != nullptr && callbacks.abort->load()) {
            result.aborted = true;
            break;
        }
    }
    // Finish comes before join: the writer drains what is queued, then Pop returns false and the
    // thread ends.
    queue.Finish();
    writer.join();
    result.framesWritten = written;
    // The AVI path was added when the video was opened, so it stays first.
    result.files.insert(result.files.end(), writtenFiles.begin(), writtenFiles.end());
    // A read error from the fetch loop takes precedence over the writer's error.
    if (!writeError.empty() && result.error.empty())
        result.error = writeError;

    // The video is closed only after the writer has joined. A close failure is reported only if
    // nothing failed before.
    if (IsAvi(format) && !video.Close() && result.error.empty())
        result.error = video.Error();
    // The export is complete only when all n + 1 frames were written and no error was recorded; an
    // abort leaves it false.
    result.completed = result.framesWritten == n + 1 && result.error.empty();
    return result;
}

} // namespace review
