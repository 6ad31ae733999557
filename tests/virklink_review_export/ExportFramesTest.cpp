// The export engine over a real file camera (a KYF recording written by the application's
// writer): every format, the numbered names, one-frame ranges, the depth rules, abort. The
// files are read back by ffprobe/ffmpeg, tiffinfo, libtiff and OpenCV and compared with the
// display images the camera builds for the same frames.

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <opencv2/imgcodecs.hpp>
#include <regex>

#include "ExportTestTools.h"
#include "tests/virklink_camera_file/KyfTestFile.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/review/export/ExportFrames.h"

namespace {

using namespace exporttest;
using review::ExportFormat;
using review::ExportRequest;
using review::ExportResult;

// Makes one QGuiApplication on the first call and returns the same one afterwards; argc and argv
// are static because Qt keeps references to them for the application's life.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_review_export_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // The offscreen platform is set only when none is chosen, so the tests run without a
        // display and an explicit choice still wins.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// Each test has its own temporary folder for the recording and the exported files.
class ExportFramesTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }

    // A mono recording of frames first..last, 64 x 48 pixels.
    std::unique_ptr<TVIRKFILECAM> OpenRecording(int32_t first, int32_t last) {
        KyfTestFile file;
        file.firstFrame = first;
        file.lastFrame = last;
        file.aoiWidth = 64;
        file.aoiHeight = 48;
        // Each call writes take.kyf at the same path, so a second recording in one test replaces
        // the first.
        const std::string path = folder_.File("take.kyf");
        EXPECT_EQ(file.Write(path), "");
        auto camera = TVIRKFILECAM::CreateFromFile(QString::fromStdString(path), CameraSettings{});
        EXPECT_EQ(camera->ParseHeader(), 0) << camera->LastError().toStdString();
        return camera;
    }

    // The display image the camera builds for `frame`, as packed BGR (or green) bytes.
    static std::vector<uint8_t> DisplayBytes(TBaseCamera& camera, int32_t frame, bool grey) {
        // GetFrame must return 0 for DisplayImage to hold that frame; BGR888 matches the byte
        // order of ffmpeg's bgr24 output.
        EXPECT_EQ(camera.GetFrame(frame), 0);
        return PackedBytes(camera.Buffers.DisplayImage.convertToFormat(QImage::Format_BGR888), grey);
    }

    ExportRequest Request(TBaseCamera& camera, ExportFormat format, int32_t start, int32_t end,
                          const std::string& name = "export") {
        ExportRequest request;
        request.camera = &camera;
        // .xyz is swapped for the format's extension, giving export.AVI for the videos below.
        request.path = folder_.File(name + ".xyz"); // the extension goes
        request.format = format;
        request.start = start;
        request.end = end;
        return request;
    }

    TempFolder folder_;
};

// -5..12 inclusive is 18 frames, each in its own file, numbered with the two-digit padding the
// longer end needs.
TEST_F(ExportFramesTest, TiffSequenceOfFramesMinus5To12HasTheNumberedNamesAndTheDisplayImages) {
    auto camera = OpenRecording(-20, 30);
    std::vector<std::string> statuses;
    review::ExportCallbacks callbacks;
    // Progress is called once per frame with a status text.
    callbacks.progress = [&](int, int, const std::string& status) { statuses.push_back(status); };
    const ExportResult result =
        review::ExportFrames(Request(*camera, ExportFormat::TiffSequence, -5, 12, "path"), callbacks);
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.framesWritten, 18);
    ASSERT_EQ(result.files.size(), 18u);
    EXPECT_EQ(result.files.front(), folder_.File("path-05.tif"));
    EXPECT_EQ(result.files[5], folder_.File("path00.tif"));
    EXPECT_EQ(result.files.back(), folder_.File("path12.tif"));
    ASSERT_EQ(statuses.size(), 18u);
    // Statuses count frames by index from 0 to end - start, here 17; the last rate may be any
    // two-decimal number.
    EXPECT_EQ(statuses.front(), "Frame 0 of 17 @ 0.00 fps");
    EXPECT_TRUE(std::regex_match(statuses.back(), std::regex(R"(Frame 17 of 17 @ \d+\.\d\d fps)")))
        << statuses.back();

    for (int32_t frame : {-5, 0, 12}) {
        const std::string file = review::NumberedFileName(folder_.File("path"), frame, -5, 12, ".tif");
        const std::string info = RunCommand("tiffinfo '" + file + "'");
        // A mono recording must give one sample per pixel, read back raw and compared with the
        // green bytes of the display image.
        EXPECT_NE(info.find("Samples/Pixel: 1"), std::string::npos) << "a mono item gives 8-bit pages";
        TIFF* tiff = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tiff, nullptr) << file;
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // One byte per pixel, width x height, matching the single sample checked above.
        std::vector<uint8_t> pixels(width * height);
        for (uint32_t y = 0; y < height; ++y)
            TIFFReadScanline(tiff, &pixels[y * width], y, 0);
        TIFFClose(tiff);
        EXPECT_TRUE(pixels == DisplayBytes(*camera, frame, true)) << "frame " << frame;
    }
}

