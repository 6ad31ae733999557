// Round trips and malformed-file handling of the KYF writer and reader.
#include "common/kyf/KyfReader.h"
#include "common/kyf/KyfWriter.h"
#include "common/link/ByteOrder.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/FrameHeader.h"
#include "tests/support/ScratchMount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestryl::kyf;

namespace {

// Owns a uniquely named scratch directory under the system temp folder and deletes it, with
// everything written into it, when the object goes out of scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern lives in a writable
        // std::string and its buffer is passed rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "kyf-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // remove_all deletes recursively, so the files a test wrote go with the directory.
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Builds n repeatable bytes from a seed, so different chunks carry different payloads and a
// read-back can be compared byte for byte.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Because 7 is odd, i * 7 alone repeats every 256 bytes; adding i >> 8 shifts each later
        // 256-byte run by one. For example, i = 256 gives seed + 1 instead of seed, so a read that
        // is off by 256 bytes still sees different data.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

constexpr std::uint16_t kWidth = 64;
constexpr std::uint16_t kHeight = 16;
// 32 * 32 = 1024 equals kWidth * kHeight = 64 * 16, so each frame payload is one sensor image plus
// its frame header, the same size as the black reference chunk.
constexpr std::size_t kFrameSize = 32 * 32 + kestryl::link::kFrameHeaderSize;

// Starts from patterned bytes so every other field is non-zero, sets the sensor size to 64 x 16
// and returns the serialised record; the round-trip test compares info.settings and the reported
// width and height against it.
std::vector<std::uint8_t> settingsRecord() {
    const auto filler = pattern(kSettingsSize, 3);
    auto settings = kestryl::link::CameraSettingsRecord::fromBytes(
        std::span<const std::uint8_t>(filler).first<kSettingsSize>());
    settings.sensorWidth = kWidth;
    settings.sensorHeight = kHeight;
    const auto bytes = settings.toBytes();
    return {bytes.begin(), bytes.end()};
}

// Writes a file in the driver's chunk order with frames first..last (frameCount of them).
void writeDriverFile(const fs::path& path, std::int32_t first, std::int32_t last, int framesWritten) {
    // Chunks are written as file header, settings, black reference, segment, host data, then
    // frames; the round-trip test checks the type numbers this order produces on disk.
    KyfWriter writer;
    // An ASSERT in a void helper only returns from the helper, so a failed write stops the writing
    // while the calling test carries on and fails on the reader side.
    ASSERT_TRUE(writer.create(path.string())) << writer.error();
    ASSERT_TRUE(writer.writeFileHeader());
    ASSERT_TRUE(writer.writeChunk(ChunkType::Settings, settingsRecord()));
    ASSERT_TRUE(writer.writeChunk(ChunkType::BlackReference,
                                  pattern(kWidth * kHeight + kestryl::link::kFrameHeaderSize, 9)));
    // The first and last frame numbers go into segment 2, and the reader's expected frame count
    // comes from them: -2..2 gives 5 and 0..9 gives 10, however many frames are actually written.
    ASSERT_TRUE(writer.writeSegment(2, first, last, pattern(kSegmentRecordSize, 11)));
    ASSERT_TRUE(writer.writeChunk(ChunkType::HostData, pattern(kHostDataSize, 13)));
    // The frame numbered first + i gets seed i, so any frame can be checked against
    // pattern(kFrameSize, i).
    for (int i = 0; i < framesWritten; ++i) {
        ASSERT_TRUE(writer.writeChunk(ChunkType::Frame, pattern(kFrameSize, static_cast<std::uint8_t>(i))));
    }
    // close has its own result, which WriterReportsFailuresInsteadOfLosingThem expects to be false
    // once a write failed, so it is checked like each write.
    ASSERT_TRUE(writer.close()) << writer.error();
}

// istreambuf_iterator copies raw bytes without skipping any values, so the vector holds the exact
// file contents.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(KyfChecksum, SumsLittleEndianWordsWithPartialTail) {
    struct Case {
        std::vector<std::uint8_t> payload;
        std::uint32_t expected;
    };
    // Bytes are taken as 32-bit little-endian words, a short last word is zero-filled at the top,
    // and words add modulo 2^32. So {01 02 03} reads as 0x030201, {01 00 00 00 02} as 1 + 2 = 3,
    // and 0xFFFFFFFF + 2 wraps to 1.
    const Case cases[] = {
        {{}, 0},
        {{0x01}, 0x01},
        {{0x01, 0x02, 0x03}, 0x030201},
        {{0x01, 0x00, 0x00, 0x00, 0x02}, 3},
        {{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF}, 0x12345678u + 0xFFFFu},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}, 1}, // wraps around
    };
    for (const Case& c : cases) {
        // The result is cast so the comparison is made on its unsigned 32-bit value.
        EXPECT_EQ(static_cast<std::uint32_t>(payloadChecksum(c.payload)), c.expected)
            << "payload of " << c.payload.size() << " bytes";
    }
    // A payload checksummed in word-aligned pieces gives the same sum as in one go.
    const auto big = pattern(1001, 5);
    // 512 is a multiple of 4, so the first piece ends on a whole word; the remaining 1001 - 512 =
    // 489 bytes end in a 1-byte partial word, which checks that accumulating works across a split.
    std::uint32_t sum = accumulateChecksum(0, {big.data(), 512});
    sum = accumulateChecksum(sum, {big.data() + 512, big.size() - 512});
    EXPECT_EQ(static_cast<std::int32_t>(sum), payloadChecksum(big));
}

