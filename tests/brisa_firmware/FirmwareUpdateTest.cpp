// Firmware update through a real camera process: images sent as firmware
// blocks over the simulated link, the configuration flashes read back from the
// camera's state folder, and the versions the camera reports after a reboot.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "common/link/FirmwareBlock.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"

namespace kestryl::test {
namespace {

using link::LinkCommand;
using simlink::SimStatus;

// GetFpgaStatus returns the target number plus one of these flags. For example, target 2 finished
// reads 2 + 0x20.
constexpr int32_t kBusy = 0x10;
constexpr int32_t kDone = 0x20;
constexpr int32_t kFailed = 0x40;
// Each simulated flash file is 1 MiB. kTestPage is its last 256-byte page: 0x0FFF00 + 0x100 =
// 0x100000.
constexpr size_t kFlashBytes = 1 << 20;
constexpr size_t kTestPage = 0x0FFF00;
// Byte offsets of the version fields in the 216-byte settings record, read little-endian by le16
// and le32.
constexpr size_t kSettingsProgramVersion = 128;
constexpr size_t kSettingsCpuFpgaVersion = 132;
constexpr size_t kSettingsMemFpgaVersion = 134;
constexpr size_t kSettingsImgFpgaRevision = 136;
// Upper bound for polling a running update.
constexpr auto kUpdateTimeout = std::chrono::seconds(300);

// An FPGA image: the 46-byte bitstream signature, the version word, filler.
std::vector<uint8_t> bitstream(size_t size, uint16_t version) {
    // The text is copied without its terminator from byte 2. Byte 45 is cleared, and the version
    // follows little-endian, so 0x0512 is stored as 0x12 then 0x05.
    std::vector<uint8_t> image(size);
    const char text[] = "Lattice Semiconductor Corporation Bitstream";
    image[0] = 0xFF;
    image[1] = 0x00;
    std::memcpy(image.data() + 2, text, sizeof text - 1);
    image[45] = 0x00;
    image[46] = static_cast<uint8_t>(version);
    image[47] = static_cast<uint8_t>(version >> 8);
    // The filler is (i * 7 + 3) mod 256. For example, byte 48 holds 339 mod 256 = 83.
    for (size_t i = 48; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return image;
}

// A camera program image: the executable header and the version at 0x28.
std::vector<uint8_t> programImage(size_t size, uint32_t version) {
    std::vector<uint8_t> image(size);
    // After the fixed 16-byte header, bytes up to 0x3F stay zero. The filler starts at 0x40, and
    // the version is written afterwards at 0x28, inside the zero area.
    const uint8_t header[] = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00,
                              0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    std::memcpy(image.data(), header, sizeof header);
    for (size_t i = 0x40; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    for (int i = 0; i < 4; ++i) {
        // The version is stored little-endian: 8123 is 0x1FBB, stored as 0xBB, 0x1F, 0, 0.
        image[0x28 + i] = static_cast<uint8_t>(version >> (8 * i));
    }
    return image;
}

std::string md5Hex(const std::vector<uint8_t>& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // OpenSSL computes the MD5 in one call. The lowercase hex text is matched against the camera's
    // "MD5: " log line.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
    std::string text;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Two hex digits per byte plus the terminator fill the 3-byte buffer.
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A missing file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search resumes after each match, so matches never overlap.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// True for an empty range. Erased flash reads 0xFF.
bool allErased(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

// The ways sendImage can damage the block stream before sending it.
enum class BlockFault { None, BadChecksum, Missing, Swapped };

class FirmwareUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // On failure the COM1 log is printed to show why the camera did not start.
        ASSERT_TRUE(camera.start()) << camera.com1Log();
        ASSERT_EQ(client.open(camera.socketPath()), SimStatus::Ok);
    }

    // Checks that word 1 of the reply echoes the command id and returns the status word.
    int32_t status(LinkCommand command, const link::ShortParams& params = {}) {
        const auto reply = client.command(command, params);
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(reply.word(1), link::toId(command));
        return reply.status();
    }

    // UpdateFirmware and, when accepted, the image as firmware blocks.
    void sendImage(int target, const std::vector<uint8_t>& image, BlockFault fault = BlockFault::None) {
        // An accepted update answers 1002 + target; target 2 gets 1004. The ASSERT returns from
        // sendImage on refusal, so no blocks follow a refused update.
        ASSERT_EQ(
            status(LinkCommand::UpdateFirmware, {.p1 = target, .p2 = static_cast<int32_t>(image.size())}),
            1002 + target);
        std::vector<link::PacketBytes> packets;
        // splitFirmwareImage decides the block size; the image is sent as those blocks in order.
        for (const auto& block : link::splitFirmwareImage(image)) {
            packets.push_back(block.toBytes());
        }
        ASSERT_TRUE(fault == BlockFault::None || packets.size() >= 3) << "the block faults need three blocks";
        switch (fault) {
        case BlockFault::None:
            break;
        case BlockFault::BadChecksum:
            packets[1][12 + 77] ^= 0x40; // one data bit flipped on the way
            break;
        // Missing leaves a gap after the first block. Swapped sends the second block first.
        case BlockFault::Missing:
            packets.erase(packets.begin() + 1);
            break;
        case BlockFault::Swapped:
            std::swap(packets[0], packets[1]);
            break;
        }
        // Sending stops at the first failed send.
        for (const auto& packet : packets) {
            ASSERT_EQ(client.send(packet), SimStatus::Ok);
        }
    }

    // Polls GetFpgaStatus until the busy bit clears.
    int32_t waitForUpdate() {
        // word starts busy. If waitUntil times out, the last polled word still has the busy bit,
        // which fails any done or failed comparison.
        int32_t word = kBusy;
        BrisaProcess::waitUntil(
            [&] {
                word = status(LinkCommand::GetFpgaStatus);
                // Only the busy bit is tested. The done or failed flag and the target number stay
                // in the returned word.
                return (word & kBusy) == 0;
            },
            kUpdateTimeout);
        return word;
    }

    std::vector<uint8_t> flash(int fpga) const {
        return readFile(camera.stateDir() / ("fpga" + std::to_string(fpga) + ".flash"));
    }

    std::array<uint8_t, 216> settings() {
        // The settings record starts at byte 20 of the reply, and 216 bytes are requested.
        const auto reply = client.command(LinkCommand::GetCurrentSettings, {.p1 = 216});
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(reply.status(), 0);
        std::array<uint8_t, 216> record{};
        std::memcpy(record.data(), reply.bytes.data() + 20, record.size());
        return record;
    }

    // Both helpers assemble little-endian values; le32 joins two le16 halves.
    static uint32_t le16(const std::array<uint8_t, 216>& r, size_t at) { return r[at] | r[at + 1] << 8; }
    static uint32_t le32(const std::array<uint8_t, 216>& r, size_t at) {
        return le16(r, at) | le16(r, at + 2) << 16;
    }

    // Reboot: the camera departs, restarts in the same process and arrives again.
    void reboot() {
        // The order matters: link gone, then socket removed, then socket recreated. Waiting only
        // for the socket to exist could reconnect to the old one before it was removed.
        ASSERT_EQ(status(LinkCommand::Reboot), 0);
        ASSERT_TRUE(BrisaProcess::waitUntil(
            [&] { return client.client().checkAlive() == SimStatus::DeviceGone; }, std::chrono::seconds(20)));
        client.close();
        ASSERT_TRUE(BrisaProcess::waitUntil([&] { return !std::filesystem::exists(camera.socketPath()); },
                                            std::chrono::seconds(20)));
        ASSERT_TRUE(BrisaProcess::waitUntil([&] { return std::filesystem::exists(camera.socketPath()); },
                                            std::chrono::seconds(60)));
        ASSERT_EQ(client.open(camera.socketPath()), SimStatus::Ok);
    }

    int beeperEdges() const {
        std::ifstream in(camera.stateDir() / "panel");
        std::string word;
        int edges = -1;
        // The last beeper_edges value in the panel file wins. -1 is returned when the key or the
        // file is absent.
        while (in >> word) {
            if (word == "beeper_edges") {
                in >> edges;
            }
        }
        return edges;
    }

    BrisaProcess camera;
    LinkTestClient client;
};

// Target 2 goes through the memory FPGA's SPI bridge, target 3 through the
// image FPGA's bit-banged port. 300 bytes: one full page and one of 44 image
// bytes, filled up with the test pattern bytes 44 to 255.
TEST_F(FirmwareUpdateTest, BitstreamIsFlashedVerifiedAndLoadedAfterReboot) {
    // Both targets are updated in one camera run, so the single reboot below checks both versions.
    const std::vector<std::pair<int, uint16_t>> cases{{2, 0x0512}, {3, 0x0A03}};
    for (const auto& [target, version] : cases) {
        SCOPED_TRACE("target " + std::to_string(target));
        const auto image = bitstream(300, version);
        const int edgesBefore = beeperEdges();
        // The log accumulates over the loop, so counts are taken before each update and compared
        // by difference.
        const size_t pagesBefore = countOf(camera.com1Log(), "Writing pages\r\n");
        sendImage(target, image);
        EXPECT_EQ(waitForUpdate(), target + kDone);

        const auto content = flash(target);
        ASSERT_EQ(content.size(), kFlashBytes);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), content.begin()));
        for (size_t i = 300; i < 512; ++i) {
            ASSERT_EQ(content[i], i - 256) << "fill byte at " << i;
        }
        EXPECT_TRUE(allErased(content, 512, kFlashBytes));
        EXPECT_TRUE(allErased(content, kTestPage, kTestPage + 256))
            << "the chip erase cleared the test pattern";

        const std::string log = camera.com1Log();
        EXPECT_NE(log.find("MD5: " + md5Hex(image) + "\r\n"), std::string::npos);
        EXPECT_EQ(countOf(log, "Writing pages\r\n"), pagesBefore + 1);
        EXPECT_NE(log.find("Erasing\r\n"), std::string::npos);
        EXPECT_NE(log.find("Verifying\r\n"), std::string::npos);
        // The log keeps every earlier message: the target 2 pass expects one COMPLETE line and the
        // target 3 pass expects two.
        EXPECT_EQ(countOf(log, "FIRMWARE UPGRADE COMPLETE\r\n"), static_cast<size_t>(target - 1));
        EXPECT_TRUE(
            BrisaProcess::waitUntil([&] { return beeperEdges() > edgesBefore; }, std::chrono::seconds(10)));
        EXPECT_EQ(camera.lamp(94), 0) << "a good verify leaves the lamps off";
        EXPECT_EQ(camera.lamp(93), 0);
    }
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0) << "commands are served again";

