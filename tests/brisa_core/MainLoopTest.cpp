// Main loop supervision: a capture that never completes ends in the hang
// procedure and a watchdog restart; a USB reset by the host re-initialises the
// FIFO interface, at most once per 4 s.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brisa/board/sim/PlainCaptureDevice.h"
#include "tests/brisa_core/InProcessCamera.h"

namespace brisa::test {
namespace {

// Returns the whole COM1 log written to the state folder. A missing file gives an empty string.
std::string readCom1(const std::filesystem::path& folder) {
    std::ifstream in(folder / "com1.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches are also counted.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Register files whose capture never finishes once it is running.
class StuckCapture : public sim::PlainCaptureDevice {
public:
    using PlainCaptureDevice::PlainCaptureDevice;
    // Only memory FPGA register 0x102 is overridden, and its value is chosen by busy. Every other
    // register falls through to the plain device.
    uint16_t readRegister(Fpga fpga, uint32_t offset) override {
        if (fpga == Fpga::Memory && offset == 0x102) {
            return busy ? 0x0001 : 0x0100;
        }
        return PlainCaptureDevice::readRegister(fpga, offset);
    }
    bool busy = false;
};

TEST(MainLoop, CaptureThatNeverCompletesEndsInTheHangDumpAndARestart) {
    TemporaryFolder folder;
    sim::SimBoardConfig config;
    config.stateDir = folder.path();
    auto device = std::make_unique<StuckCapture>(config);
    StuckCapture& capture = *device;
    InProcessCamera camera(folder.path(), std::move(device));

    // The capture is made busy before REC is entered, so the main loop never sees it finish.
    capture.busy = true;
    camera.program().control().changeState(kRec);
    // The 4000 ms and 2000 ms spans bracket the time-out: the watchdog has not expired at 4 s and
    // has expired by 6 s.
    camera.idle(4000);
    EXPECT_FALSE(camera.board().watchdogExpired()) << "the time-out is at least 5 s";
    camera.idle(2000);
    EXPECT_TRUE(camera.board().watchdogExpired());
    EXPECT_FALSE(camera.program().runOnePass()) << "a hung camera serves no more";

    const std::string log = readCom1(folder.path());
    EXPECT_NE(log.find("MainMessageLoop: Capture incomplete after 5 second time out\r\n"), std::string::npos);
    EXPECT_NE(log.find("CAPSTAT         0001 CaptureHang\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DMASTAT "), std::string::npos);
    EXPECT_NE(log.find("ARBSTAT "), std::string::npos);
    EXPECT_NE(log.find("CMRSTAT "), std::string::npos);
    EXPECT_NE(log.find("DMAADDR 000000000000\r\n"), std::string::npos);
    EXPECT_NE(log.find("Restarting Camera Firmware...\r\n"), std::string::npos);
}

TEST(MainLoop, UsbResetByTheHostReinitialisesTheFifoAtMostEveryFourSeconds) {
    TemporaryFolder folder;
    InProcessCamera camera(folder.path());
    const std::string message = "Soft reset detected: initializing USB interface\r\n";
    // The reset line is held high. The message is expected once within the first second and once
    // more by 4.5 s. Once the line is low, 5 s more bring no further message, so a held line
    // re-triggers at most once per 4 s.
    camera.board().setUsbResetLine(true);
    camera.idle(1000);
    EXPECT_EQ(occurrences(readCom1(folder.path()), message), 1u);
    camera.idle(3500);
    EXPECT_EQ(occurrences(readCom1(folder.path()), message), 2u);
    camera.board().setUsbResetLine(false);
    camera.idle(5000);
    EXPECT_EQ(occurrences(readCom1(folder.path()), message), 2u);
    // The FIFO interface is enabled again and commands are served.
    EXPECT_NE(camera.board().readFpga(Fpga::Cpu, 0x04) & 0x4, 0);
    EXPECT_TRUE(camera.command(kestryl::link::LinkCommand::Connect).has_value());
}

} // namespace
} // namespace brisa::test