TEST(KyfFile, DriverFileRoundTripsWithChunkOrderAndChecksums) {
    TempDir dir;
    const fs::path path = dir / "rec.kyf";
    // Frames numbered -2 to 2, five in all, so the segment range and the number written agree.
    writeDriverFile(path, -2, 2, 5);

    // The bytes on disk: chunk order 0, 1, 3, 2, 5, 4 and the segment size field counts the record only.
    const auto bytes = fileBytes(path);
    // Each chunk header is 16 bytes: magic at 0, type at 4, payload size at 8 and checksum at 12,
    // which is how the walk below reads them.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VIRK");
    std::vector<std::int32_t> types;
    // The walk steps over the 16-byte header plus the payload size and stops once fewer than 16
    // bytes remain, so a well-formed file is consumed exactly.
    for (std::size_t at = 0; at + 16 <= bytes.size();) {
        types.push_back(kestryl::link::readLeI32(bytes, at + 4));
        std::size_t size = static_cast<std::size_t>(kestryl::link::readLeI32(bytes, at + 8));
        // Only the segment chunk (type 2) stores more than its size field says, because a
        // kSegmentPrefixSize prefix comes before the record and is not counted; the walk adds it
        // to stay on the chain.
        if (kestryl::link::readLeI32(bytes, at + 4) == 2) {
            EXPECT_EQ(size, kSegmentRecordSize);
            // The segment's checksum field covers the record alone.
            EXPECT_EQ(kestryl::link::readLeI32(bytes, at + 12),
                      payloadChecksum(pattern(kSegmentRecordSize, 11)));
            size += kSegmentPrefixSize;
        }
        at += 16 + size;
    }
    // Types in write order: file header 0, settings 1, black reference 3, segment 2, host data 5,
    // then one 4 per frame.
    EXPECT_EQ(types, (std::vector<std::int32_t>{0, 1, 3, 2, 5, 4, 4, 4, 4, 4}));

    KyfReader reader;
    ASSERT_TRUE(reader.open(path.string())) << reader.error();
    const KyfInfo& info = reader.info();
    EXPECT_EQ(info.settings, settingsRecord());
    EXPECT_EQ(info.sensorWidth, kWidth);
    EXPECT_EQ(info.sensorHeight, kHeight);
    EXPECT_EQ(info.segment.segment, 2);
    EXPECT_EQ(info.segment.firstFrame, -2);
    EXPECT_EQ(info.segment.lastFrame, 2);
    EXPECT_EQ(info.segment.record, pattern(kSegmentRecordSize, 11));
    EXPECT_EQ(info.hostData, pattern(kHostDataSize, 13));
    EXPECT_EQ(info.frameSize, kFrameSize);
    // frameCount counts the frame chunks found, and expectedFrameCount comes from the segment
    // range, 2 - (-2) + 1 = 5; trailingBytes is 0 because the file ends on a whole chunk.
    EXPECT_EQ(info.frameCount, 5);
    EXPECT_EQ(info.expectedFrameCount, 5);
    EXPECT_EQ(info.trailingBytes, 0u);
    EXPECT_TRUE(info.checksummed);
    std::vector<std::uint8_t> black;
    ASSERT_TRUE(reader.readBlackReference(black));
    EXPECT_EQ(black, pattern(kWidth * kHeight + kestryl::link::kFrameHeaderSize, 9));
    std::vector<std::uint8_t> frame;
    // Frames are addressed by their recorded number, not by position: number n was written (n +
    // 2)th and so carries seed n + 2.
    for (int n = -2; n <= 2; ++n) {
        ASSERT_TRUE(reader.readFrame(n, frame)) << reader.error();
        EXPECT_EQ(frame, pattern(kFrameSize, static_cast<std::uint8_t>(n + 2))) << "frame " << n;
    }
    // 3 and -3 lie just outside the segment range, so both reads fail.
    EXPECT_FALSE(reader.readFrame(3, frame));
    EXPECT_FALSE(reader.readFrame(-3, frame));
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();
}

