// The external arm input through a real brisa process: the file `arm_input` in the state folder
// drives bit 2 of the CPU FPGA status register, and in external sync mode 3 the main loop arms
// the segment that automatic selection picks whenever the camera is not armed.

#include <filesystem>
#include <fstream>

#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {

constexpr int kArm = 2, kRecd = 4;
constexpr int kNoSegment = -1; // GetStatus of a segment that does not exist
constexpr uint32_t kCpuStatus = 0x06;
constexpr int32_t kExternalArmBit = 1 << 2;

// Long enough for many main-loop passes and several looks at the input file.
constexpr auto kSettle = std::chrono::milliseconds(300);

} // namespace

class ExternalArmTest : public CameraFixture {
protected:
    void drive(bool active) {
        std::ofstream(camera_->stateDir() / "arm_input", std::ios::trunc) << (active ? "1" : "0");
    }
    bool statusBitBecomes(bool set) {
        return BrisaProcess::waitUntil(
            [&] { return ((readRegister(1, kCpuStatus) & kExternalArmBit) != 0) == set; },
            std::chrono::seconds(10));
    }
    kestryl::link::SegmentControlRecord record(int seg) {
        return kestryl::link::SegmentControlRecord::fromBytes(std::span<const uint8_t, 136>(
            longCmdNoBlock(LinkCommand::GetSegmentControlRecord, seg, 136).bytes.data() + 20, 136));
    }
};

TEST_F(ExternalArmTest, StatusBitFollowsTheInputFile) {
    startCamera();
    EXPECT_EQ(readRegister(1, kCpuStatus) & kExternalArmBit, 0) << "no file: inactive";
    drive(true);
    EXPECT_TRUE(statusBitBecomes(true));
    drive(false);
    EXPECT_TRUE(statusBitBecomes(false));
    drive(true);
    ASSERT_TRUE(statusBitBecomes(true));
    std::filesystem::remove(camera_->stateDir() / "arm_input");
    EXPECT_TRUE(statusBitBecomes(false)) << "a removed file lets the input fall back to inactive";
    { std::ofstream(camera_->stateDir() / "arm_input", std::ios::trunc) << "yes"; }
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(readRegister(1, kCpuStatus) & kExternalArmBit, 0) << "only \"1\" is active";
}

TEST_F(ExternalArmTest, InputArmsTheSelectedSegmentOnlyInExternalSyncMode3) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 31, 31), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);

    // Another sync mode ignores the input.
    drive(true);
    ASSERT_TRUE(statusBitBecomes(true));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(cmd(LinkCommand::GetActiveSegment).status(), 0) << "sync mode 0: no arming";
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {1}).status(), kNoSegment) << "and no segment was created";

    // Mode 3 with the input inactive waits.
    drive(false);
    ASSERT_TRUE(statusBitBecomes(false));
    ASSERT_EQ(cmd(LinkCommand::SetExSyncMode, {3}).status(), 0);
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(cmd(LinkCommand::GetActiveSegment).status(), 0);

    // The input arms: default segment 1 does not exist yet, so selection creates it with the
    // smallest automatic size (8 frames) and the camera arms it.
    drive(true);
    ASSERT_TRUE(waitForState(1, kArm));
    EXPECT_EQ(cmd(LinkCommand::GetActiveSegment).status(), 1);
    EXPECT_EQ(record(1).frameCapacity, 8);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {2}).status(), kNoSegment)
        << "armed once, not a new segment per pass";

    // A trigger records as usual; with the input inactive the camera stays in RECD.
    drive(false);
    ASSERT_TRUE(statusBitBecomes(false));
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    ASSERT_TRUE(waitForState(1, kRecd));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {1}).status(), kRecd);
    EXPECT_EQ(record(1).holdsRecording, 1);

    // Active again in RECD: segment 1 holds a recording and no default size is set, so it is
    // armed again for the next capture.
    drive(true);
    ASSERT_TRUE(waitForState(1, kArm));
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {2}).status(), kNoSegment);

    // Leaving external sync mode while armed is allowed; the camera then stays where it is.
    ASSERT_EQ(cmd(LinkCommand::SetExSyncMode, {0}).status(), 0);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {1}).status(), kArm);
}
