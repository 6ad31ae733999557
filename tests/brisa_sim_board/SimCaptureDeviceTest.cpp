#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/sim/capture/SimCaptureDevice.h"
#include "brisa/board/sim/sensor/SimScene.h"

using namespace brisa;
using namespace brisa::sim;

namespace {

// A clock the test moves by hand, so that capture timing is exact.
class HandClock : public ISimClock {
public:
    uint64_t nowUs() override { return now; }
    uint64_t now = 0;
};

constexpr uint32_t kWidth = 32, kHeight = 32;
constexpr uint32_t kFrame = kWidth * kHeight + 384;

class SimCaptureDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("brisa_sim_board_capture_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        config_.stateDir = dir_;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<SimCaptureDevice> makeDevice() {
        SimCaptureDevice::Options options;
        options.videoMemoryBytes = 64ull << 20;
        return std::make_unique<SimCaptureDevice>(config_, clock_, options);
    }

    // 10,000 frames per second (period 1000 lines of 100 ns), a 32 x 32 window, a ring of `frames`.
    void program(SimCaptureDevice& d, uint32_t frames, uint32_t skip = 0, uint32_t post = 8) {
        d.writeRegister(Fpga::Image, 0x012, 1000 & 0xFF);
        d.writeRegister(Fpga::Image, 0x014, 1000 >> 8);
        d.writeRegister(Fpga::Image, 0x01A, 0);
        d.writeRegister(Fpga::Image, 0x01E, kHeight - 1);
        d.writeRegister(Fpga::Image, 0x022, 0);
        d.writeRegister(Fpga::Memory, reg::kMemPixelsLow, kWidth * kHeight / 16);
        d.writeRegister(Fpga::Memory, reg::kMemRingStart0, 0);
        d.writeRegister(Fpga::Memory, reg::kMemRingEnd0, uint16_t(frames * kFrame / 8));
        d.writeRegister(Fpga::Memory, reg::kMemRingEnd0 + 2, uint16_t((frames * kFrame / 8) >> 16));
        d.writeRegister(Fpga::Memory, reg::kMemPostCountLow, uint16_t(post));
        control_ = uint16_t(skip << capture_bits::kSkipShift | capture_bits::kTriggerEnable);
        d.writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_);
    }
    void run(SimCaptureDevice& d) {
        d.writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_ | capture_bits::kRun);
    }
    void softTrigger(SimCaptureDevice& d) {
        d.writeRegister(Fpga::Memory, reg::kMemCaptureControl,
                        control_ | capture_bits::kRun | capture_bits::kSoftTrigger);
    }
    static uint32_t counter(SimCaptureDevice& d) {
        const uint32_t low = d.readRegister(Fpga::Memory, reg::kMemFrameCounterLow);
        return low | uint32_t(d.readRegister(Fpga::Memory, reg::kMemFrameCounterHigh)) << 16;
    }
    static bool busy(SimCaptureDevice& d) {
        return (d.readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureBusyMask) != 0;
    }
    static uint32_t frameNumberAt(SimCaptureDevice& d, uint64_t address) {
        std::vector<uint8_t> frame(kFrame);
        d.readVideoMemory(address, frame);
        uint32_t number = 0;
        EXPECT_TRUE(decodeFrameCode(frame.data() + 384, frame.size() - 384, number)) << "address " << address;
        return number;
    }

    std::filesystem::path dir_;
    SimBoardConfig config_;
    HandClock clock_;
    uint16_t control_ = 0;
};

} // namespace

