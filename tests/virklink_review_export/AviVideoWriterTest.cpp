// Exported videos read back by ffprobe and ffmpeg: frame count, size, codec and, for the lossless
// codecs, every pixel; the "qrvc" info block found by a plain RIFF walk; abort and write failure.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "ExportTestTools.h"
#include "virklink/review/export/AviVideoWriter.h"

namespace {

using namespace exporttest;
using review::AviEncoderInfo;
using review::AviInfoFields;
using review::AviVideoSettings;
using review::AviVideoWriter;

// Every video in these tests has this many frames, and ffprobe's nb_read_frames must match it.
constexpr int kFrames = 7;

// Maps a fourCC to the codec name ffprobe reports; any other code, "DIB " among them, is expected
// as uncompressed rawvideo.
std::string ExpectedCodecName(const std::string& fourCC) {
    if (fourCC == "MJPG")
        return "mjpeg";
    if (fourCC == "FFV1")
        return "ffv1";
    if (fourCC == "XVID")
        return "mpeg4";
    if (fourCC == "H264")
        return "h264";
    return "rawvideo";
}

// Writes kFrames moving frames of `photo`; returns the expected decoded bytes.
std::vector<uint8_t> WriteVideo(const std::string& path, const QImage& photo,
                                const AviVideoSettings& settings) {
    AviVideoWriter writer;
    AviInfoFields info;
    // Default AviInfoFields go into each video here; the info block is checked in its own test.
    EXPECT_TRUE(writer.Open(path, photo.width(), photo.height(), settings, info)) << writer.Error();
    std::vector<uint8_t> expected;
    for (int k = 0; k < kFrames; ++k) {
        const QImage frame = MovingFrame(photo, k);
        EXPECT_TRUE(writer.WriteFrame(frame)) << writer.Error();
        // The expected bytes are the frame as written, packed as grey for 8-bit videos, appended
        // frame after frame in the order ffmpeg decodes them.
        const std::vector<uint8_t> bytes = PackedBytes(frame, settings.bitCount == 8);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(writer.Close()) << writer.Error();
    // Only grey videos clamp; a 24-bit video must give 255 back unchanged.
    if (settings.bitCount == 8)
        for (uint8_t& v : expected)
            v = std::min<uint8_t>(v, 254); // the grey palette ends at 254
    return expected;
}

// The mean of |a - b| over the bytes of a; the caller checks both sizes match before calling.
double MeanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

// Every listed encoder must write a video ffprobe reads with the right frame count, size and
// codec: lossless ones byte for byte, lossy ones within a mean error under 4 levels.
TEST(AviVideoWriter, EveryListedEncoderWritesAVideoFfmpegDecodes) {
    const std::vector<AviEncoderInfo> encoders = review::AvailableAviEncoders();
    std::vector<std::string> codes;
    for (const AviEncoderInfo& e : encoders)
        codes.push_back(e.fourCC);
    // The lossless choices are always there; MPEG-4 and H.264 only when this libavcodec has them.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "DIB "), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "MJPG"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "FFV1"), codes.end());

    // The same path is rewritten for each encoder, at that encoder's maximum quality.
    const QImage photo = LoadPhoto("coffee.png", 598, 400);
    TempFolder folder;
    for (const AviEncoderInfo& encoder : encoders) {
        SCOPED_TRACE(encoder.fourCC);
        // Names other than the uncompressed one are held to 16 characters.
        if (encoder.fourCC != "DIB ") {
            EXPECT_LE(encoder.name.size(), 16u);
        }
        // Each encoder must keep min <= default <= max quality.
        EXPECT_LE(encoder.minQuality, encoder.defaultQuality);
        EXPECT_LE(encoder.defaultQuality, encoder.maxQuality);
        const std::string path = folder.File("video.AVI");
        AviVideoSettings settings;
        settings.fourCC = encoder.fourCC;
        settings.quality = encoder.maxQuality;
        const std::vector<uint8_t> expected = WriteVideo(path, photo, settings);

        EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), std::to_string(kFrames));
        EXPECT_EQ(ProbeStream(path, "width"), "598");
        EXPECT_EQ(ProbeStream(path, "height"), "400");
        EXPECT_EQ(ProbeStream(path, "codec_name"), ExpectedCodecName(encoder.fourCC));
        const std::vector<uint8_t> decoded = DecodeAll(path, "bgr24");
        ASSERT_EQ(decoded.size(), expected.size());
        // Lossless codecs must return the exact bytes; lossy ones may differ by a mean below 4 of
        // 255 levels.
        if (encoder.lossless)
            EXPECT_TRUE(decoded == expected) << "a lossless video changed pixels";
        else
            EXPECT_LT(MeanAbsoluteDifference(decoded, expected), 4.0);
    }
}

