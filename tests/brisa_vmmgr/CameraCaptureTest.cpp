// Capture through a real brisa process: segments, arming, triggering, frames by DMA checked
// against the frame-number code the simulated sensor burns into every frame.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {

constexpr int kReady = 0, kRecd = 4;
constexpr uint32_t kFullFrame = 512 * 512 + 384;

kestryl::link::SegmentControlRecord recordOf(const LinkTestClient::Reply& reply) {
    return kestryl::link::SegmentControlRecord::fromBytes(
        std::span<const uint8_t, 136>(reply.bytes.data() + 20, 136));
}

} // namespace

class CameraCaptureTest : public CameraFixture {};

TEST_F(CameraCaptureTest, RecordingHoldsTheRingInOrderWithTheTriggerWhereItWasSet) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 63, 127), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetTriggerValB, {0, 30}).status(), 0);
    const int seg = cmd(LinkCommand::CreateSegment, {100}).status();
    ASSERT_EQ(seg, 1);
    EXPECT_EQ(cmd(LinkCommand::GetFrameSize, {seg}).status(), 64 * 128 + 384);

    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 0);
    EXPECT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 6) << "arming twice is refused";
    EXPECT_EQ(cmd(LinkCommand::SetFps, {seg, 500}).status(), 6) << "settings are refused in ARM";
    // While armed the newest frame can be watched; let the ring fill and wrap first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto live = frame(seg, 0);
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    ASSERT_TRUE(waitForState(seg, kRecd));

    const auto range = cmd(LinkCommand::GetFrameRange, {seg});
    ASSERT_EQ(range.status(), 0);
    EXPECT_EQ(range.result(1), -30);
    EXPECT_EQ(range.result(2), 69);

    // Every frame of the ring, oldest to newest, carries the next frame number.
    const auto trigger = frame(seg, 0);
    const uint32_t triggerNumber = frameNumber(trigger);
    EXPECT_GT(triggerNumber, frameNumber(live)) << "the trigger came after the frame watched while armed";
    for (int k = -30; k <= 69; ++k) {
        const auto f = frame(seg, k);
        ASSERT_EQ(f.size(), size_t(64 * 128 + 384));
        EXPECT_EQ(frameNumber(f), triggerNumber + uint32_t(k)) << "frame " << k;
        if (k > -30)
            continue;
        // One frame period (1 ms) between neighbours in the header time stamps.
        const auto next = frame(seg, k + 1);
        EXPECT_EQ(headerWord(next, 0) - headerWord(f, 0), 1000u);
    }

    // The same frames in one batch (command 68), each padded to whole packets.
    const auto batch = cmd(LinkCommand::ReadFrames, {seg, -30, 10});
    ASSERT_EQ(batch.status(), 1006);
    const size_t padded = (64 * 128 + 384 + 511) / 512 * 512;
    const auto bytes = client_->readData(10 * padded);
    ASSERT_EQ(bytes.size(), 10 * padded);
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> one(bytes.begin() + std::ptrdiff_t(i * padded),
                                 bytes.begin() + std::ptrdiff_t(i * padded + 64 * 128 + 384));
        EXPECT_EQ(frameNumber(one), triggerNumber - 30 + uint32_t(i));
    }
    EXPECT_EQ(cmd(LinkCommand::ReadFrames, {0, 0, 1}).status(), -1)
        << "the view segment cannot be read in batches";

    const auto time = cmd(LinkCommand::GetTriggerTime, {seg});
    EXPECT_EQ(time.status(), 0);
    EXPECT_GE(time.result(5), 0);
    EXPECT_LT(time.result(5), 60'000'000);
    EXPECT_EQ(uint32_t(time.result(4)) & 0xFFFF, uint32_t(time.result(5)) / 1'000'000)
        << "seconds from the counter";
    EXPECT_EQ(cmd(LinkCommand::GetFrameRange, {7}).status(), -1);
}

TEST_F(CameraCaptureTest, SlowRatesStoreEveryNthSensorFrame) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 31, 31), 0);
    struct Case {
        int32_t asked, stored, skip;
    };
    for (const Case c : {Case{260, 250, 1}, Case{19, 20, 24}}) {
        ASSERT_EQ(cmd(LinkCommand::SetFps, {0, c.asked}).status(), 0);
        EXPECT_EQ(cmd(LinkCommand::GetFps, {0}).status(), c.stored);
    }
    // A recording at 250 stored frames per second: the sensor runs at 500, every second frame kept.
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 260}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetTriggerValP, {0, 150}).status(), 0); // clamped to 100
    const int seg = cmd(LinkCommand::CreateSegment, {8}).status();
    ASSERT_GT(seg, 0);
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 0);
    EXPECT_EQ((readRegister(2, 0x100) >> 8) & 0x1F, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    ASSERT_TRUE(waitForState(seg, kRecd));
    const auto range = cmd(LinkCommand::GetFrameRange, {seg});
    EXPECT_EQ(range.result(1), -8) << "100 percent: the whole ring lies before the trigger";
    EXPECT_EQ(range.result(2), -1);
    const auto a = frame(seg, range.result(1)), b = frame(seg, range.result(1) + 1);
    EXPECT_EQ(frameNumber(b) - frameNumber(a), 2u);
    EXPECT_EQ(headerWord(b, 0) - headerWord(a, 0), 4000u);
}