// The depth rules of videos, each checked by what ffprobe sees and every decoded pixel.
TEST_F(ExportFramesTest, VideosOfAMonoItemFollowTheDepthRulesAndKeepTheFrameNumbers) {
    auto camera = OpenRecording(-10, 10);
    struct Case {
        ExportFormat format;
        bool monoAvi;
        const char* fourCC;
        const char* codec;
        const char* pixelFormat;
    };
    // A DIB request without the mono box writes 24-bit rawvideo; with the mono box or the grey
    // format even an FFV1 request writes uncompressed pal8; only plain Avi with FFV1 gives ffv1 as
    // bgr0.
    const Case cases[] = {
        {ExportFormat::Avi, false, "DIB ", "rawvideo", "bgr24"}, // no mono box: 24-bit
        {ExportFormat::Avi, true, "FFV1", "rawvideo", "pal8"},   // mono box: uncompressed grey
        {ExportFormat::AviGrey, false, "FFV1", "rawvideo", "pal8"},
        {ExportFormat::Avi, false, "FFV1", "ffv1", "bgr0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourCC) + " " + c.pixelFormat);
        ExportRequest request = Request(*camera, c.format, -2, 3);
        request.monoAvi = c.monoAvi;
        request.codecFourCC = c.fourCC;
        // r_frame_rate must then report these 30 fps.
        request.framesPerSecond = 30;
        const ExportResult result = review::ExportFrames(request, {});
        ASSERT_TRUE(result.completed) << result.error;
        ASSERT_EQ(result.files.size(), 1u);
        const std::string path = folder_.File("export.AVI");
        EXPECT_EQ(result.files[0], path);
        // -2..3 is 6 frames.
        EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), "6");
        EXPECT_EQ(ProbeStream(path, "codec_name"), c.codec);
        EXPECT_EQ(ProbeStream(path, "pix_fmt"), c.pixelFormat);
        EXPECT_EQ(ProbeStream(path, "r_frame_rate"), "30/1");
        std::vector<uint8_t> expected;
        for (int32_t frame = -2; frame <= 3; ++frame) {
            std::vector<uint8_t> bytes = DisplayBytes(*camera, frame, false);
            // For pal8 each BGR triple becomes its green value, clamped to 254 like the grey
            // palette.
            if (std::string(c.pixelFormat) == "pal8")
                for (std::size_t i = 0; i < bytes.size(); i += 3)
                    bytes[i] = bytes[i + 2] = bytes[i + 1] = std::min<uint8_t>(bytes[i + 1], 254);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(DecodeAll(path, "bgr24") == expected);

        // The info block tells a reader that the video starts at frame -2.
        const std::vector<RiffChunk> chunks = ChunksOfRiff(path, RiffTopLevel(path).at(0));
        ASSERT_EQ(chunks.at(1).id, "qrvc");
        const std::vector<uint8_t> block = ReadBytes(path, chunks[1].offset + 8, 8378);
        int32_t startFrame = 0, saveStart = 0, saveEnd = 0;
        std::memcpy(&startFrame, &block[776], 4);
        std::memcpy(&saveStart, &block[8114], 4);
        std::memcpy(&saveEnd, &block[8118], 4);
        // The start frame field holds minus the save start, so -2 gives 2.
        EXPECT_EQ(startFrame, 2);
        EXPECT_EQ(saveStart, -2);
        EXPECT_EQ(saveEnd, 3);
    }
}

// A 4..4 range in each of four formats must give one frame and a single file in a fresh folder.
TEST_F(ExportFramesTest, OneFrameRangesWriteExactlyOneFrame) {
    auto camera = OpenRecording(0, 9);
    for (ExportFormat format : {ExportFormat::Avi, ExportFormat::JpegSequence, ExportFormat::BmpSequence,
                                ExportFormat::MultiPageTiff}) {
        SCOPED_TRACE(static_cast<int>(format));
        TempFolder own;
        ExportRequest request = Request(*camera, format, 4, 4);
        // "one" has no extension; the exporter adds it, giving one4.bmp or one4.JPG for start and
        // end 4.
        request.path = own.File("one");
        const ExportResult result = review::ExportFrames(request, {});
        ASSERT_TRUE(result.completed) << result.error;
        EXPECT_EQ(result.framesWritten, 1);
        ASSERT_EQ(result.files.size(), 1u);
        // Counting the folder's entries shows that nothing besides that one file was written.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own.Path()),
                                std::filesystem::directory_iterator()),
                  1);
        if (format == ExportFormat::Avi) {
            EXPECT_EQ(ProbeStream(result.files[0], "nb_read_frames", true), "1");
        }
        if (format == ExportFormat::JpegSequence || format == ExportFormat::BmpSequence) {
            EXPECT_EQ(result.files[0],
                      own.File(format == ExportFormat::BmpSequence ? "one4.bmp" : "one4.JPG"));
            const cv::Mat image = cv::imread(result.files[0], cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(image.empty());
            EXPECT_EQ(image.channels(), 1) << "a mono item exported from the dialog gives 8-bit images";
        }
    }
    // An end before the start exports the start frame alone.
    const ExportResult reversed = review::ExportFrames(Request(*camera, ExportFormat::Avi, 6, 2), {});
    EXPECT_EQ(reversed.framesWritten, 1);
}