    // Settings read before the reboot, so the CPU FPGA version can be compared afterwards.
    const auto before = settings();
    reboot();
    const auto after = settings();
    // After the reboot, the memory FPGA reports 0x0512 from the target 2 image and the image FPGA
    // reports 0x0A03 from target 3.
    EXPECT_EQ(le16(after, kSettingsMemFpgaVersion), 0x0512u);
    EXPECT_EQ(le16(after, kSettingsImgFpgaRevision), 0x0A03u);
    EXPECT_EQ(le16(after, kSettingsCpuFpgaVersion), le16(before, kSettingsCpuFpgaVersion))
        << "CPU FPGA untouched";
}

// One refused flashing scenario: the image fault, the flash fault, the log line expected, and
// whether the digest line must appear.
struct FailureCase {
    const char* name;
    int target;
    bool badSignature;
    const char* flashFault; // content of fpga<N>.flash.fault, or nullptr
    const char* message;
    bool digestLogged;
};

TEST_F(FirmwareUpdateTest, FailedWritesReportFailureAndBeep) {
    const FailureCase cases[] = {
        {"bitstream signature", 3, true, nullptr, "Invalid bitstream\r\n", false},
        {"flash that does not program", 2, false, "verify", "Verifying\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flashFault != nullptr) {
            // A fault file next to the flash file makes the simulated flash misbehave: "verify"
            // here, "busy" in the stuck-busy test.
            std::ofstream(camera.stateDir() / ("fpga" + std::to_string(c.target) + ".flash.fault"))
                << c.flashFault;
        }
        auto image = bitstream(700, 0x0101);
        if (c.badSignature) {
            // Clearing the first byte breaks the signature, which is rejected before any digest is
            // logged.
            image[0] = 0x00;
        }
        const size_t errorsBefore = countOf(camera.com1Log(), "FIRMWARE UPGRADE ERROR\r\n");
        const int edgesBefore = beeperEdges();
        sendImage(c.target, image);
        EXPECT_EQ(waitForUpdate(), c.target + kFailed);
        const std::string log = camera.com1Log();
        EXPECT_NE(log.find(c.message), std::string::npos);
        EXPECT_EQ(countOf(log, "FIRMWARE UPGRADE ERROR\r\n"), errorsBefore + 1);
        // The MD5 line appears only in the case whose signature passed and that went on to flash,
        // which is the verify failure.
        EXPECT_EQ(log.find("MD5: " + md5Hex(image)) != std::string::npos, c.digestLogged);
        EXPECT_EQ(log.find("FIRMWARE UPGRADE COMPLETE"), std::string::npos);
        EXPECT_TRUE(
            BrisaProcess::waitUntil([&] { return beeperEdges() > edgesBefore; }, std::chrono::seconds(10)));
        const auto content = flash(c.target);
        // Even after the failed verify, the first image.size() bytes read erased.
        EXPECT_TRUE(allErased(content, 0, image.size())) << "no image bytes in the flash";
    }
    EXPECT_EQ(camera.lamp(94), 1) << "a failed verify lights the lamps";
    EXPECT_EQ(camera.lamp(93), 1);
}

