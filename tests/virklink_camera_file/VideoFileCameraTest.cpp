// The video file camera over AVI files and image sequences written by the export writers (from
// real photographs) and by the ffmpeg program: frame numbers from the information block, frames
// by position equal to the source, sequence names, and a table of damaged inputs.
#include "tests/virklink_review_export/ExportTestTools.h"
#include "virklink/camera/file/SequenceNames.h"
#include "virklink/camera/file/TAVIFILECAM.h"
#include "virklink/review/export/AviVideoWriter.h"
#include "virklink/review/export/ExportFileNames.h"
#include "virklink/review/export/ImageFileWriters.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using exporttest::LoadPhoto;
using exporttest::MovingFrame;
using exporttest::PackedBytes;
using exporttest::TempFolder;

// Creates the one QGuiApplication for the whole test binary on first use and returns it on later
// calls. The static storage keeps argc and argv alive for the life of the application.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_camera_file_video_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Without a display, Qt needs a platform plugin. The offscreen one is used unless the
        // environment already names one.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// Makes `count` frames of one photo at 160x120. MovingFrame gives each index its own picture, so
// frames can be told apart by their pixels.
std::vector<QImage> Frames(int count, const char* photo = "coffee.png") {
    const QImage source = LoadPhoto(photo, 160, 120);
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(MovingFrame(source, i));
    return frames;
}

// Largest difference of one byte between two images of the same size.
int MaxDifference(const QImage& a, const QImage& b) {
    const std::vector<uint8_t> x = PackedBytes(a, false), y = PackedBytes(b, false);
    // Images of different byte size report 256. That is larger than any one-byte difference, so
    // any "equal" or small-difference check fails.
    if (x.size() != y.size())
        return 256;
    int most = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        most = std::max(most, std::abs(int(x[i]) - int(y[i])));
    return most;
}

// Average absolute byte difference over the packed pixels. It uses the same 256 marker for a size
// mismatch, and two empty images give 0.
double MeanDifference(const QImage& a, const QImage& b) {
    const std::vector<uint8_t> x = PackedBytes(a, false), y = PackedBytes(b, false);
    if (x.size() != y.size())
        return 256;
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += std::abs(int(x[i]) - int(y[i]));
    return x.empty() ? 0 : sum / double(x.size());
}

// The grey picture an 8-bit export shows: its green byte, 255 written as 254 by the palette.
QImage GreyAsExported(const QImage& image) {
    QImage grey(image.size(), QImage::Format_BGR888);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = image.constScanLine(y);
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The green channel becomes every channel of the grey pixel, capped at 254.
            const uchar g = std::min<uchar>(src[3 * x + 1], 254);
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = g;
        }
    }
    return grey;
}

// Frame `index` of ffmpeg's decode of the whole file, as a BGR image.
QImage FfmpegFrame(const std::vector<uint8_t>& all, int width, int height, int index) {
    QImage image(width, height, QImage::Format_BGR888);
    const std::size_t frameBytes = std::size_t(width) * height * 3;
    // The decode holds frames back to back, each width*height*3 bytes. A decode too short to
    // contain frame `index` gives a null image, which then fails the size check of the
    // comparisons.
    if (all.size() < frameBytes * (index + 1))
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), all.data() + frameBytes * index + std::size_t(y) * width * 3,
                    width * 3);
    return image;
}

