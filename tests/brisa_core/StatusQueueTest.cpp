// Status queue and camera control: the host sees every state change in order,
// the last state stays readable, and after a silence the current state.

#include <gtest/gtest.h>

#include <vector>

#include "brisa/StatusQueue.h"
#include "tests/brisa_core/InProcessCamera.h"

namespace brisa::test {
namespace {

using kestryl::link::LinkCommand;

// Pops exactly polls times without stopping at a repeat, so the tail shows what pop returns once
// the queue is drained.
std::vector<int> drain(StatusQueue& queue, int polls) {
    std::vector<int> seen;
    for (int i = 0; i < polls; ++i) {
        seen.push_back(queue.pop());
    }
    return seen;
}

TEST(StatusQueue, PopsStatesInOrderAndKeepsTheLast) {
    struct Case {
        std::vector<int> pushes;
        std::vector<int> expected;
    };
    // Each expected sequence starts with the 0 a new queue holds. The pushed states follow in
    // order and the last one repeats: {2} pops 0, 2, 2. Alternating values such as 1, 0, 1, 0 are
    // all kept.
    const std::vector<Case> cases = {
        {{}, {0, 0}},
        {{2}, {0, 2, 2}},
        {{2, 3, 4}, {0, 2, 3, 4, 4}},
        {{1, 0, 1, 0}, {0, 1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        StatusQueue queue;
        for (int state : c.pushes) {
            queue.push(state);
        }
        EXPECT_EQ(drain(queue, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(StatusQueue, ALastStateAlreadyReadIsNotReportedAgain) {
    StatusQueue queue;
    // A queue holding only its initial state keeps returning it.
    EXPECT_EQ(queue.pop(), 0);
    EXPECT_EQ(queue.pop(), 0);
    queue.push(2); // ARM, read once
    EXPECT_EQ(queue.pop(), 2);
    queue.push(3); // REC and RECD between two polls
    queue.push(4);
    // Only the newer states come back, with the last one repeated. The 2 already read is not
    // returned again.
    EXPECT_EQ(drain(queue, 3), (std::vector<int>{3, 4, 4}));
}

TEST(StatusQueue, OverflowDropsTheOldestAndKeepsTheNewest) {
    StatusQueue queue; // holds the initial 0
    for (int state = 1; state <= 20; ++state) {
        queue.push(state);
    }
    // 21 states went in, the initial 0 plus 20 pushes. The expected list below keeps 5 to 20, 16
    // states, so the 0 and states 1 to 4 were dropped.
    EXPECT_EQ(queue.count(), StatusQueue::kCapacity);
    std::vector<int> expected;
    for (int state = 5; state <= 20; ++state) {
        expected.push_back(state);
    }
    // Once the queue is drained, the newest state repeats.
    expected.push_back(20);
    EXPECT_EQ(drain(queue, static_cast<int>(expected.size())), expected);
}

class CameraControlTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InProcessCamera camera{folder.path()};

    // Word 2 of the GetStatus reply carries the state. -100 is returned when there is no reply, so
    // a missing reply also fails the comparison.
    int getStatus0() {
        const auto reply = camera.command(LinkCommand::GetStatus, {.p1 = 0});
        EXPECT_TRUE(reply.has_value());
        return reply ? InProcessCamera::word(*reply, 2) : -100;
    }
};

TEST_F(CameraControlTest, TwoChangesBetweenPollsAreSeenInOrder) {
    EXPECT_EQ(getStatus0(), kReady);
    CameraControl& control = camera.program().control();
    control.changeState(kArm);
    EXPECT_TRUE(camera.board().gpioLevel(94));
    EXPECT_EQ(getStatus0(), kArm);
    control.changeState(kRec);
    EXPECT_FALSE(camera.board().gpioLevel(94));
    EXPECT_TRUE(camera.board().gpioLevel(93));
    control.changeState(kRecd);
    // REC and RECD both happened between polls, so two polls show them in order and a third
    // repeats RECD.
    EXPECT_EQ(getStatus0(), kRec);
    EXPECT_EQ(getStatus0(), kRecd);
    EXPECT_EQ(getStatus0(), kRecd);
}

TEST_F(CameraControlTest, AfterSilenceTheCurrentStateIsReportedAndNothingStaleFollows) {
    EXPECT_EQ(getStatus0(), kReady);
    camera.program().control().changeState(kView);
    // After 2.5 s without host polls, changes are no longer queued. The next poll reports only the
    // current RECD, not the skipped ARM.
    camera.idle(2500); // the host activity watch stops queueing
    EXPECT_FALSE(camera.program().control().queueActive());
    camera.program().control().changeState(kArm);
    camera.program().control().changeState(kRecd);
    EXPECT_EQ(getStatus0(), kRecd);
    EXPECT_EQ(getStatus0(), kRecd);
    camera.program().control().changeState(kReady);
    // After that poll, a new change is reported at the next poll.
    EXPECT_EQ(getStatus0(), kReady);
}

TEST_F(CameraControlTest, SyncOutputFollowsArmInSyncOutputModeFour) {
    CameraControl& control = camera.program().control();
    // Mode 4 is the mode after start-up. In mode 4, bit 0x2 of CPU register 0x04 is set in ARM and
    // cleared in REC. In mode 1, ARM leaves the bit clear.
    ASSERT_EQ(control.syncOutputMode(), 4);
    control.changeState(kArm);
    EXPECT_NE(camera.board().readFpga(Fpga::Cpu, 0x04) & 0x2, 0);
    control.changeState(kRec);
    EXPECT_EQ(camera.board().readFpga(Fpga::Cpu, 0x04) & 0x2, 0);
    control.setSyncOutputMode(1);
    control.changeState(kArm);
    EXPECT_EQ(camera.board().readFpga(Fpga::Cpu, 0x04) & 0x2, 0);
}

} // namespace
} // namespace brisa::test