// A flash that never clears its busy bit: the writer gives up after its status
// reads, and until then the camera answers only 5, 66 and 79.
TEST_F(FirmwareUpdateTest, FlashStuckBusyTimesOutWhileOnlyStatusCommandsAreServed) {
    // The "busy" fault keeps the target 1 flash busy, so the update stays in progress while the
    // commands below are tried.
    std::ofstream(camera.stateDir() / "fpga1.flash.fault") << "busy";
    sendImage(1, bitstream(1200, 0x0300));

    // While busy, GetFpgaStatus reads 1 + 0x10. Other commands, including a second UpdateFirmware,
    // get status 6. GetStatus and GetTemp are answered with status 0.
    ASSERT_EQ(status(LinkCommand::GetFpgaStatus), 1 + kBusy);
    EXPECT_EQ(status(LinkCommand::GetCurrentSettings, {.p1 = 216}), 6);
    EXPECT_EQ(status(LinkCommand::EnterViewState), 6);
    EXPECT_EQ(status(LinkCommand::UpdateFirmware, {.p1 = 2, .p2 = 300}), 6) << "one update at a time";
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    EXPECT_EQ(status(LinkCommand::GetTemp), 0);
    ASSERT_EQ(status(LinkCommand::GetFpgaStatus), 1 + kBusy) << "all of the above was answered while busy";
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return camera.lamp(116) == 1; }, std::chrono::seconds(20)))
        << "warning lamp while the image is written";

    EXPECT_EQ(waitForUpdate(), 1 + kFailed);
    const std::string log = camera.com1Log();
    EXPECT_NE(log.find("Timeout\r\n"), std::string::npos);
    EXPECT_NE(log.find("FIRMWARE UPGRADE ERROR\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Writing pages\r\n"), std::string::npos) << "it stopped at the first erase";
    // Once the update has failed, a command refused during it is served again with status 0.
    EXPECT_EQ(status(LinkCommand::GetCurrentSettings, {.p1 = 216}), 0) << "served again afterwards";
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return camera.lamp(116) == 0; }, std::chrono::seconds(20)));
}