void CutFile(const std::string& path, double fraction) {
    // Truncates the file to the given fraction of its size; 0.5 keeps the first half.
    std::filesystem::resize_file(path, std::uintmax_t(double(std::filesystem::file_size(path)) * fraction));
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opens the file through the camera and records a test failure with the camera's error if Open
// does not return 0. The camera is returned either way, so later checks still run.
std::unique_ptr<TAVIFILECAM> OpenCamera(const std::string& path) {
    auto camera = TAVIFILECAM::CreateFromFile(QString::fromStdString(path));
    EXPECT_EQ(camera->Open(), 0) << path << " : " << camera->LastError().toStdString();
    return camera;
}

// The output size comes from the first frame, so `frames` must not be empty. Any failed step stops
// the write and returns false.
bool WriteVideo(const std::string& path, const std::vector<QImage>& frames,
                const review::AviVideoSettings& settings, const review::AviInfoFields& info) {
    review::AviVideoWriter writer;
    if (!writer.Open(path, frames[0].width(), frames[0].height(), settings, info))
        return false;
    for (const QImage& frame : frames) {
        if (!writer.WriteFrame(frame))
            return false;
    }
    return writer.Close();
}

class VideoFileCamera : public ::testing::Test {
protected:
    // Every test of this fixture needs the application before it touches the camera or images.
    void SetUp() override { App(); }
    TempFolder folder_;
};

// An exported range -3..2 of a recording -5..12 at 2500 fps: the camera shows the recording's
// frame numbers and rate, and each frame (asked for out of order) is the frame written there.
TEST_F(VideoFileCamera, ExportedAviShowsTheRecordedFrameNumbers) {
    struct Case {
        const char* fourCC;
        int bitCount;
        bool lossless;
    };
    // The two DIB cases cover 24-bit colour and 8-bit palette output. FFV1 is lossless; MJPG is
    // lossy and is compared by tolerance instead.
    const Case cases[] = {{"DIB ", 24, true}, {"DIB ", 8, true}, {"FFV1", 24, true}, {"MJPG", 24, false}};
    const std::vector<QImage> frames = Frames(6);
    // The recording spans -5..12 and the export spans -3..2, at 2500 fps.
    const review::AviInfoFields info{-5, 12, -3, 2, 2500, 500.0, "CC Mega"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourCC) + " " + std::to_string(c.bitCount));
        // Both DIB cases share the "DIB" stem, and the bit count keeps their file names apart.
        const std::string path = folder_.File(std::string("take_") + (c.fourCC[0] == 'D' ? "DIB" : c.fourCC) +
                                              std::to_string(c.bitCount) + ".AVI");
        review::AviVideoSettings settings;
        settings.fourCC = c.fourCC;
        settings.bitCount = c.bitCount;
        settings.quality = 10000;
        // The stream rate is 30 fps, yet the camera must report 2500 from the information block.
        settings.framesPerSecond = 30;
        ASSERT_TRUE(WriteVideo(path, frames, settings, info));

        const auto camera = OpenCamera(path);
        EXPECT_EQ(camera->GetStatus(), csAviFile);
        EXPECT_EQ(camera->Identity.Nickname, QFileInfo(QString::fromStdString(path)).fileName());
        EXPECT_EQ(camera->Segment.FirstFrame, -3);
        EXPECT_EQ(camera->Segment.LastFrame, 2);
        EXPECT_EQ(camera->Segment.SaveStart, -3);
        EXPECT_EQ(camera->Segment.SaveEnd, 2);
        EXPECT_EQ(camera->Acquisition.Fps, 2500);
        EXPECT_TRUE(camera->Info().HasInfo);
        EXPECT_EQ(camera->Info().FrameCount, 6);
        // Written frame k holds frame number k-3, so frame -3 sits at position 0. The test below
        // indexes frames[frame + 3] to match.
        EXPECT_EQ(camera->Info().StartOffset, 3);

        const std::vector<uint8_t> decoded = exporttest::DecodeAll(path, "bgr24");
        // Frames are asked for in a mixed order, with backward steps, so each one must be found by
        // its number and not just by reading on.
        for (const int frame : {2, -3, 0, 1, -1, -2}) {
            ASSERT_EQ(camera->GetFrame(frame), 0) << frame << " : " << camera->LastError().toStdString();
            EXPECT_EQ(camera->Segment.CurrentFrame, frame);
            const QImage& shown = camera->Buffers.DisplayImage;
            ASSERT_EQ(shown.size(), QSize(160, 120));
            const QImage& written = frames[frame + 3];
            if (c.lossless) {
                // 8-bit exports are compared against the grey image the palette writes. 24-bit
                // exports must match the source exactly.
                EXPECT_EQ(MaxDifference(shown, c.bitCount == 8 ? GreyAsExported(written) : written), 0)
                    << "frame " << frame;
            } else {
                // ffmpeg's own decode of the same frame; a neighbouring frame differs far more.
                const QImage reference = FfmpegFrame(decoded, 160, 120, frame + 3);
                EXPECT_LT(MeanDifference(shown, reference), 2.0) << "frame " << frame;
                EXPECT_LT(MeanDifference(shown, written), 3.0) << "frame " << frame;
                // The last exported frame (index 5) has no next frame, so its neighbour is index
                // 4. For frame 0, index 3 is compared with index 4.
                const QImage neighbour = FfmpegFrame(decoded, 160, 120, frame + 3 == 5 ? 4 : frame + 4);
                EXPECT_GT(MeanDifference(shown, neighbour), 5.0) << "frame " << frame;
            }
        }
    }
}

