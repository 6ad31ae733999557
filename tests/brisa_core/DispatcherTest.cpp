// Dispatcher over the in-process camera: unknown and unused ids, the gate while
// an FPGA image is written, the reply built in the request copy, and the
// hardware test, clock and sync mode commands.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/brisa_core/InProcessCamera.h"

namespace brisa::test {
namespace {

using kestryl::link::LinkCommand;

// Each test gets its own temporary folder. The in-process camera writes its files there, including
// com1.log and the temperature file the tests use.
class DispatcherTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InProcessCamera camera{folder.path()};

    // Builds a request as little-endian 32-bit words: word 0 is 6, word 1 is the command id, and
    // the parameters start at word 3, so word 2 stays zero. For example, put(1, 27) sets bytes 4-7
    // to 27, 0, 0, 0.
    sim::Packet rawCommand(int32_t id, std::initializer_list<int32_t> params = {}) {
        sim::Packet packet{};
        const auto put = [&](size_t index, int32_t value) {
            for (size_t i = 0; i < 4; ++i) {
                packet[index * 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
            }
        };
        put(0, 6);
        put(1, id);
        size_t index = 3;
        for (int32_t value : params) {
            put(index++, value);
        }
        return packet;
    }

    std::optional<sim::Packet> send(const sim::Packet& packet) {
        // Clearing the recorded replies first means the last reply, if any, belongs to this
        // packet. A command that gets no answer yields nullopt.
        camera.link().replies().clear();
        camera.serve(packet);
        if (camera.link().replies().empty()) {
            return std::nullopt;
        }
        return camera.link().replies().back();
    }

    int32_t status(LinkCommand command, const kestryl::link::ShortParams& params = {}) {
        const auto reply = camera.command(command, params);
        EXPECT_TRUE(reply.has_value()) << "no reply to " << static_cast<int>(command);
        // Word 2 of the reply is the status. -1000 marks a missing reply so that it never equals
        // an expected status.
        return reply ? InProcessCamera::word(*reply, 2) : -1000;
    }

    std::string com1() const {
        std::ifstream in(folder.path() / "com1.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DispatcherTest, UnknownAndUnusedIdsAnswerMinus99WithAValidReply) {
    for (int32_t id : {0, 27, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 53, 54, 60, 63, 88, 1000, -5}) {
        // Every listed id must still produce a reply with word 0 set to 1 and the id echoed in
        // word 1.
        const auto reply = send(rawCommand(id));
        ASSERT_TRUE(reply.has_value()) << id;
        EXPECT_EQ(InProcessCamera::word(*reply, 0), 1) << id;
        EXPECT_EQ(InProcessCamera::word(*reply, 1), id);
        EXPECT_EQ(InProcessCamera::word(*reply, 2), -99) << id;
    }
}

TEST_F(DispatcherTest, ReplyKeepsUnsetRequestWordsAndOnlyTheFirst256Bytes) {
    // Id 1 is Connect, and parameters 0, 0, 1234, 5678 fill words 3-6.
    sim::Packet packet = rawCommand(1, {0, 0, 1234, 5678});
    packet[300] = 0xAB; // beyond the 256 bytes the camera keeps
    const auto reply = send(packet);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(InProcessCamera::word(*reply, 2), 0);
    EXPECT_EQ(InProcessCamera::word(*reply, 3), 0);    // r1 set by Connect
    // Words that Connect leaves alone keep their request values, because the reply is built in the
    // request copy.
    EXPECT_EQ(InProcessCamera::word(*reply, 5), 1234); // p3 echoed
    EXPECT_EQ(InProcessCamera::word(*reply, 6), 5678);
    // Byte 300 lies past the 256 bytes kept, so the reply has 0 there instead of 0xAB.
    EXPECT_EQ((*reply)[300], 0);
}

TEST_F(DispatcherTest, WhileAnFpgaImageIsWrittenOnlyStatusCommandsAreServed) {
    // While update status 2 + 0x10 is set, Connect and GetExSyncMode are refused with 6.
    // GetFpgaStatus returns the status word itself, and GetStatus and GetTemp are still answered.
    camera.program().updateStatus().setWord(2 + 0x10);
    EXPECT_EQ(status(LinkCommand::Connect), 6);
    EXPECT_EQ(status(LinkCommand::GetExSyncMode), 6);
    EXPECT_EQ(status(LinkCommand::GetFpgaStatus), 0x12);
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), kReady);
    const auto temp = camera.command(LinkCommand::GetTemp);
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(InProcessCamera::word(*temp, 2), 0);
    EXPECT_EQ(InProcessCamera::word(*temp, 3), 23);
    EXPECT_FALSE(camera.command(LinkCommand::Trigger).has_value());
    // Idling gives the camera time to light the warning lamp (GPIO 116).
    camera.idle(100);
    EXPECT_TRUE(camera.board().gpioLevel(116)) << "warning lamp lit while busy";

    // Setting the update status to 2 + 0x20 lifts the gate, so Connect answers 0 again.
    camera.program().updateStatus().setWord(2 + 0x20);
    EXPECT_EQ(status(LinkCommand::Connect), 0);
    EXPECT_EQ(status(LinkCommand::GetFpgaStatus), 0x22);
}

TEST_F(DispatcherTest, SyncModesAreClampedAndRefusedInArm) {
    struct Case {
        LinkCommand set;
        LinkCommand get;
        int32_t value;
        int32_t stored;
    };
    // SetExSyncMode stores 3 and maps 7 and -1 to 0. SetSyncOut stores 1 and 4 and maps 2 to 0.
    for (const Case& c : {Case{LinkCommand::SetExSyncMode, LinkCommand::GetExSyncMode, 3, 3},
                          Case{LinkCommand::SetExSyncMode, LinkCommand::GetExSyncMode, 7, 0},
                          Case{LinkCommand::SetExSyncMode, LinkCommand::GetExSyncMode, -1, 0},
                          Case{LinkCommand::SetSyncOut, LinkCommand::GetSyncOut, 1, 1},
                          Case{LinkCommand::SetSyncOut, LinkCommand::GetSyncOut, 4, 4},
                          Case{LinkCommand::SetSyncOut, LinkCommand::GetSyncOut, 2, 0}}) {
        EXPECT_EQ(status(c.set, {.p1 = c.value}), 0);
        EXPECT_EQ(status(c.get), c.stored) << c.value;
    }
    EXPECT_EQ(status(LinkCommand::SetExSyncMode, {.p1 = 1}), 0);
    EXPECT_FALSE(camera.board().gpioLevel(109)) << "external sync indication low in mode 1";

    // In ARM, SetSyncOut and a change away from mode 1 are refused with 6. Once the mode is 3, it
    // may be changed to 0.
    camera.program().control().changeState(kArm);
    EXPECT_EQ(status(LinkCommand::SetSyncOut, {.p1 = 1}), 6);
    EXPECT_EQ(status(LinkCommand::SetExSyncMode, {.p1 = 3}), 6); // current mode is 1
    camera.program().control().setExternalSyncMode(3);
    EXPECT_EQ(status(LinkCommand::SetExSyncMode, {.p1 = 0}), 0); // mode 3 may be left in ARM
}

TEST_F(DispatcherTest, HardwareTestsReachRegistersGpioAndMessageLevel) {
    // Test 1 writes, test 2 reads: p2 bits 1-3 FPGA, bits 4-15 offset, bits 16-31 value.
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 1, .p2 = static_cast<int32_t>(0xBEEF0002u)}), 0);
    auto reply = camera.command(LinkCommand::TestHardware, {.p1 = 2, .p2 = 0x0002});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(InProcessCamera::word(*reply, 4), 0xBEEF);
    // An unknown selector addresses the CPU FPGA at offset 0 whatever the offset bits say.
    reply = camera.command(LinkCommand::TestHardware, {.p1 = 2, .p2 = 0x1230});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(InProcessCamera::word(*reply, 4), 0xBEEF);
    // 0x6084 is memory FPGA register 0x608.
    camera.board().writeFpga(Fpga::Memory, 0x608, 0x1357);
    reply = camera.command(LinkCommand::TestHardware, {.p1 = 2, .p2 = 0x6084});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(InProcessCamera::word(*reply, 4), camera.board().readFpga(Fpga::Memory, 0x608));

    // Test 5 with 0x1203 sets the message level, and test 13 reads it back as 3.
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 5, .p2 = 0x1203}), 0);
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 13}), 3);
    EXPECT_EQ(camera.program().debug().messageLevel(), 3);

    // Test 8 sets GPIO p2 to level p3. GPIO 200 is refused with -1 and logs an assertion failure
    // on com1.
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 8, .p2 = 60, .p3 = 1}), 0);
    EXPECT_TRUE(camera.board().gpioLevel(60));
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 8, .p2 = 200, .p3 = 1}), -1);
    EXPECT_NE(com1().find("ASSERTION FAILURE: gpio("), std::string::npos);

    std::ofstream(folder.path() / "temperature") << "30\n";
    // Test 9 returns the temperature file's value times 256, so 30 gives 7680.
    EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = 9}), 30 * 256);
    for (int32_t test : {10, 14}) {
        EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = test}), 0) << test;
    }
    for (int32_t test : {0, 11, 12, 15, -1}) {
        EXPECT_EQ(status(LinkCommand::TestHardware, {.p1 = test}), -1) << test;
    }
}