// Refused updates expect no blocks: the next packet is a command again.
TEST_F(FirmwareUpdateTest, RefusedUpdateExpectsNoBlocks) {
    struct Case {
        const char* name;
        bool armed;
        int32_t target;
        int32_t size;
        int32_t expected;
    };
    // -1 is expected for unknown targets, a negative size, or one byte more than the 1 MiB flash.
    // 6 is expected while armed.
    const Case cases[] = {
        {"unknown target 4", false, 4, 300, -1},
        {"unknown target -1", false, -1, 300, -1},
        {"negative size", false, 2, -5, -1},
        {"bitstream larger than the flash", false, 2, (1 << 20) + 1, -1},
        {"armed camera", true, 2, 300, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.armed) {
            // CreateSegment must return a positive segment id, which EnterArmState takes as p1.
            const int seg = status(LinkCommand::CreateSegment, {.p1 = 10});
            ASSERT_GT(seg, 0);
            ASSERT_EQ(status(LinkCommand::EnterArmState, {.p1 = seg}), 0);
        }
        EXPECT_EQ(status(LinkCommand::UpdateFirmware, {.p1 = c.target, .p2 = c.size}), c.expected);
        const auto reply = client.command(LinkCommand::GetFpgaStatus);
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply.word(0), 1);
        EXPECT_EQ(reply.word(1), link::toId(LinkCommand::GetFpgaStatus));
        // Status 0 from GetFpgaStatus shows that no write started and no failure was recorded.
        EXPECT_EQ(reply.status(), 0) << "nothing was written";
    }
    // The armed case runs last, so the camera is still in state 2, ARM.
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 2) << "still armed";
}