// Setting abort in the progress call for k = 3 leaves 4 frames (0..3) in a playable MJPG video,
// with no error text; SpeedBoost is off during the export and on again after it.
TEST_F(ExportFramesTest, AbortLeavesAPlayableVideoWithEveryFrameWrittenAndRestoresSpeedBoost) {
    auto camera = OpenRecording(0, 40);
    camera->Display.SpeedBoost = true;
    std::atomic<bool> abort{false};
    review::ExportCallbacks callbacks;
    bool speedBoostDuringExport = true;
    callbacks.abort = &abort;
    // k is the index of the frame just reported, so abort set at 3 still lets frames 0..3 count as
    // written.
    callbacks.progress = [&](int k, int, const std::string&) {
        // Records SpeedBoost as each progress call sees it.
        speedBoostDuringExport = camera->Display.SpeedBoost;
        if (k == 3)
            abort = true;
    };
    ExportRequest request = Request(*camera, ExportFormat::Avi, 0, 40);
    request.codecFourCC = "MJPG";
    const ExportResult result = review::ExportFrames(request, callbacks);
    EXPECT_TRUE(result.aborted);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.framesWritten, 4);
    EXPECT_EQ(ProbeStream(folder_.File("export.AVI"), "nb_read_frames", true), "4");
    EXPECT_FALSE(speedBoostDuringExport);
    EXPECT_TRUE(camera->Display.SpeedBoost);
}

// A folder that cannot take the files: a clear error naming the system's reason and the path,
// for the video (at creation) and for a sequence (at its first file).
TEST_F(ExportFramesTest, UnwritableFolderGivesTheSystemReasonAndPath) {
    auto camera = OpenRecording(0, 5);
    for (ExportFormat format : {ExportFormat::Avi, ExportFormat::TiffSequence, ExportFormat::JpegSequence}) {
        SCOPED_TRACE(static_cast<int>(format));
        ExportRequest request = Request(*camera, format, 0, 5);
        // "missing" does not exist in the temporary folder, so making the video or the first
        // sequence file fails with "No such file or directory".
        request.path = folder_.File("missing/shot");
        const ExportResult result = review::ExportFrames(request, {});
        // No frame counts as written when the first file cannot be made.
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.framesWritten, 0);
        EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(folder_.File("missing/shot")), std::string::npos) << result.error;
    }
}

// In the cases shown, a colour item stays 24-bit for Avi even with the mono box, AviGrey gives 8
// even for colour, TIFF follows the item's colour, JPEG gives 24 and BMP 8.
TEST(ExportRules, DepthAndSpaceNeeded) {
    using review::ExportBitCount;
    // format, colour item, quiet, mono box -> bits
    EXPECT_EQ(ExportBitCount(ExportFormat::Avi, false, false, false), 24);
    EXPECT_EQ(ExportBitCount(ExportFormat::Avi, false, false, true), 8);
    EXPECT_EQ(ExportBitCount(ExportFormat::Avi, true, false, true), 24);
    EXPECT_EQ(ExportBitCount(ExportFormat::AviGrey, true, true, false), 8);
    EXPECT_EQ(ExportBitCount(ExportFormat::TiffSequence, false, true, false), 8);
    EXPECT_EQ(ExportBitCount(ExportFormat::TiffSequence, true, true, false), 24);
    EXPECT_EQ(ExportBitCount(ExportFormat::JpegSequence, false, true, false), 24);
    EXPECT_EQ(ExportBitCount(ExportFormat::BmpSequence, false, false, false), 8);
    EXPECT_EQ(ExportBitCount(ExportFormat::MultiPageTiff, true, false, false), 24);
    // Space is width x height x frames + 2048, times 3 for 24 bits: 1280 x 1024 x 10 + 2048 =
    // 13,109,248 bytes at 8 bits, and zero frames still need 2048.
    EXPECT_EQ(review::ExportSpaceNeeded(1280, 1024, 10, 8), 1280u * 1024 * 10 + 2048);
    EXPECT_EQ(review::ExportSpaceNeeded(1280, 1024, 10, 24), (1280u * 1024 * 10 + 2048) * 3);
    EXPECT_EQ(review::ExportSpaceNeeded(1280, 1024, 0, 8), 2048u);
}

} // namespace