TEST_F(CameraCaptureTest, SegmentsSurviveARestartAndABadDescriptorFileGivesAFreshTable) {
    startCamera();
    // Slot 0 holds four full frames at 0; 9000 full frames from there would straddle the 2 GiB bank boundary.
    const int seg = cmd(LinkCommand::CreateSegment, {9000}).status();
    ASSERT_EQ(seg, 1);
    const auto r1 = recordOf(longCmdNoBlock(LinkCommand::GetSegmentControlRecord, seg, 136));
    const uint64_t cursor = 4ull * kFullFrame, boundary = 2ull << 30;
    EXPECT_EQ(r1.startAddress, cursor + (boundary - cursor) % kFullFrame);
    EXPECT_EQ((boundary - r1.startAddress) % kFullFrame, 0u);
    EXPECT_EQ(r1.frameCapacity, 9000);
    EXPECT_EQ(cmd(LinkCommand::CreateSegment, {100000}).status(), -9) << "more than the memory left";
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {10}).status(), 2);

    // A short recording in segment 2, then a restart: the table and the recording come back.
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {2}).status(), 0);
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    ASSERT_TRUE(waitForState(2, kRecd));
    const uint32_t recorded = frameNumber(frame(2, 0));
    restartCamera();
    EXPECT_EQ(recordOf(longCmdNoBlock(LinkCommand::GetSegmentControlRecord, 1, 136)), r1);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {2}).status(), kRecd);
    EXPECT_EQ(frameNumber(frame(2, 0)), recorded);
    const auto settings = longCmdNoBlock(LinkCommand::GetCurrentSettings, 216);
    EXPECT_EQ(kestryl::link::readLeI32(std::span<const uint8_t>(settings.bytes), 20 + 208), 3)
        << "segments counted";

    // A descriptor file with a wrong magic: a fresh segment control, and the file is whole again.
    client_.reset();
    camera_->stop();
    const auto file = camera_->stateDir() / "flash" / "SegRecrd.bin";
    {
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.write("BAD!", 4);
    }
    ASSERT_TRUE(camera_->start());
    connect();
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::VmCreateSegmentsFromStore: magic number is incorrect\r\n"));
    EXPECT_EQ(cmd(LinkCommand::GetFps, {1}).status(), -1) << "segment 1 is gone";
    std::ifstream in(file, std::ios::binary);
    uint8_t magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), 4);
    EXPECT_EQ(uint32_t(kestryl::link::readLeI32(std::span<const uint8_t>(magic), 0)), 0xD00DF00Du);
}

TEST_F(CameraCaptureTest, ViewReferenceFrameAndReturnToReady) {
    startCamera();
    // Live view: every request captures a fresh frame.
    ASSERT_EQ(cmd(LinkCommand::EnterViewState, {0}).status(), 0);
    const uint32_t first = frameNumber(frame(0, 1));
    const uint32_t second = frameNumber(frame(0, 1));
    EXPECT_GT(second, first);

    // Test data: pattern word 0xAA5506 selects pixel path 6 with test values 0x55 and 0xAA.
    ASSERT_EQ(cmd(LinkCommand::GenerateTestData, {1, 0xAA5506}).status(), 0);
    const auto pattern = frame(0, 1);
    ASSERT_EQ(pattern.size(), size_t(kFullFrame));
    EXPECT_EQ(pattern[384 + 512 * 10 + 100], 0x55);
    EXPECT_EQ(pattern[384 + 512 * 10 + 101], 0xAA);
    EXPECT_EQ(frameNumber(pattern) > second, true) << "the frame code stays readable";
    ASSERT_EQ(cmd(LinkCommand::GenerateTestData, {0, 0}).status(), 0);
    EXPECT_EQ(cmd(LinkCommand::GetDigShift, {0}).status(), 0x10000002);
    const auto normal = frame(0, 1);
    EXPECT_NE(normal[384 + 512 * 10 + 100], 0x55);

    // The reference frame is the full sensor; away from the scene's objects it is the black pattern.
    ASSERT_EQ(cmd(LinkCommand::CaptureReferenceFrame).status(), 0);
    const auto reply = cmd(LinkCommand::GetImage, {0, 0, 0, 0});
    ASSERT_EQ(reply.status(), 1001);
    ASSERT_EQ(reply.result(2), int32_t(kFullFrame));
    const auto reference = client_->readData(kFullFrame);
    ASSERT_EQ(reference.size(), size_t(kFullFrame));
    int matching = 0, checked = 0;
    for (int y = 300; y < 500; y += 7) {
        for (int x = 300; x < 500; x += 11) {
            const int black = brisa::sim::sceneBlackLevel(x, y) >> 2;
            matching += std::abs(int(reference[384 + size_t(y) * 512 + size_t(x)]) - black) <= 1 ? 1 : 0;
            ++checked;
        }
    }
    EXPECT_GE(matching, checked * 95 / 100) << "background of the reference frame is the fixed black pattern";

    // ReturnToReady from ARM forces the capture to its end but keeps the segment without a recording.
    const int seg = cmd(LinkCommand::CreateSegment, {20}).status();
    ASSERT_GT(seg, 0);
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::ReturnToReady, {seg}).status(), 0);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {seg}).status(), kReady);

    // Trigger outside ARM: no reply, only the log line.
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::CamTrigger not armed\r\n"));
    EXPECT_EQ(setAoi(0, 0, 0, 99, 99), -2);
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::CamSetAoi: INVALID T:0 B:99 L:0 R:99 W:100 H:100 B:10000\r\n"));
    EXPECT_EQ(recordOf(longCmdNoBlock(LinkCommand::GetSegmentControlRecord, seg, 136)).holdsRecording, 0);
}