// A corrupt, missing or misordered block fails the update before anything is
// flashed or stored, and the remaining blocks are not taken for commands.
TEST_F(FirmwareUpdateTest, DamagedBlockStreamIsRefusedAndNothingIsWritten) {
    const std::pair<BlockFault, const char*> faults[] = {{BlockFault::BadChecksum, "checksum"},
                                                         {BlockFault::Missing, "missing"},
                                                         {BlockFault::Swapped, "swapped"}};
    // Snapshots of flash 2 and of the boot selection record, compared after all three faults.
    const auto flashBefore = flash(2);
    const auto selectionBefore = readFile(camera.stateDir() / "flash" / "StrType.mcp");
    for (const auto& [fault, name] : faults) {
        SCOPED_TRACE(name);
        const size_t errorsBefore = countOf(camera.com1Log(), "FIRMWARE UPGRADE ERROR\r\n");
        sendImage(2, bitstream(1200, 0x0202), fault);
        EXPECT_EQ(waitForUpdate(), 2 + kFailed);
        EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);

        // The program image gets the same fault. No FPGA status is polled; instead, GetStatus
        // answering 0 shows the remaining blocks were not taken for commands. The error count
        // rising by two confirms that both updates failed.
        sendImage(0, programImage(1200, 9000), fault);
        EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0) << "the blocks were all consumed";
        EXPECT_TRUE(BrisaProcess::waitUntil(
            [&] { return countOf(camera.com1Log(), "FIRMWARE UPGRADE ERROR\r\n") == errorsBefore + 2; },
            std::chrono::seconds(20)));
    }
    EXPECT_EQ(flash(2), flashBefore);
    // No MD5 line appears at all, since every damaged stream is refused before any digest.
    EXPECT_EQ(camera.com1Log().find("MD5: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(camera.stateDir() / "flash" / "VirkUpd.exe"));
    EXPECT_EQ(readFile(camera.stateDir() / "flash" / "StrType.mcp"), selectionBefore);
}

// The camera program image lands in the flash folder and is selected for the
// next boot; after Reboot the camera reports the version the image carries.
TEST_F(FirmwareUpdateTest, ProgramImageIsStoredSelectedAndBootedAfterReboot) {
    const auto folder = camera.stateDir() / "flash";
    auto selection = readFile(folder / "StrType.mcp");
    // The first start creates a 48-byte all-zero selection record.
    ASSERT_EQ(selection, std::vector<uint8_t>(48, 0)) << "default record created at first start";
    for (size_t i = 0; i < selection.size(); ++i) {
        // A non-zero pattern lets the test see that the update changes only byte 8. Bytes 8 to 11
        // are cleared first, and afterwards only byte 8 is expected to be 1.
        selection[i] = static_cast<uint8_t>(i * 3 + 1); // the boot loader's other fields
    }
    selection[8] = selection[9] = selection[10] = selection[11] = 0;
    std::ofstream(folder / "StrType.mcp", std::ios::binary)
        .write(reinterpret_cast<const char*>(selection.data()),
               static_cast<std::streamsize>(selection.size()));

    auto wrong = programImage(1234, 8123);
    // Changing byte 1 of the header makes the image invalid, so nothing is stored.
    wrong[1] = 'X';
    sendImage(0, wrong);
    EXPECT_TRUE(camera.waitForLog("Invalid WinCE .exe\r\n"));
    EXPECT_FALSE(std::filesystem::exists(folder / "VirkUpd.exe"));

    const auto image = programImage(1234, 8123);
    sendImage(0, image);
    EXPECT_TRUE(camera.waitForLog("PXA firmware update complete.\r\n"));
    // The stored file must match the sent image byte for byte.
    EXPECT_EQ(readFile(folder / "VirkUpd.exe"), image);
    auto expected = selection;
    expected[8] = 1;
    EXPECT_EQ(readFile(folder / "StrType.mcp"), expected);
    EXPECT_EQ(status(LinkCommand::GetFpgaStatus), 0) << "a program update leaves the FPGA status alone";
    EXPECT_EQ(le32(settings(), kSettingsProgramVersion), 8074u) << "the running program is still the old one";

    reboot();
    // After the reboot, the camera reports 8123, the version written at 0x28 of the stored image.
    EXPECT_EQ(le32(settings(), kSettingsProgramVersion), 8123u);
    const std::string log = camera.com1Log();
    EXPECT_NE(log.find("Boot: starting updated program VirkUpd.exe (1234 bytes, version 8123)\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("nk.bin Version 8123 [Auto Start]"), std::string::npos);
}

} // namespace
} // namespace kestryl::test