// Odd sizes exercise the row padding of uncompressed bitmaps; grey uses the 255-entry palette.
TEST(AviVideoWriter, UncompressedFramesKeepEveryPixelAtOddSizes) {
    struct Case {
        const char* photo;
        int bitCount;
    };
    // At 397 pixels a 24-bit row is 1191 bytes and pads to 1192 in a bitmap; an 8-bit row of 397
    // bytes pads to 400.
    const Case cases[] = {{"coffee.png", 24}, {"coffee.png", 8}, {"camera.png", 8}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.photo) + " " + std::to_string(c.bitCount));
        const QImage photo = LoadPhoto(c.photo, 397, 301);
        const std::string path = folder.File("odd.AVI");
        AviVideoSettings settings;
        settings.fourCC = "DIB ";
        settings.bitCount = c.bitCount;
        const std::vector<uint8_t> expected = WriteVideo(path, photo, settings);
        EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), std::to_string(kFrames));
        // ffprobe must see pal8 for the 8-bit videos and bgr24 for the 24-bit ones.
        EXPECT_EQ(ProbeStream(path, "pix_fmt"), c.bitCount == 8 ? "pal8" : "bgr24");
        // Decoded through the palette to BGR (ffmpeg's own grey conversion rounds some levels).
        const std::vector<uint8_t> decoded = DecodeAll(path, "bgr24");
        std::vector<uint8_t> expectedBgr;
        // Each grey byte is expected as three equal BGR bytes; 24-bit bytes are kept once.
        for (uint8_t v : expected)
            expectedBgr.insert(expectedBgr.end(), c.bitCount == 8 ? 3 : 1, v);
        EXPECT_TRUE(decoded == expectedBgr);
    }
}

// One RIFF holding hdrl, qrvc, movi and idx1 in that order, the info fields at fixed offsets of
// the qrvc block, and every other byte of the block zero.
TEST(AviVideoWriter, InfoBlockIsATopLevelChunkWithTheRangeAndCamera) {
    TempFolder folder;
    const std::string path = folder.File("info.AVI");
    AviInfoFields info;
    info.firstFrame = -500;
    info.lastFrame = 499;
    info.saveStart = -20;
    info.saveEnd = 40;
    info.fps = 2000;
    info.shutterUs = 250;
    info.modelName = "VIRK 1280";
    const QImage photo = LoadPhoto("camera.png", 64, 48);
    AviVideoWriter writer;
    ASSERT_TRUE(writer.Open(path, 64, 48, AviVideoSettings{}, info)) << writer.Error();
    ASSERT_TRUE(writer.WriteFrame(photo));
    ASSERT_TRUE(writer.Close());

    const std::vector<RiffChunk> riffs = RiffTopLevel(path);
    // One small frame stays in a single top-level RIFF, with no AVIX after it.
    ASSERT_EQ(riffs.size(), 1u);
    EXPECT_EQ(riffs[0].id, "AVI ");
    std::vector<RiffChunk> chunks = ChunksOfRiff(path, riffs[0]);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].id, "hdrl");
    EXPECT_EQ(chunks[1].id, "qrvc");
    EXPECT_EQ(chunks[2].id, "movi");
    EXPECT_EQ(chunks[3].id, "idx1");
    ASSERT_EQ(chunks[1].size, 8378u);
    // The + 8 skips the chunk's 4-byte id and 4-byte size.
    const std::vector<uint8_t> block = ReadBytes(path, chunks[1].offset + 8, 8378);
    // Reads an int32 at any byte offset in the host's byte order; memcpy avoids unaligned access.
    auto i32 = [&](std::size_t at) {
        int32_t v;
        std::memcpy(&v, &block[at], 4);
        return v;
    };
    EXPECT_EQ(i32(776), 20); // start frame: -SaveStart
    // The info's 2000 fps is stored here.
    EXPECT_EQ(i32(780), 2000);
    float shutter;
    // The 250 µs shutter is stored as a float in seconds: 250e-6 = 0.00025.
    std::memcpy(&shutter, &block[1304], 4);
    EXPECT_FLOAT_EQ(shutter, 0.00025f);
    // A length byte of 14 precedes a 14-character name; the model name at 1582 likewise has its
    // length 9 first.
    EXPECT_EQ(block[1326], 14);
    EXPECT_EQ(std::string(block.begin() + 1327, block.begin() + 1341), "ORV Kestryl SC");
    EXPECT_EQ(block[1582], 9);
    EXPECT_EQ(std::string(block.begin() + 1583, block.begin() + 1592), "VIRK 1280");
    // The four int32s from 8106 are firstFrame, lastFrame, saveStart and saveEnd, in that order.
    EXPECT_EQ(i32(8106), -500);
    EXPECT_EQ(i32(8110), 499);
    EXPECT_EQ(i32(8114), -20);
    EXPECT_EQ(i32(8118), 40);
    // Half-open byte ranges [from, to) of the fields checked above; 776..784 covers two int32s.
    const std::pair<std::size_t, std::size_t> named[] = {
        {776, 784}, {1304, 1308}, {1326, 1341}, {1582, 1592}, {8106, 8122}};
    int nonZero = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        bool inNamed = false;
        for (const auto& [from, to] : named)
            inNamed = inNamed || (i >= from && i < to);
        if (!inNamed && block[i] != 0)
            ++nonZero;
    }
    EXPECT_EQ(nonZero, 0);
    // The stream's rate stays 25 although the info block holds 2000 fps.
    EXPECT_EQ(ProbeStream(path, "r_frame_rate"), "25/1");
}

