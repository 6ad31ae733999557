// The camera program as a real process on the simulated link: command/reply
// behaviour a host relies on, robustness against arbitrary packets and hosts
// that leave, and the watchdog restart.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/link/LinkStatus.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"

namespace kestryl::test {
namespace {

using link::LinkCommand;
using simlink::SimStatus;

constexpr int kShortWaitMs = 1500;

class CameraProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera.start()) << camera.com1Log();
        ASSERT_EQ(client.open(camera.socketPath()), SimStatus::Ok);
    }

    int32_t status(LinkCommand command, const link::ShortParams& params = {}) {
        const auto reply = client.command(command, params);
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(reply.word(0), 1);
        EXPECT_EQ(reply.word(1), link::toId(command));
        return reply.status();
    }

    // Reads whatever data stream a reply announced, so the link stays in step.
    void drainDataStream(const LinkTestClient::Reply& reply) {
        if (link::announcesDataStream(reply.status()) && reply.result(2) > 0) {
            const auto data = client.readData(static_cast<size_t>(reply.result(2)));
            EXPECT_EQ(data.size(), static_cast<size_t>(reply.result(2)));
        }
    }

    BrisaProcess camera;
    LinkTestClient client;
};

TEST_F(CameraProcessTest, TriggerInReadyIsNotAnsweredAndLogged) {
    ASSERT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    ASSERT_EQ(client.send(LinkCommand::Trigger), SimStatus::Ok);
    EXPECT_EQ(client.readReply(kShortWaitMs).link, SimStatus::Timeout);
    EXPECT_TRUE(camera.waitForLog("CVmMgr::CamTrigger not armed\r\n"));
    // The next command gets its own reply, not a late one for Trigger.
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    EXPECT_EQ(status(LinkCommand::GetActiveSegment), 0);
}

TEST_F(CameraProcessTest, OverlayAndMaintenanceCommandsAreUnknown) {
    EXPECT_EQ(status(LinkCommand::ShowVideoOverlay, {.p1 = 1}), -99);
    EXPECT_EQ(status(LinkCommand::MaintainCamera), -99);
    EXPECT_EQ(status(LinkCommand::Connect), 0);
}

TEST_F(CameraProcessTest, ArmTriggerRecordIsSeenInOrderThroughTheStatusQueue) {
    ASSERT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    ASSERT_EQ(status(LinkCommand::EnterArmState, {.p1 = 0}), 0);
    ASSERT_EQ(client.send(LinkCommand::Trigger), SimStatus::Ok);
    std::vector<int32_t> seen;
    ASSERT_TRUE(BrisaProcess::waitUntil(
        [&] {
            const int32_t state = status(LinkCommand::GetStatus, {.p1 = 0});
            if (seen.empty() || seen.back() != state) {
                seen.push_back(state);
            }
            return state == 4 || state < 0;
        },
        std::chrono::seconds(30)));
    // ARM may already have been read; REC must come before RECD, nothing after.
    const std::vector<int32_t> withArm = {2, 3, 4};
    const std::vector<int32_t> withoutArm = {3, 4};
    EXPECT_TRUE(seen == withArm || seen == withoutArm) << ::testing::PrintToString(seen);
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 4) << "the last state stays readable";
}

TEST_F(CameraProcessTest, AfterSilenceTheFirstPollReportsTheCurrentState) {
    ASSERT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    ASSERT_EQ(status(LinkCommand::EnterViewState, {.p1 = 0}), 0);
    ASSERT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the queue goes inactive
    ASSERT_EQ(status(LinkCommand::ReturnToReady, {.p1 = 0}), 0);
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0);
    EXPECT_EQ(status(LinkCommand::GetStatus, {.p1 = 0}), 0) << "nothing stale from before the silence";
}