// Files of an independent writer, without the information block: frames count from 0 at 1000
// fps. FFV1 with key frames every 10 frames decodes each frame from its key frame (pixels equal
// to the source, in any order); MPEG-4 with B-frames gives, by position, the same picture as
// decoding the whole file in order.
TEST_F(VideoFileCamera, FfmpegWrittenAviReadsEveryFrameByPosition) {
    const std::vector<QImage> frames = Frames(30, "astronaut.png");
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(
            frames[i].save(QString::fromStdString(folder_.File("src" + std::to_string(1000 + i) + ".png"))));
    // The sources are named src1000.png to src1029.png, and ffmpeg reads them as one 25 fps input
    // from number 1000.
    const std::string input = "-framerate 25 -start_number 1000 -i '" + folder_.File("src%04d.png") + "'";
    const std::string lossless = folder_.File("ffv1.avi");
    const std::string mpeg4 = folder_.File("mpeg4.avi");
    // -g 10 puts a key frame every 10 frames, so a random frame needs decoding from an earlier key
    // frame.
    exporttest::RunCommand("ffmpeg -v error -y " + input + " -c:v ffv1 -g 10 -pix_fmt bgr0 '" + lossless +
                           "'");
    // -bf 2 allows two B-frames, so the decode order differs from the display order.
    exporttest::RunCommand("ffmpeg -v error -y " + input + " -c:v mpeg4 -g 8 -bf 2 -q:v 3 '" + mpeg4 + "'");
    // Both files must hold all 30 frames before the camera is tested against them.
    ASSERT_EQ(exporttest::ProbeStream(lossless, "nb_read_frames", true), "30");
    ASSERT_EQ(exporttest::ProbeStream(mpeg4, "nb_read_frames", true), "30");

    // The order jumps across key-frame groups and steps backwards, for example 15, 14, 13, then 9,
    // 10, 11.
    const int order[] = {29, 0, 15, 14, 13, 9, 10, 11, 25, 3, 4, 28};
    {
        const auto camera = OpenCamera(lossless);
        EXPECT_EQ(camera->Segment.FirstFrame, 0);
        EXPECT_EQ(camera->Segment.LastFrame, 29);
        // Without an information block, the camera numbers frames from 0 and reports 1000 fps, not
        // the file's 25.
        EXPECT_EQ(camera->Acquisition.Fps, 1000);
        EXPECT_FALSE(camera->Info().HasInfo);
        // Older recordings keep their information in a side file next to the video.
        WriteText(folder_.File("ffv1_avi.txt"), "recording notes");
        EXPECT_TRUE(OpenCamera(lossless)->Info().HasInfo);
        for (const int frame : order) {
            ASSERT_EQ(camera->GetFrame(frame), 0) << frame << " : " << camera->LastError().toStdString();
            EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, frames[frame]), 0) << "frame " << frame;
        }
    }
    {
        const auto inOrder = OpenCamera(mpeg4);
        std::vector<QImage> sequential;
        // The reference picture for each position is the one this camera gives when reading 0..29
        // strictly in order.
        for (int frame = 0; frame < 30; ++frame) {
            ASSERT_EQ(inOrder->GetFrame(frame), 0) << frame << " : " << inOrder->LastError().toStdString();
            sequential.push_back(inOrder->Buffers.DisplayImage);
        }
        const std::vector<uint8_t> decoded = exporttest::DecodeAll(mpeg4, "bgr24");
        // A fresh camera, so the random-order reads do not profit from the sequential camera's
        // decoder state.
        const auto camera = OpenCamera(mpeg4);
        for (const int frame : order) {
            ASSERT_EQ(camera->GetFrame(frame), 0) << frame << " : " << camera->LastError().toStdString();
            EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, sequential[frame]), 0) << "frame " << frame;
            // ffmpeg's decode of this frame, not of a neighbour (they differ only in YUV rounding).
            EXPECT_LT(MeanDifference(camera->Buffers.DisplayImage, FfmpegFrame(decoded, 160, 120, frame)),
                      2.0)
                << "frame " << frame;
            // The last frame has no successor, so its neighbour is the previous frame.
            const int neighbour = frame == 29 ? 28 : frame + 1;
            EXPECT_GT(MeanDifference(camera->Buffers.DisplayImage, FfmpegFrame(decoded, 160, 120, neighbour)),
                      5.0)
                << "frame " << frame;
            // A loose check against the source photo, since MPEG-4 at -q:v 3 is lossy.
            EXPECT_LT(MeanDifference(camera->Buffers.DisplayImage, frames[frame]), 4.0) << "frame " << frame;
        }
    }
}