TEST_F(DispatcherTest, ClockIsSetAndReadBackAndInvalidDatesAreRejected) {
    // Words: (month << 16 | year), (day << 16 | dayOfWeek), (minute << 16 | hour), (ms << 16 | second).
    EXPECT_EQ(
        status(LinkCommand::SetClock,
               {.p1 = (7 << 16) | 2031, .p2 = (14 << 16) | 1, .p3 = (45 << 16) | 13, .p4 = (250 << 16) | 30}),
        0);
    const auto reply = camera.command(LinkCommand::GetClockTime);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(InProcessCamera::word(*reply, 3), (7 << 16) | 2031);
    EXPECT_EQ(InProcessCamera::word(*reply, 4) >> 16, 14);
    EXPECT_EQ(InProcessCamera::word(*reply, 4) & 0xFFFF, 1) << "14 July 2031 is a Monday";
    EXPECT_EQ(InProcessCamera::word(*reply, 5), (45 << 16) | 13);

    // Each date is rejected: month 13, 30 February 2031, 29 February 2030 (not a leap year), and
    // hour 24.
    for (const auto& bad : {kestryl::link::ShortParams{.p1 = (13 << 16) | 2031, .p2 = 1 << 16},
                            kestryl::link::ShortParams{.p1 = (2 << 16) | 2031, .p2 = 30 << 16},
                            kestryl::link::ShortParams{.p1 = (2 << 16) | 2030, .p2 = 29 << 16},
                            kestryl::link::ShortParams{.p1 = (1 << 16) | 2031, .p2 = 1 << 16, .p3 = 24}}) {
        EXPECT_EQ(status(LinkCommand::SetClock, bad), -1);
    }
}

TEST_F(DispatcherTest, RebootRepliesThenTheWatchdogRestarts) {
    // Reboot answers 0 first. The watchdog expires only after idling, and the restart message then
    // appears on com1.
    EXPECT_EQ(status(LinkCommand::Reboot), 0);
    EXPECT_FALSE(camera.board().watchdogExpired());
    camera.idle(200);
    EXPECT_TRUE(camera.board().watchdogExpired());
    EXPECT_NE(com1().find("Restarting Camera Firmware...\r\n"), std::string::npos);
}

} // namespace
} // namespace brisa::test