// Abandoning a video part-way (the destructor closes it) leaves every frame written readable.
TEST(AviVideoWriter, AbortLeavesAPlayableFileWithEveryFrameWritten) {
    TempFolder folder;
    const QImage photo = LoadPhoto("coffee.png", 320, 240);
    // One uncompressed and one compressed codec; each writer goes out of scope after 5 frames
    // without Close.
    for (const char* fourCC : {"DIB ", "MJPG"}) {
        SCOPED_TRACE(fourCC);
        const std::string path = folder.File("aborted.AVI");
        {
            AviVideoWriter writer;
            AviVideoSettings settings;
            settings.fourCC = fourCC;
            ASSERT_TRUE(writer.Open(path, 320, 240, settings, AviInfoFields{}));
            for (int k = 0; k < 5; ++k)
                ASSERT_TRUE(writer.WriteFrame(MovingFrame(photo, k)));
        }
        // All 5 frames read back although Close was never called.
        EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), "5");
    }
}

// A write that fails (the file size limit stands in for a full disk) names the system's reason
// and the path, and the closed file holds every frame that went in completely.
TEST(AviVideoWriter, WriteFailureReportsTheReasonAndKeepsCompleteFrames) {
    TempFolder folder;
    const std::string path = folder.File("full.AVI");
    // The file size limit is set in a child so it does not bind the test process; the child sends
    // back "count\nerror" through this pipe.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 1,000,000 bytes as both soft and hard limit.
        const rlimit limit{1000000, 1000000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const QImage photo = LoadPhoto("coffee.png", 200, 150);
        AviVideoWriter writer;
        int written = 0;
        if (writer.Open(path, 200, 150, AviVideoSettings{}, AviInfoFields{})) {
            // The loop stops at the first failed frame; the cap of 1000 ends it if no write fails.
            while (written < 1000 && writer.WriteFrame(MovingFrame(photo, written)))
                ++written;
            const std::string message = std::to_string(written) + "\n" + writer.Error();
            writer.Close();
            // The child closes the video before reporting.
            [[maybe_unused]] auto n = ::write(report[1], message.data(), message.size());
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    // read returns 0 only when every write end is closed; the parent closed its own copy first, so
    // the loop ends when the child exits.
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An empty message means Open failed in the child, which then wrote nothing.
    ASSERT_FALSE(message.empty()) << "the child could not open the video";
    // stoi reads the count and stops at the newline.
    const int written = std::stoi(message);
    EXPECT_GT(written, 5);
    EXPECT_LT(written, 1000);
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    // Every frame counted as written must decode, and the frame cut off by the limit must not
    // count.
    EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), std::to_string(written));
}

} // namespace