TEST_F(CameraCaptureTest, TriggerInputEndsOrGatesTheRecording) {
    startCamera();
    const auto input = camera_->stateDir() / "trigger_input";
    const auto drive = [&](bool high) { std::ofstream(input, std::ios::trunc) << (high ? "1" : "0"); };
    drive(false);
    ASSERT_GT(setAoi(0, 0, 0, 31, 31), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 100}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetTriggerArmMode, {16}).status(), 0); // rising edge
    const int seg = cmd(LinkCommand::CreateSegment, {20}).status();
    ASSERT_GT(seg, 0);
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 0);
    drive(true);
    ASSERT_TRUE(waitForState(seg, kRecd)) << "a rising edge on the input triggers like the command";
    EXPECT_EQ(cmd(LinkCommand::GetFrameRange, {seg}).result(2), 9);

    // Gated recording: records while the input is high, waits again when it drops too early.
    drive(false);
    ASSERT_EQ(cmd(LinkCommand::SetTriggerArmMode, {64}).status(), 0);
    const int gated = cmd(LinkCommand::CreateSegment, {150}).status(); // 149 frames: 1.5 s at 100 fps
    ASSERT_GT(gated, 0);
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {gated}).status(), 0);
    drive(true);
    ASSERT_TRUE(waitForState(gated, 3, std::chrono::seconds(5)));
    drive(false);
    ASSERT_TRUE(waitForState(gated, 2, std::chrono::seconds(5))) << "the gate closed: back to ARM";
    drive(true);
    ASSERT_TRUE(waitForState(gated, kRecd));
    EXPECT_EQ(cmd(LinkCommand::GetFrameRange, {gated}).result(2), 148);
}

TEST_F(CameraCaptureTest, RearmModeMovesToTheNextSegmentAutomatically) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 31, 31), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetTriggerArmMode, {1}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetDefaultSegSize, {12}).status(), 0); // default segment stays 1
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), 1);
    ASSERT_EQ(cmd(LinkCommand::EnterArmState, {1}).status(), 0);
    ASSERT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
    // Segment 1 now holds a recording and a default size is set: a new segment of 12 frames is
    // created and armed, and segment 1 keeps its recording.
    ASSERT_TRUE(BrisaProcess::waitUntil([&] { return cmd(LinkCommand::GetActiveSegment).status() == 2; },
                                        std::chrono::seconds(20)));
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {2}).status(), 2);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {1}).status(), kRecd);
    const auto r2 = kestryl::link::SegmentControlRecord::fromBytes(std::span<const uint8_t, 136>(
        longCmdNoBlock(LinkCommand::GetSegmentControlRecord, 2, 136).bytes.data() + 20, 136));
    EXPECT_EQ(r2.frameCapacity, 12);
    EXPECT_EQ(cmd(LinkCommand::SetFps, {2, 500}).status(), 6) << "armed again";
}

// Hardware test 4 records into the view segment at the start of video memory and sends its first
// frame; test 3 sends any byte range of video memory from a byte address. The view segment's
// ring of four frames lies one frame size after another from address 0.
TEST_F(CameraCaptureTest, HardwareTestsReadVideoMemoryFromByteAddresses) {
    startCamera();
    auto reply = cmd(LinkCommand::TestHardware, {4});
    ASSERT_EQ(reply.status(), 1001);
    ASSERT_EQ(reply.result(2), int32_t(kFullFrame));
    const uint32_t sent = frameNumber(client_->readData(kFullFrame));
    ASSERT_TRUE(waitForState(0, kRecd));

    std::vector<uint32_t> ring;
    for (uint32_t k = 0; k < 4; ++k) {
        reply = cmd(LinkCommand::TestHardware, {3, 0, int32_t(k * kFullFrame), int32_t(kFullFrame)});
        ASSERT_EQ(reply.status(), 1001) << "frame " << k;
        ASSERT_EQ(reply.result(2), int32_t(kFullFrame)) << "frame " << k;
        ring.push_back(frameNumber(client_->readData(kFullFrame)));
    }
    EXPECT_EQ(ring[0], sent) << "test 4 sent the frame at address 0";
    std::sort(ring.begin(), ring.end());
    for (size_t k = 1; k < ring.size(); ++k)
        EXPECT_EQ(ring[k], ring[0] + k) << "the ring holds four consecutive frames";
}
