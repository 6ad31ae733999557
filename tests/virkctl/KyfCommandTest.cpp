// `virkctl kyf info|frame` on files made with the KYF writer: a non-square AOI with known pixels,
// and damaged files that must each get a one-line error naming what is wrong.
#include "common/kyf/KyfReader.h"
#include "common/kyf/KyfWriter.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"
#include "tests/virkctl/VirkctlRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <functional>

namespace virkctl::test {
namespace {

namespace fs = std::filesystem;

// The full sensor size sets only the length of the black reference chunk. The frames carry just
// the AOI, which is smaller in both directions.
constexpr int kSensorWidth = 128;
constexpr int kSensorHeight = 64;
constexpr int kAoiWidth = 64; // wider than high, so rows and columns cannot be mixed up
constexpr int kAoiHeight = 32;
// Frame numbers run from -2 to 2, which gives five frames, including frame 0 and negative numbers.
// The info and frame commands must both handle the negative ones.
constexpr int kFirstFrame = -2;
constexpr int kLastFrame = 2;
// Each frame payload is a 384-byte prefix followed by one byte per AOI pixel: 384 + 64 * 32 = 2432
// bytes.
constexpr std::size_t kFrameBytes = 384 + kAoiWidth * kAoiHeight;

// The cast wraps the sum modulo 256. For example, frame -2, row 1, column 5 gives 5 + 3 - 80 =
// -72, stored as 184. Rows step by 3 and columns by 1, so a transposed image does not match.
// Frames differ by 40, so the wrong frame does not match either.
std::uint8_t pixel(int frame, int row, int column) {
    return static_cast<std::uint8_t>(column + 3 * row + 40 * frame);
}

// A driver-style KYF file: chunks 0, 1, 3, 2, 5 and five frames of a 64x32 AOI.
void writeRecording(const fs::path& path) {
    kestryl::link::CameraSettingsRecord settings;
    kestryl::link::setRecordText(settings.modelTag, "VIRK");
    kestryl::link::setRecordText(settings.sensorCode, "99");
    settings.sensorWidth = kSensorWidth;
    settings.sensorHeight = kSensorHeight;
    settings.programVersion = 8074;
    kestryl::link::SegmentControlRecord segment;
    segment.inUse = 1;
    segment.holdsRecording = 1;
    // AOI bounds are inclusive, so bottom is top + height - 1 = 39 and right is 16 + 64 - 1 = 79.
    segment.aoiTop = 8;
    segment.aoiLeft = 16;
    segment.aoiBottom = 8 + kAoiHeight - 1;
    segment.aoiRight = 16 + kAoiWidth - 1;
    segment.fps = 1000;
    // The info test expects these fields back as a zero-padded text time with milliseconds.
    segment.triggerTime.year = 2026;
    segment.triggerTime.month = 12;
    segment.triggerTime.day = 13;
    segment.triggerTime.hour = 1;
    segment.triggerTime.minute = 2;
    segment.triggerTime.second = 3;

    // Chunks are written in the order settings, black reference, segment, host data, frames. This
    // is the type order 0, 1, 3, 2, 5 that the info test checks.
    kestryl::kyf::KyfWriter writer;
    // An ASSERT in this void helper only returns from the helper. SetUp then goes on with a
    // partial file, and the test is still marked failed.
    ASSERT_TRUE(writer.create(path.string()));
    ASSERT_TRUE(writer.writeFileHeader());
    const auto settingsBytes = settings.toBytes();
    ASSERT_TRUE(writer.writeChunk(kestryl::kyf::ChunkType::Settings, settingsBytes));
    const std::vector<std::uint8_t> black(384 + kSensorWidth * kSensorHeight, 9);
    ASSERT_TRUE(writer.writeChunk(kestryl::kyf::ChunkType::BlackReference, black));
    const auto segmentBytes = segment.toBytes();
    // The segment number and the first and last frame given here are what info reports under
    // "segment".
    ASSERT_TRUE(writer.writeSegment(3, kFirstFrame, kLastFrame, segmentBytes));
    const std::vector<std::uint8_t> hostData(1024, 0);
    ASSERT_TRUE(writer.writeChunk(kestryl::kyf::ChunkType::HostData, hostData));
    // Frames go in ascending order, so frame 2 is the last chunk in the file. The damage tests
    // rely on this when they flip bytes near the end of the file.
    for (int frame = kFirstFrame; frame <= kLastFrame; ++frame) {
        std::vector<std::uint8_t> bytes(kFrameBytes, 0);
        for (int row = 0; row < kAoiHeight; ++row) {
            for (int column = 0; column < kAoiWidth; ++column) {
                // Pixels are stored row-major after the prefix. Row r, column c sits at 384 + r *
                // 64 + c.
                bytes[384 + static_cast<std::size_t>(row * kAoiWidth + column)] = pixel(frame, row, column);
            }
        }
        ASSERT_TRUE(writer.writeChunk(kestryl::kyf::ChunkType::Frame, bytes));
    }
    ASSERT_TRUE(writer.close());
}

// Each test gets a new recording, written in SetUp into the environment's own folder.
class VirkctlKyf : public ::testing::Test {
protected:
    void SetUp() override { writeRecording(recording_); }