TEST_F(SimCaptureDeviceTest, RecordsInRealTimeWrapsTheRingAndStopsAfterThePostTriggerFrames) {
    auto d = makeDevice();
    program(*d, 10, 0, 8);
    run(*d);
    clock_.now = 1550; // 15 frames of 100 us: the ring of 10 has wrapped once
    EXPECT_EQ(counter(*d), 15u);
    EXPECT_TRUE(busy(*d));
    softTrigger(*d); // the trigger falls into frame 15
    EXPECT_NE(d->readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerSeen, 0);
    const uint32_t triggerAddress8 = d->readRegister(Fpga::Memory, reg::kMemTriggerAddrLow);
    EXPECT_EQ(uint64_t(triggerAddress8) * 8, 5ull * kFrame) << "frame 15 lands in ring slot 5";
    clock_.now = 2250; // 22 frames: one short of 15 + 8
    EXPECT_TRUE(busy(*d));
    clock_.now = 2300;
    EXPECT_FALSE(busy(*d));
    EXPECT_NE(d->readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureFifoEmpty, 0);
    clock_.now = 9000; // the counter stops with the capture
    EXPECT_EQ(counter(*d), 23u);

    // The ring holds frames 13..22; every slot tells its frame number, consecutive from the trigger.
    const uint32_t trigger = frameNumberAt(*d, 5ull * kFrame);
    for (int k = -2; k < 8; ++k) {
        const uint64_t slot = uint64_t((5 + k + 10) % 10);
        EXPECT_EQ(frameNumberAt(*d, slot * kFrame), trigger + uint32_t(k)) << "frame " << k;
    }
    // Time stamps advance by one frame period.
    std::vector<uint8_t> a(384), b(384);
    d->readVideoMemory(5ull * kFrame, a);
    d->readVideoMemory(6ull * kFrame, b);
    const uint32_t ta = uint32_t(a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24);
    const uint32_t tb = uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
    EXPECT_EQ(tb - ta, 100u);
}

TEST_F(SimCaptureDeviceTest, SkipCountStoresEveryOtherSensorFrame) {
    auto d = makeDevice();
    program(*d, 4, 1, 3);
    run(*d);
    softTrigger(*d);
    clock_.now = 10'000;
    EXPECT_FALSE(busy(*d));
    const uint32_t first = frameNumberAt(*d, 0);
    EXPECT_EQ(frameNumberAt(*d, kFrame), first + 2);
    EXPECT_EQ(frameNumberAt(*d, 2ull * kFrame), first + 4);
}

TEST_F(SimCaptureDeviceTest, NewestFrameIsReadableWhileArmed) {
    auto d = makeDevice();
    program(*d, 10);
    run(*d);
    clock_.now = 1250; // 12 frames written; slot 1 holds the 12th
    const uint32_t newest = frameNumberAt(*d, 1ull * kFrame);
    const uint32_t previous = frameNumberAt(*d, 0);
    EXPECT_EQ(newest, previous + 1);
}

TEST_F(SimCaptureDeviceTest, GatedModeFollowsTheTriggerInput) {
    auto d = makeDevice();
    program(*d, 10, 0, 9);
    control_ |= capture_bits::kGated;
    d->writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_);
    run(*d);
    clock_.now = 300;
    d->setTriggerInput(true);
    uint16_t status = d->readRegister(Fpga::Memory, reg::kMemCaptureStatus);
    EXPECT_NE(status & reg::kCaptureTriggerLevel, 0);
    EXPECT_NE(status & reg::kCaptureTriggerSeen, 0);
    clock_.now = 500;
    d->setTriggerInput(false); // the gate closes before the recording is complete
    status = d->readRegister(Fpga::Memory, reg::kMemCaptureStatus);
    EXPECT_EQ(status & reg::kCaptureTriggerLevel, 0);
    EXPECT_EQ(status & reg::kCaptureTriggerSeen, 0);
    EXPECT_TRUE(busy(*d));
    clock_.now = 600;
    d->setTriggerInput(true);
    clock_.now = 600 + 9 * 100 + 100;
    EXPECT_FALSE(busy(*d));
}

TEST_F(SimCaptureDeviceTest, EdgeSelectionAndMaskOfTheTriggerInput) {
    auto d = makeDevice();
    program(*d, 10);
    control_ |= capture_bits::kFallingEdge;
    d->writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_);
    run(*d);
    d->setTriggerInput(true); // rising edge: ignored when the falling edge is selected
    EXPECT_EQ(d->readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerSeen, 0);
    d->setTriggerInput(false);
    EXPECT_NE(d->readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerSeen, 0);
}