TEST(KyfFile, CutShortFileKeepsItsWholeFrames) {
    TempDir dir;
    const fs::path path = dir / "cut.kyf";
    // The segment names frames 0..9 but only 4 are written, like a recording whose download
    // stopped early.
    writeDriverFile(path, 0, 9, 4);
    // A download that stopped in the middle of a frame chunk leaves a partial chunk behind.
    {
        // The 100 appended bytes are far short of a 16-byte header plus a kFrameSize payload, so
        // no further whole frame can be formed from them.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const auto partial = pattern(100, 1);
        out.write(reinterpret_cast<const char*>(partial.data()),
                  static_cast<std::streamsize>(partial.size()));
    }
    KyfReader reader;
    ASSERT_TRUE(reader.open(path.string())) << reader.error();
    // The reader keeps the 4 whole frames, still reports the 10 the segment names and counts the
    // 100 leftover bytes as trailingBytes, instead of refusing the file.
    EXPECT_EQ(reader.info().frameCount, 4);
    EXPECT_EQ(reader.info().expectedFrameCount, 10);
    EXPECT_EQ(reader.info().trailingBytes, 100u);
    std::vector<std::uint8_t> frame;
    // Frame 3 is the last whole one; frame 4 is inside the range but was never fully written, so
    // reading it fails.
    EXPECT_TRUE(reader.readFrame(3, frame));
    EXPECT_FALSE(reader.readFrame(4, frame));
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();
}

TEST(KyfFile, RecordingWithoutFramesIsValid) {
    TempDir dir;
    const fs::path path = dir / "empty.kyf";
    writeDriverFile(path, 5, 4, 0); // first > last: no frame chunks
    KyfReader reader;
    ASSERT_TRUE(reader.open(path.string())) << reader.error();
    EXPECT_EQ(reader.info().frameCount, 0);
    // expectedFrameCount is last - first + 1 = 4 - 5 + 1 = 0, which matches the zero frames
    // written.
    EXPECT_EQ(reader.info().expectedFrameCount, 0);
}