// Where the number sits in a sequence file name.
TEST(SequenceNames, NumberPrefixAndWidth) {
    struct Case {
        const char* file;
        filecam::SequenceNameKind kind;
        const char* prefix;
        int number;
        int width;
    };
    using enum filecam::SequenceNameKind;
    // For example, "/d/shot-05.tif" has prefix "/d/shot", number -5 and width 2, since the minus
    // belongs to the number. "/d/shot12b.tif" is a single image because its digits do not end the
    // name.
    const Case cases[] = {
        {"/d/shot0007.tif", Numbered, "/d/shot", 7, 4},
        {"/d/shot-05.tif", Numbered, "/d/shot", -5, 2},
        {"/d/cam2shot0012.JPG", Numbered, "/d/cam2shot", 12, 4},
        {"/d/take7.bmp", Numbered, "/d/take", 7, 1},
        {"/d/0042.tif", Numbered, "/d/", 42, 4},
        {"/d/photo.tif", SingleImage, "", 0, 0},
        {"/d/shot12b.tif", SingleImage, "", 0, 0},
        {"/d/v2final.tif", SingleImage, "", 0, 0},
        {"/d/a-b-3.tif", TooManyMinuses, "", 0, 0},
    };
    for (const Case& c : cases) {
        filecam::SequenceName name;
        // Every case checks the kind. Prefix, number and width are only checked for numbered
        // names.
        EXPECT_EQ(filecam::ParseSequenceName(QString::fromLatin1(c.file), name), c.kind) << c.file;
        if (c.kind != Numbered)
            continue;
        EXPECT_EQ(name.prefix.toStdString(), c.prefix) << c.file;
        EXPECT_EQ(name.number, c.number) << c.file;
        EXPECT_EQ(name.width, c.width) << c.file;
        // The name of the file's own number is the file again.
        EXPECT_EQ(filecam::SequenceFileName(name, c.number).toStdString(), c.file);
    }
}