    TestEnvironment environment_;
    // This is initialized after environment_ because members are initialized in declaration order,
    // and it needs environment_.
    fs::path recording_ = environment_.file("rec.kyf");
};

TEST_F(VirkctlKyf, InfoDescribesChunksSegmentAndIntegrity) {
    const RunResult run = runVirkctl({"kyf", "info", recording_.string(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json json = run.json();
    std::vector<int> types;
    for (const auto& chunk : json["chunks"]) {
        types.push_back(chunk["type"].get<int>());
    }
    // Chunk types are compared in the order info lists them, which is file order.
    EXPECT_EQ(types, (std::vector<int>{0, 1, 3, 2, 5}));
    EXPECT_EQ(json["camera"]["sensor"], "128x64");
    EXPECT_EQ(json["segment"]["number"], 3);
    EXPECT_EQ(json["segment"]["first_frame"], kFirstFrame);
    EXPECT_EQ(json["segment"]["last_frame"], kLastFrame);
    EXPECT_EQ(json["trigger_time"], "2026-12-13 01:02:03.000");
    EXPECT_EQ(json["frames"]["count"], 5);
    // bytes_each counts the whole payload, prefix included, not just the pixels.
    EXPECT_EQ(json["frames"]["bytes_each"], kFrameBytes);
    EXPECT_EQ(json["frames"]["first"], kFirstFrame);
    EXPECT_EQ(json["frames"]["last"], kLastFrame);
    EXPECT_TRUE(json["integrity"]["checksums_ok"].get<bool>());
    EXPECT_TRUE(json["integrity"]["frame_count_ok"].get<bool>());
}

TEST_F(VirkctlKyf, FramesBecomePngsWithTheirPixels) {
    // The test checks the first frame, frame 0 and the last frame.
    for (const int frame : {kFirstFrame, 0, kLastFrame}) {
        // Adding 10 keeps a minus sign out of the file names: f8, f10 and f12.
        const fs::path png = environment_.file("f" + std::to_string(frame + 10) + ".png");
        const RunResult run =
            runVirkctl({"kyf", "frame", recording_.string(), std::to_string(frame), "--out", png.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cv::Mat image = cv::imread(png.string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(image.type(), CV_8UC1);
        ASSERT_EQ(image.cols, kAoiWidth);
        ASSERT_EQ(image.rows, kAoiHeight);
        // Mismatches are counted rather than asserted one by one, so a bad frame gives one failure
        // line instead of up to 2048.
        int wrong = 0;
        for (int row = 0; row < kAoiHeight; ++row) {
            for (int column = 0; column < kAoiWidth; ++column) {
                wrong += image.at<std::uint8_t>(row, column) != pixel(frame, row, column);
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << frame;
    }
}

// File position of the segment control record inside the segment chunk, as the reader finds it.
std::uintmax_t segmentRecordOffset(const fs::path& path) {
    // The offset comes from the reader's chunk list rather than a fixed number, so it follows any
    // change in chunk sizes.
    kestryl::kyf::KyfReader reader;
    EXPECT_TRUE(reader.open(path.string())) << reader.error();
    for (const auto& chunk : reader.info().leadingChunks) {
        if (chunk.type == static_cast<std::int32_t>(kestryl::kyf::ChunkType::Segment)) {
            return chunk.headerOffset + kestryl::kyf::kChunkHeaderSize + kestryl::kyf::kSegmentPrefixSize;
        }
    }
    // With no segment chunk, the failure is recorded and 0 is returned. The damage then lands at
    // the start of the file.
    ADD_FAILURE() << "no segment chunk in " << path;
    return 0;
}

void truncateTo(const fs::path& path, std::uintmax_t size) {
    fs::resize_file(path, size);
}

// XOR with 0x5A changes every bit pattern, so the byte always differs afterwards.
void flipByte(const fs::path& path, std::uintmax_t offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    char byte = 0;
    file.get(byte);
    // get moved the stream position past the byte, so the write position is set again before put.
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte ^ 0x5A));
}

TEST_F(VirkctlKyf, DamagedFilesGetOneLineErrors) {
    const std::uintmax_t size = fs::file_size(recording_);
    // The test counts each frame in the file as its payload plus 16 bytes, here 2448. Cutting 100
    // bytes into the next-to-last frame leaves frames -2, -1 and 0 whole. Dropping the last two
    // records also leaves those three, so both cases expect "3 of 5".
    const std::uintmax_t frameRecord = kFrameBytes + 16;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> command; // FILE is appended after the subcommand
        std::string message;
    };
    // size - 10 lies in frame 2's pixels. Offset 28 into the segment record makes the segment
    // checksum fail. Cutting one record removes frame 2, and frame 7 never existed.
    const Case cases[] = {
        {"text",
         [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << "not a recording\n"; },
         {"info"},
         "is not a readable KYF file"},
        {"empty",
         [](const fs::path& p) { std::ofstream(p, std::ios::trunc); },
         {"info"},
         "is not a readable KYF file"},
        {"cut in the settings",
         [](const fs::path& p) { truncateTo(p, 100); },
         {"info"},
         "is not a readable KYF file"},
        {"cut in a frame",
         [&](const fs::path& p) { truncateTo(p, size - frameRecord - 100); },
         {"info"},
         "is truncated: 3 of 5 frames"},
        {"two frames missing",
         [&](const fs::path& p) { truncateTo(p, size - 2 * frameRecord); },
         {"info"},
         "is truncated: 3 of 5 frames"},
        {"changed pixel", [&](const fs::path& p) { flipByte(p, size - 10); }, {"info"}, "checksum mismatch"},
        {"frame with a changed pixel",
         [&](const fs::path& p) { flipByte(p, size - 10); },
         {"frame", "FILE", "2", "--out", "x.png"},
         "frame 2 fails its checksum"},
        {"frame of a file with a changed AOI",
         [&](const fs::path& p) { flipByte(p, segmentRecordOffset(p) + 28); },
         {"frame", "FILE", "0", "--out", "x.png"},
         "segment chunk fails its checksum"},
        {"frame not in file",
         [](const fs::path&) {},
         {"frame", "FILE", "7", "--out", "x.png"},
         "frame 7 is not in"},
        {"frame of a cut file",
         [&](const fs::path& p) { truncateTo(p, size - frameRecord); },
         {"frame", "FILE", "2", "--out", "x.png"},
         "frame 2 is not in"},
        {"missing", [](const fs::path& p) { fs::remove(p); }, {"info"}, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one path. copy_file with overwrite_existing restores the intact
        // recording before each damage, including after the case that deletes the file.
        const fs::path damaged = environment_.file("damaged.kyf");
        fs::copy_file(recording_, damaged, fs::copy_options::overwrite_existing);
        c.damage(damaged);
        std::vector<std::string> args = {"kyf"};
        for (const std::string& word : c.command) {
            // The placeholders FILE and x.png become the damaged copy and an output path inside
            // the environment.
            args.push_back(word == "FILE"    ? damaged.string()
                           : word == "x.png" ? environment_.file("x.png").string()
                                             : word);
        }
        // One-word commands such as "info" get the file appended. Frame commands already carry
        // FILE in place.
        if (c.command.size() == 1) {
            args.push_back(damaged.string());
        }
        const RunResult run = runVirkctl(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.oneLineError()) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // No failing frame command may leave an output file behind.
    EXPECT_FALSE(fs::exists(environment_.file("x.png")));
}

// A frame whose checksum does not match is exported only when asked to, with a warning; the
// other frames of the same file are not held back by it.
TEST_F(VirkctlKyf, DamagedFrameIsExportedOnlyWithIgnoreChecksum) {
    // The last byte of the file is frame 2's pixel at row 31, column 63.
    const std::uintmax_t lastPixel = fs::file_size(recording_) - 1;
    flipByte(recording_, lastPixel); // last pixel of frame 2
    const fs::path png = environment_.file("damaged.png");

    const RunResult refused = runVirkctl({"kyf", "frame", recording_.string(), "2", "--out", png.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.oneLineError()) << refused.err;
    EXPECT_NE(refused.err.find("checksum"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--ignore-checksum"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(png));

    const RunResult forced =
        runVirkctl({"kyf", "frame", recording_.string(), "2", "--out", png.string(), "--ignore-checksum"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.err.find("warning"), std::string::npos) << forced.err;
    EXPECT_NE(forced.err.find("checksum"), std::string::npos) << forced.err;
    const cv::Mat image = cv::imread(png.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.rows, kAoiHeight);
    ASSERT_EQ(image.cols, kAoiWidth);
    // The forced export keeps the damaged byte as it is. pixel(2, 31, 63) is 63 + 93 + 80 = 236,
    // and 236 ^ 0x5A is 182.
    EXPECT_EQ(image.at<std::uint8_t>(kAoiHeight - 1, kAoiWidth - 1),
              static_cast<std::uint8_t>(pixel(2, kAoiHeight - 1, kAoiWidth - 1) ^ 0x5A));

    const fs::path intact = environment_.file("intact.png");
    // Frame 1 is untouched, so it exports with no warning and stderr stays empty.
    const RunResult other = runVirkctl({"kyf", "frame", recording_.string(), "1", "--out", intact.string()});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_TRUE(other.err.empty()) << other.err;
}

} // namespace
} // namespace virkctl::test
