// Start-up restore of the segment table from SegRecrd.bin through real brisa processes: every
// stored segment is judged on its own, so one damaged slot costs only that slot.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {

constexpr int kRecd = 4;
// Records start 144 bytes into SegRecrd.bin and take 136 bytes each; field() adds an offset within
// a record.
constexpr size_t kRecordOffset = 144, kRecordSize = 136;

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector, which the size check after it catches.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint64_t getU64(const std::vector<uint8_t>& bytes, size_t at) {
    // Reads bytes from the highest down, so bytes[at] ends lowest: bytes 34 12 00 00 00 00 00 00
    // give 0x1234.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

void putU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

size_t field(int slot, size_t offset) {
    // For example field(2, 88) is 144 + 272 + 88 = 504.
    return kRecordOffset + kRecordSize * size_t(slot) + offset;
}

} // namespace

class SegmentRestoreTest : public CameraFixture {
protected:
    // The file is written only while no camera process runs, so the start-up restore reads exactly
    // these bytes and nothing overwrites them first. An ASSERT failure here returns only from this
    // helper.
    void restartWith(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
        client_.reset();
        camera_->stop();
        writeFile(file, bytes);
        ASSERT_TRUE(camera_->start());
        connect();
    }
    // Every recording in `expected` is back with the frames it had.
    void expectRecordings(const std::map<int, uint32_t>& expected) {
        // Frame 0 must carry the trigger frame's number and frame 5 must carry a number 5 higher,
        // so each recording is read back in its stored order.
        for (const auto& [seg, triggerFrame] : expected) {
            EXPECT_EQ(cmd(LinkCommand::GetStatus, {seg}).status(), kRecd) << "segment " << seg;
            EXPECT_EQ(frameNumber(frame(seg, 0)), triggerFrame) << "segment " << seg;
            EXPECT_EQ(frameNumber(frame(seg, 5)), triggerFrame + 5) << "segment " << seg;
        }
    }
};

TEST_F(SegmentRestoreTest, ADamagedSlotIsDroppedAndTheOthersKeepTheirRecordings) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 63, 127), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);
    // Each CreateSegment replies with the new segment's number, here 1, 2 and 3 in turn.
    for (int seg = 1; seg <= 3; ++seg)
        ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), seg);
    // Segment 2 gets no recording, so the slot that is damaged below never holds one.
    std::map<int, uint32_t> recordings{{1, record(1)}, {3, record(3)}};

    const auto file = camera_->stateDir() / "flash" / "SegRecrd.bin";
    client_.reset();
    // The camera is stopped before the file is read, so the bytes are final and serve as the
    // undamaged copy for each case.
    camera_->stop();
    const std::vector<uint8_t> good = readFile(file);
    ASSERT_EQ(good.size(), 4632u);
    const uint64_t start1 = getU64(good, field(1, 88)), end1 = getU64(good, field(1, 112));
    const uint64_t start2 = getU64(good, field(2, 88)), end2 = getU64(good, field(2, 112));

    struct Damage {
        const char* why; // as logged
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"its area of interest does not fit the sensor",
         [](auto& b) {
             // Writes 0x7FFF into the 16-bit field at offset 40 of slot 2's record.
             b[field(2, 40)] = 0xFF;
             b[field(2, 41)] = 0x7F;
         }},
        {"it has no frames", [](auto& b) { std::fill_n(b.begin() + std::ptrdiff_t(field(2, 44)), 4, 0); }},
        {"its memory lies beyond the video memory",
         [&](auto& b) {
             // Start, ring and end all move by 2^40 bytes, so their differences stay as before and
             // only the position lies outside the video memory.
             putU64(b, field(2, 88), start2 + (1ull << 40));
             putU64(b, field(2, 96), start2 + (1ull << 40));
             putU64(b, field(2, 112), end2 + (1ull << 40));
         }},
        {"its memory range is damaged", [&](auto& b) { putU64(b, field(2, 104), end2 - start2 + 8); }},
        {"its ring lies outside its memory", [&](auto& b) { putU64(b, field(2, 96), end2); }},
        {"its memory overlaps another segment",
         [&](auto& b) {
             // Slot 2 takes slot 1's start, ring and end, so both slots claim the same memory.
             putU64(b, field(2, 88), start1);
             putU64(b, field(2, 96), start1);
             putU64(b, field(2, 112), end1);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.why);
        // Each case starts from the good copy, so exactly one fault is present per restart.
        std::vector<uint8_t> damaged = good;
        d.apply(damaged);
        restartWith(file, damaged);
        EXPECT_TRUE(camera_->waitForLog(
            std::string("CVmMgr::VmCreateSegmentsFromStore: segment 2 dropped, ") + d.why + "\r\n"));
        // A dropped segment no longer exists, so GetFps on it fails with -1.
        EXPECT_EQ(cmd(LinkCommand::GetFps, {2}).status(), -1) << "the damaged segment is gone";
        expectRecordings(recordings);
    }

    // The free slot is used again, with memory behind every other segment; all three come back.
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), 2);
    recordings[2] = record(2);
    // The restart reads the file the camera itself wrote after the last create, and all three
    // recordings must come back from it.
    restartCamera();
    expectRecordings(recordings);
}