// shot0007 and shot0008 in each still format play as frames 7 and 8 with their pixels; the
// export's names of frames -5..12 play as -5..12.
TEST_F(VideoFileCamera, ImageSequencesPlayAsNumberedFrames) {
    const std::vector<QImage> frames = Frames(18, "astronaut.png");
    struct Case {
        const char* extension;
        int bitCount;
    };
    const Case cases[] = {{".tif", 24}, {".tif", 8}, {".bmp", 24}, {".bmp", 8}, {".JPG", 24}};
    // Each case gets its own base name (shota, shotb, ...), so one case's files never join
    // another's sequence.
    char letter = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.bitCount));
        const std::string base = folder_.File(std::string("shot") + letter++);
        std::vector<std::string> files;
        for (int number : {7, 8}) {
            // Two files per format, numbered 0007 and 0008, holding frames[7] and frames[8].
            const std::string file = base + (number == 7 ? "0007" : "0008") + c.extension;
            std::string error;
            const QImage& image = frames[number];
            // The extension picks the TIFF, BMP or JPEG export writer, each given the case's bit
            // count.
            const bool written = std::string(c.extension) == ".tif"
                                     ? review::WriteTiffImage(file, image, c.bitCount, false, error)
                                 : std::string(c.extension) == ".bmp"
                                     ? review::WriteBmpImage(file, image, c.bitCount, error)
                                     : review::WriteJpegImage(file, image, c.bitCount, error);
            ASSERT_TRUE(written) << error;
            files.push_back(file);
        }
        const auto camera = OpenCamera(files[0]);
        EXPECT_EQ(camera->GetStatus(), csAviFile);
        EXPECT_EQ(camera->Segment.FirstFrame, 7);
        EXPECT_EQ(camera->Segment.LastFrame, 8);
        EXPECT_EQ(camera->Acquisition.Fps, 1000);
        // The prefix is the full path before the digits, and the width is 4 digits.
        EXPECT_EQ(camera->Info().Prefix.toStdString(), base);
        EXPECT_EQ(camera->Info().NumberWidth, 4);
        for (int number : {8, 7}) {
            ASSERT_EQ(camera->GetFrame(number), 0) << camera->LastError().toStdString();
            const QImage& shown = camera->Buffers.DisplayImage;
            if (std::string(c.extension) == ".JPG") {
                // Read back independently by OpenCV.
                const cv::Mat read = cv::imread(files[number - 7], cv::IMREAD_COLOR);
                ASSERT_FALSE(read.empty());
                // The QImage wraps the Mat's pixel buffer with its row stride and is copied before
                // comparing. The check then measures the camera's JPEG decode against OpenCV's.
                QImage reference(read.data, read.cols, read.rows, int(read.step), QImage::Format_BGR888);
                EXPECT_LE(MaxDifference(shown, reference.copy()), 1) << "frame " << number;
            } else {
                const QImage expected = c.bitCount == 8 ? GreyAsExported(frames[number]) : frames[number];
                // 8-bit stills keep level 255, which the AVI palette cannot.
                EXPECT_LE(MaxDifference(shown, expected), c.bitCount == 8 ? 1 : 0) << "frame " << number;
            }
        }
    }

    // Negative frames as the export names them.
    const std::string base = folder_.File("range");
    // Each frame of -5..12 is written under the name the export gives it. Frame -5 is named
    // range-05.bmp, which is opened below.
    for (int frame = -5; frame <= 12; ++frame) {
        std::string error;
        ASSERT_TRUE(review::WriteBmpImage(review::NumberedFileName(base, frame, -5, 12, ".bmp"),
                                          frames[frame + 5], 24, error))
            << error;
    }
    const auto camera = OpenCamera(base + "-05.bmp");
    EXPECT_EQ(camera->Segment.FirstFrame, -5);
    EXPECT_EQ(camera->Segment.LastFrame, 12);
    // The checks reach both ends, frame 0 and a negative frame, so the whole range is known from
    // opening any one name.
    for (int frame : {0, -5, 12, -1}) {
        ASSERT_EQ(camera->GetFrame(frame), 0) << camera->LastError().toStdString();
        EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, frames[frame + 5]), 0) << "frame " << frame;
    }

    // A name without a number is one still image.
    std::string error;
    // portrait.tif has no digits, so it opens as one frame numbered 0.
    ASSERT_TRUE(review::WriteTiffImage(folder_.File("portrait.tif"), frames[3], 24, false, error)) << error;
    const auto still = OpenCamera(folder_.File("portrait.tif"));
    EXPECT_TRUE(still->Info().SingleImage);
    EXPECT_EQ(still->Segment.FirstFrame, 0);
    EXPECT_EQ(still->Segment.LastFrame, 0);
    EXPECT_EQ(MaxDifference(still->Buffers.DisplayImage, frames[3]), 0);
}