TEST_F(SimCaptureDeviceTest, EdgesOfTheInputFileCountOnlyFromTheStartOfARun) {
    const auto triggerSeen = [](SimCaptureDevice& d) {
        return (d.readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerSeen) != 0;
    };
    // The line is driven through its file, as from outside the process. During a run the
    // capture status is read after each change, as the main loop does while armed; without a
    // run nobody reads it. Each change waits out the file time stamp's granularity and the
    // device's 2 ms look-up interval.
    std::unique_ptr<SimCaptureDevice> d;
    const auto drive = [&](bool high, bool running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream(dir_ / "trigger_input", std::ios::trunc) << (high ? "1" : "0");
        clock_.now += 5000;
        if (running)
            d->readRegister(Fpga::Memory, reg::kMemCaptureStatus);
    };
    struct Case {
        const char* name;
        uint16_t selection;
        bool levelSeenBefore; // the level the device saw during the first run
    };
    for (const Case c :
         {Case{"falling edge", capture_bits::kFallingEdge, true}, Case{"rising edge", 0, false}}) {
        SCOPED_TRACE(c.name);
        d = makeDevice();
        program(*d, 10, 0, 4);
        control_ |= c.selection;
        d->writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_);
        drive(c.levelSeenBefore, false);
        run(*d);
        EXPECT_FALSE(triggerSeen(*d));
        EXPECT_EQ((d->readRegister(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerLevel) != 0,
                  c.levelSeenBefore);
        d->writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_); // stop: back to READY
        // While no run is going the line makes the edge the next run would wait for.
        drive(!c.levelSeenBefore, false);
        run(*d);
        clock_.now += 5000;
        EXPECT_FALSE(triggerSeen(*d)) << "an edge before the run must not trigger it";
        EXPECT_TRUE(busy(*d));
        // A full pulse during the run makes the selected edge.
        drive(c.levelSeenBefore, true);
        drive(!c.levelSeenBefore, true);
        EXPECT_TRUE(triggerSeen(*d));
    }

    // Gated recording: a gate already open when the run starts records at once.
    d = makeDevice();
    program(*d, 10, 0, 4);
    control_ |= capture_bits::kGated;
    d->writeRegister(Fpga::Memory, reg::kMemCaptureControl, control_);
    drive(true, false);
    run(*d);
    EXPECT_TRUE(triggerSeen(*d));
    clock_.now += 10 * 100;
    EXPECT_FALSE(busy(*d));
}

TEST_F(SimCaptureDeviceTest, RecordingSurvivesARestartAndAShortMemoryFileIsExtended) {
    uint32_t trigger = 0;
    {
        auto d = makeDevice();
        program(*d, 10, 0, 4);
        run(*d);
        clock_.now = 720;
        softTrigger(*d);
        clock_.now = 5000;
        EXPECT_FALSE(busy(*d));
        trigger = frameNumberAt(*d, 7ull * kFrame);
    }
    {
        auto d = makeDevice(); // a restarted camera over the same state folder
        EXPECT_EQ(frameNumberAt(*d, 7ull * kFrame), trigger);
        EXPECT_EQ(frameNumberAt(*d, 8ull * kFrame), trigger + 1);
    }
    // A truncated memory file comes back at full size; what it still holds is kept.
    std::filesystem::resize_file(dir_ / "vidmem.bin", 100);
    auto d = makeDevice();
    EXPECT_EQ(d->error(), "");
    EXPECT_EQ(std::filesystem::file_size(dir_ / "vidmem.bin"), 64ull << 20);
    std::vector<uint8_t> untouched(kFrame);
    d->readVideoMemory(7ull * kFrame, untouched);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0), std::ptrdiff_t(untouched.size()))
        << "memory never written reads as zeros, without pixels invented for it";
}

TEST_F(SimCaptureDeviceTest, WaveInserterSamplesInTheFrameHeader) {
    auto d = makeDevice();
    program(*d, 4, 0, 3);
    d->writeRegister(Fpga::Memory, 0x60A, 10);                  // samples per frame
    d->writeRegister(Fpga::Memory, reg::kMemWaveControl, 3);    // two channels
    d->writeRegister(Fpga::Memory, reg::kMemWaveControl, 1038); // range 20
    EXPECT_EQ(d->readRegister(Fpga::Memory, reg::kMemWaveStatus) & 0xAA00, 0xAA00);
    run(*d);
    softTrigger(*d);
    clock_.now = 2000;
    std::vector<uint8_t> header(384);
    d->readVideoMemory(0, header);
    EXPECT_EQ(header[96], 2);
    EXPECT_EQ(header[97], 20);
    EXPECT_EQ(header[104], 10);
    const int sample0 = header[16] << 4 | header[17] >> 4;
    EXPECT_GT(sample0, 0);
    EXPECT_LE(sample0, 4095);
}