// A settings record whose CRC no longer matches gives the default settings (4 GiB of video
// memory) but takes no recording with it: segments within the memory the defaults describe are
// kept, those beyond it are kept unusable, and come back once the record gives the size again.
TEST_F(SegmentRestoreTest, ALostSettingsRecordKeepsTheRecordings) {
    using kestryl::link::CameraSettingsRecord;
    const auto settingsOf = [](const LinkTestClient::Reply& reply) {
        // The settings record follows the 20-byte reply head and is 216 bytes long.
        return CameraSettingsRecord::fromBytes(std::span<const uint8_t, 216>(reply.bytes.data() + 20, 216));
    };
    // Reads the stored settings, changes only the memory size and writes the record back, so every
    // other setting is kept. An ASSERT failure returns only from this lambda.
    const auto setMemorySize = [&](uint16_t gib) {
        auto stored = settingsOf(longCmdNoBlock(LinkCommand::ReadEProm, 216));
        stored.videoMemorySizeGiB = gib;
        ASSERT_EQ(longCmd(LinkCommand::WriteEprom, 0, stored.toBytes()).status(), 0);
    };
    startCamera();
    setMemorySize(8); // the memory follows at the next start
    restartCamera();
    ASSERT_GT(setAoi(0, 0, 0, 63, 127), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), 1);
    const uint32_t recording1 = record(1);
    // Segment 2 reaches beyond the first 4 GiB; segment 3 lies behind it.
    const int32_t frames2 = int32_t((4ull << 30) / (64 * 128 + 384) + 1000);
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {frames2}).status(), 2);
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), 3);
    const uint32_t recording3 = record(3);

    client_.reset();
    camera_->stop();
    {
        std::fstream nvram(camera_->stateDir() / "nvram.bin",
                           std::ios::binary | std::ios::in | std::ios::out);
        // Overwrites the byte at offset 100 of nvram.bin, which the CRC error expected in the log
        // below depends on.
        nvram.seekp(100);
        nvram.put('\x5A');
    }
    ASSERT_TRUE(camera_->start());
    connect();
    EXPECT_TRUE(camera_->waitForLog("NVRAM CRC Error: resetting all parameters to default values...\r\n"));
    EXPECT_TRUE(
        camera_->waitForLog("CVmMgr::VmCreateSegmentsFromStore: segment 1 kept (20 frames, recorded)\r\n"));
    for (const char* seg : {"2", "3"}) {
        EXPECT_TRUE(
            camera_->waitForLog(std::string("CVmMgr::VmCreateSegmentsFromStore: segment ") + seg +
                                " kept but unusable, its memory lies beyond the 4096 MiB of video memory "
                                "the settings now give\r\n"));
    }
    expectRecordings({{1, recording1}});
    // Segment 3 still reports RECD, but every use of its frames fails, and arming it fails too.
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {3}).status(), kRecd);
    EXPECT_EQ(cmd(LinkCommand::ReadFrames, {3, -5, 5}).status(), -1)
        << "no frames of memory that is not there";
    EXPECT_EQ(cmd(LinkCommand::GetImage, {3, 0, 0, 0}).status(), -1);
    EXPECT_EQ(cmd(LinkCommand::EnterArmState, {3}).status(), -1);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {0}).status(), 0) << "still READY";

    // The size is written again because the CRC error replaced the settings with the defaults; it
    // takes effect at the next start.
    setMemorySize(8);
    restartCamera();
    expectRecordings({{1, recording1}, {3, recording3}});
}