TEST_F(CameraProcessTest, ArbitraryPacketsGetAReplyOrNoneAndTheCameraStillAnswers) {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    // Commands that end the session on purpose (reboot, firmware image, raw
    // register and GPIO writes) are left to the in-process fuzzer.
    const std::vector<int32_t> excluded = {58, 59, 69};
    for (int i = 0; i < 300; ++i) {
        link::PacketBytes packet{};
        for (auto& b : packet) {
            b = static_cast<uint8_t>(byte(random));
        }
        int32_t id = static_cast<int32_t>(random());
        if (i % 2 == 0) {
            id = static_cast<int32_t>(random() % 92); // mostly real command ids
        }
        if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) {
            id = 5;
        }
        for (size_t k = 0; k < 4; ++k) {
            packet[4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * k));
        }
        ASSERT_EQ(client.send(packet), SimStatus::Ok);
        const auto reply = client.readReply(id == 16 ? kShortWaitMs : LinkTestClient::kTimeoutMs);
        if (id == 16) {
            continue; // Trigger: a reply is not required
        }
        ASSERT_TRUE(reply.ok()) << "no reply to packet " << i << " command " << id;
        EXPECT_EQ(reply.word(0), 1);
        EXPECT_EQ(reply.word(1), id);
        drainDataStream(reply);
        if (reply.status() == 2) { // left armed: go back so commands are not refused
            status(LinkCommand::ReturnToReady, {.p1 = 0});
        }
    }
    const auto reply = client.command(LinkCommand::GetStatus, {.p1 = 0});
    ASSERT_TRUE(reply.ok());
    EXPECT_GE(reply.status(), 0);
    EXPECT_LE(reply.status(), 4);
}

TEST_F(CameraProcessTest, AHostThatLeavesMidStreamLeavesTheCameraServingTheNext) {
    // Leave in the middle of a data stream (the view segment's frame 0 by DMA, or
    // the reference frame by the processor).
    auto reply = client.command(LinkCommand::GetImage, {.p1 = 0, .p2 = 0});
    ASSERT_TRUE(reply.ok());
    client.close();

    LinkTestClient second;
    ASSERT_EQ(second.open(camera.socketPath()), SimStatus::Ok);
    // Leave with a command unanswered.
    ASSERT_EQ(second.send(LinkCommand::GetStatus, {.p1 = 0}), SimStatus::Ok);
    second.close();

    LinkTestClient third;
    ASSERT_EQ(third.open(camera.socketPath()), SimStatus::Ok);
    const auto answer = third.command(LinkCommand::GetExSyncMode);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.word(1), 18);
    EXPECT_EQ(answer.status(), 0);
}

TEST_F(CameraProcessTest, WatchdogRestartIsADepartureThenAnArrival) {
    const pid_t pid = camera.pid();
    ASSERT_EQ(status(LinkCommand::Reboot), 0);
    // Departure: the host's connection ends and the socket goes away.
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return client.client().checkAlive() == SimStatus::DeviceGone; },
                                        std::chrono::seconds(10)));
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return !std::filesystem::exists(camera.socketPath()); },
                                        std::chrono::seconds(10)));
    // Arrival: the same process slot serves again after its start-up.
    ASSERT_TRUE(BrisaProcess::waitUntil([&] { return std::filesystem::exists(camera.socketPath()); },
                                        std::chrono::seconds(60)));
    EXPECT_EQ(camera.pid(), pid);
    EXPECT_FALSE(camera.exited());
    LinkTestClient again;
    ASSERT_EQ(again.open(camera.socketPath()), SimStatus::Ok);
    const auto reply = again.command(LinkCommand::GetStatus, {.p1 = 0});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.status(), 0);
    EXPECT_NE(camera.com1Log().find("Restarting Camera Firmware...\r\n"), std::string::npos);
}

TEST_F(CameraProcessTest, TemperatureFileDrivesTheMonitorAndTheLamps) {
    camera.setTemperature(58);
    ASSERT_EQ(status(LinkCommand::SetTempThresh, {.p1 = 38, .p2 = 58, .p3 = 35, .p4 = 57}), 0);
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return camera.lamp(116) == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(camera.lamp(95), 0);
    camera.setTemperature(59);
    ASSERT_EQ(status(LinkCommand::SetTempThresh, {.p1 = 38, .p2 = 58, .p3 = 35, .p4 = 57}), 0);
    EXPECT_TRUE(BrisaProcess::waitUntil([&] { return camera.lamp(95) == 1; }, std::chrono::seconds(10)));
    const auto reply = client.command(LinkCommand::GetTemp);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.result(1), 59);
}

} // namespace
} // namespace kestryl::test
