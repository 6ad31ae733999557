// A video over 1 GiB is written as OpenDML: a first "AVI " RIFF and "AVIX" RIFFs after it, with
// super and standard indexes. ffprobe must read every frame, and the last frame must be the last
// one written.

#include <gtest/gtest.h>

#include <filesystem>

#include "ExportTestTools.h"
#include "virklink/review/export/AviVideoWriter.h"

namespace {

using namespace exporttest;

// Small frames, each tagged with its number in the first pixels.
QImage TaggedFrame(const QImage& photo, int k) {
    QImage frame = photo.copy();
    uchar* row = frame.scanLine(0);
    row[0] = static_cast<uchar>(k);
    row[1] = static_cast<uchar>(k >> 8);
    row[2] = static_cast<uchar>(k >> 16);
    return frame;
}

TEST(AviOpenDml, VideoOverOneGibibyteIsFullyReadable) {
    constexpr int kWidth = 128;
    constexpr int kHeight = 96;
    constexpr int kFrames = 32000; // 36872 bytes per chunk: about 1.18 GB
    TempFolder folder;
    const auto space = std::filesystem::space(folder.Path());
    if (space.available < (uint64_t{3} << 30))
        GTEST_SKIP() << "needs 3 GiB free in " << folder.Path() << ", has " << (space.available >> 20)
                     << " MiB";

    const std::string path = folder.File("long.AVI");
    const QImage photo = LoadPhoto("astronaut.png", kWidth, kHeight);
    {
        review::AviVideoWriter writer;
        ASSERT_TRUE(writer.Open(path, kWidth, kHeight, review::AviVideoSettings{}, review::AviInfoFields{}));
        for (int k = 0; k < kFrames; ++k)
            ASSERT_TRUE(writer.WriteFrame(TaggedFrame(photo, k))) << writer.Error();
        ASSERT_TRUE(writer.Close()) << writer.Error();
    }
    EXPECT_GT(std::filesystem::file_size(path), uint64_t{1} << 30);

    const std::vector<RiffChunk> riffs = RiffTopLevel(path);
    ASSERT_EQ(riffs.size(), 2u);
    EXPECT_EQ(riffs[0].id, "AVI ");
    EXPECT_EQ(riffs[1].id, "AVIX");
    for (const RiffChunk& riff : riffs)
        EXPECT_LE(riff.size, uint32_t{1} << 30);

    EXPECT_EQ(ProbeStream(path, "nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(ProbeStream(path, "nb_read_frames", true), std::to_string(kFrames));
    // ffmpeg decodes the whole file and hands back the tagged frames it was asked for.
    const int picked[] = {0, 1, kFrames / 2, kFrames - 1};
    std::string select;
    for (int k : picked)
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k) + ")";
    const std::string raw = RunCommand("ffmpeg -v error -i '" + path + "' -vf \"select=" + select +
                                       "\" -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -");
    const std::size_t frameBytes = std::size_t{kWidth} * kHeight * 3;
    ASSERT_EQ(raw.size(), frameBytes * std::size(picked));
    for (std::size_t i = 0; i < std::size(picked); ++i) {
        const auto* tag = reinterpret_cast<const uint8_t*>(raw.data() + frameBytes * i);
        EXPECT_EQ(tag[0] | (tag[1] << 8) | (tag[2] << 16), picked[i]);
    }
    std::filesystem::remove(path);
}

} // namespace