TEST(KyfFile, ChecksumMismatchIsNamedAndApplicationFilesAreNotChecked) {
    TempDir dir;
    const fs::path path = dir / "bad.kyf";
    writeDriverFile(path, 0, 1, 2);
    auto bytes = fileBytes(path);
    bytes[bytes.size() - 1] ^= 0x40; // last pixel of the last frame
    {
        // trunc drops the old contents before the modified copy is written back.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    KyfReader reader;
    // The damage is inside a payload, so open still succeeds; only verifyChecksums catches it and
    // names the chunk type in its error.
    ASSERT_TRUE(reader.open(path.string())) << reader.error();
    EXPECT_FALSE(reader.verifyChecksums());
    EXPECT_NE(reader.error().find("checksum mismatch in frame chunk"), std::string::npos) << reader.error();

    // The application's writers store 999 instead of checksums.
    const fs::path app = dir / "app.kyf";
    KyfWriter writer;
    ASSERT_TRUE(writer.create(app.string()));
    // kNoChecksum is passed for the header and each chunk, and there are no black reference or
    // host data chunks; the file must still open.
    ASSERT_TRUE(writer.writeFileHeader(kNoChecksum));
    ASSERT_TRUE(writer.writeChunkWithCheck(ChunkType::Settings, settingsRecord(), kNoChecksum));
    ASSERT_TRUE(writer.writeSegment(1, 0, 0, pattern(kSegmentRecordSize, 1)));
    ASSERT_TRUE(writer.writeChunkWithCheck(ChunkType::Frame, pattern(kFrameSize, 2), kNoChecksum));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(reader.open(app.string())) << reader.error();
    // Without checksums the reader marks the file as unchecksummed, and verifyChecksums reports
    // success instead of a mismatch.
    EXPECT_FALSE(reader.info().checksummed);
    EXPECT_TRUE(reader.verifyChecksums());
}

TEST(KyfFile, MalformedFilesGiveClearErrors) {
    TempDir dir;
    const fs::path good = dir / "good.kyf";
    writeDriverFile(good, 0, 1, 2);
    // Every case below damages its own copy of these bytes, so the cases do not affect each other.
    const auto original = fileBytes(good);
    // Offsets of the leading chunk headers in the driver's layout.
    const std::size_t settingsAt = 16;
    // The file header chunk is a 16-byte header with no payload, so settings begin at 16. Each
    // later offset adds the previous chunk's 16-byte header and payload, and the segment also adds
    // its uncounted prefix.
    const std::size_t blackAt = settingsAt + 16 + kSettingsSize;
    const std::size_t segmentAt = blackAt + 16 + kWidth * kHeight + kestryl::link::kFrameHeaderSize;
    const std::size_t hostAt = segmentAt + 16 + kSegmentPrefixSize + kSegmentRecordSize;
    const std::size_t firstFrameAt = hostAt + 16 + kHostDataSize;

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    // Each case damages one field: +4 is a chunk's type, +8 its size, and overwriting byte 0
    // breaks its magic. The message is a fragment the reader's error must contain; 0x7FFFFFF0 is
    // positive, so it passes the sign check and has to be caught by the size-beyond-file check.
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "too short"},
        {"foreign file", [](auto& b) { b[0] = 'R'; }, "no chunk magic"},
        {"first chunk not a file header", [](auto& b) { kestryl::link::writeLeI32(b, 4, 1); },
         "does not start with a file header"},
        {"negative size", [&](auto& b) { kestryl::link::writeLeI32(b, blackAt + 8, -5); }, "negative size"},
        {"size beyond the file", [&](auto& b) { kestryl::link::writeLeI32(b, blackAt + 8, 0x7FFFFFF0); },
         "only"},
        {"settings of the wrong size", [&](auto& b) { kestryl::link::writeLeI32(b, settingsAt + 8, 215); },
         "expected 216"},
        {"segment record too long", [&](auto& b) { kestryl::link::writeLeI32(b, segmentAt + 8, 137); },
         "at most 136"},
        {"broken chain", [&](auto& b) { b[hostAt] = 'X'; }, "no chunk magic"},
        {"frame smaller than its header",
         [&](auto& b) { kestryl::link::writeLeI32(b, firstFrameAt + 8, 100); },
         "smaller than its 384-byte frame header"},
        {"cut before the frames", [&](auto& b) { b.resize(firstFrameAt); }, "ends before its first frame"},
        {"cut inside a header", [&](auto& b) { b.resize(segmentAt + 7); }, "truncated chunk header"},
        {"settings missing", [&](auto& b) { kestryl::link::writeLeI32(b, settingsAt + 4, 77); },
         "no settings chunk"},
    };
    for (const Case& c : cases) {
        auto bytes = original;
        c.damage(bytes);
        KyfReader reader;
        auto copy = bytes;
        // The reader is given an in-memory source over the damaged bytes, so no file is rewritten
        // for each case.
        EXPECT_FALSE(reader.open(memorySource(copy.data(), copy.size()))) << c.name;
        EXPECT_NE(reader.error().find(c.message), std::string::npos) << c.name << ": " << reader.error();
    }
    // A writer that never patched its last frame number: the frames it did write stay readable.
    {
        auto bytes = original;
        // segmentAt + 16 skips the segment's chunk header, and +8 is the last frame number.
        // Setting it to 0 with first frame 0 names one frame while two are stored.
        kestryl::link::writeLeI32(bytes, segmentAt + 16 + 8, 0);
        KyfReader reader;
        ASSERT_TRUE(reader.open(memorySource(bytes.data(), bytes.size()))) << reader.error();
        // The extra frame is flagged, frameCount still counts both stored frames, and frame 1,
        // beyond the named range, can still be read.
        EXPECT_TRUE(reader.info().moreFramesThanNamed);
        EXPECT_EQ(reader.info().frameCount, 2);
        std::vector<std::uint8_t> frame;
        EXPECT_TRUE(reader.readFrame(1, frame));
    }
    KyfReader reader;
    // A path that does not exist fails in open with "cannot open", before any parsing check.
    EXPECT_FALSE(reader.open((dir / "missing.kyf").string()));
    EXPECT_NE(reader.error().find("cannot open"), std::string::npos);
}