// Damaged input: the file is refused with a message, or the frame it cannot give answers -1 and
// the previous picture stays shown (never another frame's pixels under this number).
TEST_F(VideoFileCamera, DamagedFilesGiveClearErrors) {
    // A valid 100 fps DIB file of six frames is the base for the cut and patched copies below.
    const std::vector<QImage> frames = Frames(6);
    const review::AviInfoFields info{0, 5, 0, 5, 100, 100.0, "512"};
    review::AviVideoSettings dib;
    const std::string good = folder_.File("good.AVI");
    ASSERT_TRUE(WriteVideo(good, frames, dib, info));
    std::string error;
    // The files gap0007, gap0008 and gap0010 leave number 9 out.
    for (int n : {7, 8})
        ASSERT_TRUE(review::WriteTiffImage(folder_.File("gap000" + std::to_string(n) + ".tif"), frames[n - 7],
                                           24, false, error));
    ASSERT_TRUE(review::WriteTiffImage(folder_.File("gap0010.tif"), frames[2], 24, false, error));

    struct OpenCase {
        const char* name;
        std::function<std::string()> make; // returns the path to open
        const char* message;
    };
    // Each case makes its input when called and names a text that the open error must contain.
    const OpenCase refused[] = {
        {"missing file", [&] { return folder_.File("nothing.avi"); }, "File not found"},
        {"empty AVI",
         [&] {
             WriteText(folder_.File("empty.avi"), "");
             return folder_.File("empty.avi");
         },
         "empty.avi"},
        {"text as AVI",
         [&] {
             WriteText(folder_.File("text.avi"), "not a video at all");
             return folder_.File("text.avi");
         },
         "text.avi"},
        {"AVI cut inside its header",
         [&] {
             std::filesystem::copy_file(good, folder_.File("header.AVI"));
             std::filesystem::resize_file(folder_.File("header.AVI"), 100);
             return folder_.File("header.AVI");
         },
         "header.AVI"},
        {"information block with an impossible start frame",
         [&] {
             const std::string path = folder_.File("start.AVI");
             std::filesystem::copy_file(good, path);
             // Finds the "qrvc" chunk in the first RIFF of the copied file.
             const auto chunks = exporttest::ChunksOfRiff(path, exporttest::RiffTopLevel(path).at(0));
             const auto block =
                 std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.id == "qrvc"; });
             EXPECT_NE(block, chunks.end());
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             // Skips the chunk's 8-byte id and size, then overwrites the int32 at byte 776 of its
             // data.
             file.seekp(std::streamoff(block->offset + 8 + 776));
             file.write("\x00\x00\x00\x80", 4); // the lowest int32
             return path;
         },
         "impossible start frame"},
        {"sequence with a gap", [&] { return folder_.File("gap0007.tif"); },
         "has no frame 9 but holds frame 10"},
        {"too many minuses",
         [&] {
             review::WriteTiffImage(folder_.File("a-b-1.tif"), frames[0], 24, false, error);
             return folder_.File("a-b-1.tif");
         },
         "Invalid filename, too many minuses"},
        {"unreadable first image",
         [&] {
             WriteText(folder_.File("bad0001.tif"), "II*\0garbage");
             return folder_.File("bad0001.tif");
         },
         "bad0001.tif"},
        {"BMP cut inside its pixels",
         [&] {
             review::WriteBmpImage(folder_.File("cut0001.bmp"), frames[0], 24, error);
             CutFile(folder_.File("cut0001.bmp"), 0.5);
             return folder_.File("cut0001.bmp");
         },
         "ends inside the pixels"},
        {"JPEG cut short",
         [&] {
             review::WriteJpegImage(folder_.File("cut0001.JPG"), frames[0], 24, error);
             CutFile(folder_.File("cut0001.JPG"), 0.5);
             return folder_.File("cut0001.JPG");
         },
         "cut0001.JPG"},
    };
    // Each refused file must fail Open with -1 and a message containing the case's text. Getting
    // frame 0 from the unopened camera must then also return -1.
    for (const OpenCase& c : refused) {
        SCOPED_TRACE(c.name);
        const auto camera = TAVIFILECAM::CreateFromFile(QString::fromStdString(c.make()));
        EXPECT_EQ(camera->Open(), -1);
        EXPECT_TRUE(camera->LastError().contains(QString::fromLatin1(c.message)))
            << camera->LastError().toStdString();
        EXPECT_EQ(camera->GetFrame(0), -1);
    }

    // An AVI cut inside frame 3: the frames before the cut read, the later ones answer -1.
    const std::string cut = folder_.File("cut.AVI");
    std::filesystem::copy_file(good, cut);
    // 160*120*3 = 57600 bytes per uncompressed 24-bit frame.
    const std::size_t frameBytes = 160 * 120 * 3;
    const auto chunks = exporttest::ChunksOfRiff(cut, exporttest::RiffTopLevel(cut).at(0));
    const auto movi =
        std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.id == "movi"; });
    ASSERT_NE(movi, chunks.end());
    // The cut length counts the 12-byte movi list header, then three frame chunks of 57600+8
    // bytes, then half of the fourth frame's data. That is 12 + 172824 + 28800 = 201636 bytes past
    // the list's start, so frames 0..2 survive and frame 3 is cut.
    std::filesystem::resize_file(cut, movi->offset + 12 + 3 * (frameBytes + 8) + frameBytes / 2);
    const auto camera = OpenCamera(cut);
    // Frame 1 is read last, so it is the picture that must stay shown through the failures below.
    for (int frame : {0, 2, 1}) {
        ASSERT_EQ(camera->GetFrame(frame), 0) << camera->LastError().toStdString();
        EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, frames[frame]), 0);
    }
    for (int frame : {3, 5, 4}) {
        EXPECT_EQ(camera->GetFrame(frame), -1) << "frame " << frame;
        EXPECT_FALSE(camera->LastError().isEmpty());
        // Each failed frame leaves frames[1] on show instead of partial or other data.
        EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, frames[1]), 0) << "a stale frame was shown";
    }
    // A good frame read after the failures must still decode and be shown.
    ASSERT_EQ(camera->GetFrame(2), 0) << "the camera recovers after a missing frame";
    EXPECT_EQ(MaxDifference(camera->Buffers.DisplayImage, frames[2]), 0);

    // A sequence file that turns unreadable after opening.
    for (int n : {1, 2})
        ASSERT_TRUE(review::WriteBmpImage(folder_.File("later000" + std::to_string(n) + ".bmp"), frames[n],
                                          24, error));
    // The sequence is scanned while later0002.bmp is still valid. Breaking it afterwards tests a
    // read error, not an open error.
    const auto sequence = OpenCamera(folder_.File("later0001.bmp"));
    WriteText(folder_.File("later0002.bmp"), "BM broken");
    EXPECT_EQ(sequence->GetFrame(2), -1);
    EXPECT_TRUE(sequence->LastError().contains(QStringLiteral("later0002.bmp")))
        << sequence->LastError().toStdString();
    EXPECT_EQ(MaxDifference(sequence->Buffers.DisplayImage, frames[1]), 0);
    // The failed read leaves the range and the shown picture unchanged.
    EXPECT_EQ(sequence->Segment.LastFrame, 2);
}

} // namespace

namespace {

// A recording over 1 GiB exported as OpenDML (an "AVIX" RIFF after the first): every frame is
// reachable by position, also those of the second RIFF. Frames carry their number in the first
// pixel's bytes.
TEST(VideoFileCameraOpenDml, FramesBeyondTheFirstRiffAreReachable) {
    // This test has no fixture, so it creates the application itself.
    App();
    constexpr int kWidth = 128;
    constexpr int kHeight = 96;
    // 32000 frames of 128*96*3 = 36864 bytes make 1,179,648,000 bytes, more than one 1 GiB RIFF
    // can hold.
    constexpr int kFrames = 32000; // about 1.18 GB of uncompressed frames
    TempFolder folder;
    // 3 << 30 bytes is 3 GiB.
    if (std::filesystem::space(folder.Path()).available < (uint64_t{3} << 30))
        GTEST_SKIP() << "needs 3 GiB free in " << folder.Path();
    const std::string path = folder.File("long.AVI");
    const QImage photo = LoadPhoto("astronaut.png", kWidth, kHeight);
    {
        review::AviVideoWriter writer;
        ASSERT_TRUE(writer.Open(path, kWidth, kHeight, review::AviVideoSettings{},
                                review::AviInfoFields{-1000, 30999, -1000, 30999, 5000, 100.0, "512"}));
        for (int k = 0; k < kFrames; ++k) {
            QImage frame = photo;
            uchar* first = frame.scanLine(0);
            // The write index k is stored little-endian in the first pixel's three bytes. For k =
            // 30000 they are 48, 117, 0, and k is the frame number plus 1000.
            first[0] = static_cast<uchar>(k);
            first[1] = static_cast<uchar>(k >> 8);
            first[2] = static_cast<uchar>(k >> 16);
            ASSERT_TRUE(writer.WriteFrame(frame)) << writer.Error();
        }
        ASSERT_TRUE(writer.Close()) << writer.Error();
    }
    // The size forces a second top-level RIFF, the one the frames past the first must be read
    // from.
    ASSERT_EQ(exporttest::RiffTopLevel(path).size(), 2u);

    const auto camera = OpenCamera(path);
    EXPECT_EQ(camera->Segment.FirstFrame, -1000);
    EXPECT_EQ(camera->Segment.LastFrame, 30999);
    // The frames cover both ends, frame 0, and 29000 and 29001, which lie past the first RIFF's
    // capacity.
    for (const int frame : {30999, -1000, 29000, 0, 29001}) {
        ASSERT_EQ(camera->GetFrame(frame), 0) << frame << " : " << camera->LastError().toStdString();
        const uchar* first = camera->Buffers.DisplayImage.constScanLine(0);
        // The three bytes rebuild k, which must equal frame + 1000. A frame read from the wrong
        // position fails this check.
        EXPECT_EQ(first[0] | first[1] << 8 | first[2] << 16, frame + 1000) << "frame " << frame;
    }
}

} // namespace