TEST(KyfFile, WriterReportsFailuresInsteadOfLosingThem) {
    KyfWriter missingFolder;
    // create fails when the parent folder does not exist, and the error says so.
    EXPECT_FALSE(missingFolder.create("/nonexistent-folder-for-kyf/x.kyf"));
    EXPECT_NE(missingFolder.error().find("cannot create"), std::string::npos);

    // /dev/full fails every write with "no space left", like a full disk.
    KyfWriter full;
    // Opening /dev/full succeeds and only the writes fail, so the failure has to show up at
    // writeFileHeader.
    ASSERT_TRUE(full.create("/dev/full")) << full.error();
    EXPECT_FALSE(full.writeFileHeader());
    EXPECT_NE(full.error().find("cannot write"), std::string::npos);
    // After a failed write, close reports failure too instead of success.
    EXPECT_FALSE(full.close());
}

// A chunk that does not fit on the volume is cut off again: the file ends on the last whole
// chunk, and nothing written after the failure can leave a gap readers would not see.
TEST(KyfFile, WriterCutsATornChunkOffTheFile) {
    // Mounts a 64 KiB scratch volume; where mounting is not possible, the test is skipped with the
    // reason from why().
    kestryl::test::ScratchMount volume("size=64k");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why();
    }
    const std::string path = (volume.path() / "torn.kyf").string();
    // One 40 KiB chunk fits in 64 KiB, but a second would bring the file to about 80 KiB, so the
    // second write runs out of space part-way.
    const std::vector<std::uint8_t> payload(40 * 1024, 7);
    KyfWriter writer;
    ASSERT_TRUE(writer.create(path)) << writer.error();
    ASSERT_TRUE(writer.writeFileHeader());
    ASSERT_TRUE(writer.writeChunk(ChunkType::Frame, payload)) << writer.error();
    // The size after the first whole chunk is the length the file must return to once the torn
    // chunk is cut off.
    const std::uint64_t whole = writer.bytesWritten();
    EXPECT_FALSE(writer.writeChunk(ChunkType::Frame, payload));
    EXPECT_NE(writer.error().find("No space left on device"), std::string::npos) << writer.error();
    EXPECT_NE(writer.error().find(path), std::string::npos) << writer.error();
    // Nothing of the torn chunk remains on disk.
    EXPECT_EQ(fs::file_size(path), whole);
    // Once a write has failed, even a 16-byte chunk that would fit in the freed space is refused,
    // so no chunk can follow a gap.
    EXPECT_FALSE(writer.writeChunk(ChunkType::Frame, {payload.data(), 16}));
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(fs::file_size(path), whole);
}
