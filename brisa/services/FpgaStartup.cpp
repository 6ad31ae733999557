/*
 * Brings the three FPGAs up at power-on and checks them. runStartSequence drives the program and
 * reset lines, waits on the done and ready inputs through waitForInput, and then writes the memory
 * and CPU FPGA start-up registers. readHardwareOptions and runSelfTest read registers of the
 * configured FPGAs, so they belong after it. readHardwareOptions decodes the option bits and the
 * sensor size into a HardwareOptions, which runSelfTest uses only for its report. Failures go to
 * the debug output and a front-panel beep; the sequence itself never stops on them.
 */
#include "brisa/services/FpgaStartup.h"

#include <cstdio>
#include <string>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/FrontPanel.h"

namespace brisa {

void FpgaStartup::waitForInput(int line) {
    // The sequence goes on after the limit as well; a late FPGA shows up in
    // the self-test.
    const uint32_t start = board_.milliseconds();
    // Polls once per millisecond until the line reads high or kWaitLimitMs (10 s) has passed; the
    // unsigned difference of milliseconds() stays correct across a counter wrap.
    while (!board_.gpioRead(line) && board_.milliseconds() - start < kWaitLimitMs) {
        board_.delayMs(1);
    }
}

void FpgaStartup::runStartSequence() {
    using namespace gpio;
    ICameraBoard& b = board_;
    // All program and reset outputs start low, and the FIFO selects start at the read-command
    // setting (A and B low), before any input is configured.
    b.gpioDrive(kCpuFpgaProgram, false);
    b.gpioDrive(kFifoSelectA, false);
    b.gpioDrive(kFifoSelectB, false);
    b.gpioDrive(kWarningLamp, true);
    for (int line : {kCpuFpgaDone, kFifoPacketRoom, kFifoReplyRoom, kFifoEmpty}) {
        b.gpioMakeInput(line);
    }
    b.gpioDrive(kMemFpgaReset, false);
    b.gpioDrive(kMemFpgaProgram, false);
    for (int line : {kMemFpgaReady, kMemFpgaDone, kDmaRequest2}) {
        b.gpioMakeInput(line);
    }
    b.gpioDrive(kImgFpgaReset, false);
    b.gpioDrive(kImgFpgaProgram, false);
    b.gpioMakeInput(kImgFpgaReady);
    b.gpioMakeInput(kImgFpgaDone);

    const auto pulse = [&](int line) {
        b.gpioDrive(line, false);
        b.delayMs(1);
        b.gpioDrive(line, true);
        b.delayMs(1);
    };
    // The CPU FPGA comes first: a 1 ms low pulse on its program line, then a wait for its done
    // input.
    pulse(kCpuFpgaProgram);
    waitForInput(kCpuFpgaDone);
    b.delayMs(1);
    // The memory and image program lines are both held low, then released one at a time, so each
    // FPGA reports done before the next one starts.
    b.gpioDrive(kMemFpgaProgram, false);
    b.delayMs(1);
    b.gpioDrive(kImgFpgaProgram, false);
    b.delayMs(1);
    b.gpioDrive(kMemFpgaProgram, true);
    b.delayMs(1);
    waitForInput(kMemFpgaDone);
    b.delayMs(1);
    b.gpioDrive(kImgFpgaProgram, true);
    b.delayMs(1);
    waitForInput(kImgFpgaDone);
    b.delayMs(1);
    // Once both are configured, each reset line is pulsed low for 1 ms and both ready inputs are
    // awaited.
    pulse(kMemFpgaReset);
    pulse(kImgFpgaReset);
    waitForInput(kMemFpgaReady);
    b.delayMs(1);
    waitForInput(kImgFpgaReady);
    b.delayMs(1);

    const auto writeMem = [&](uint32_t offset, uint16_t value) {
        b.writeFpga(Fpga::Memory, offset, value);
        b.delayMs(1);
    };
    // Every write is followed by a 1 ms pause. kMemStartup442 goes 0 then 1, and
    // kMemCaptureControl is written before (0xE0) and after (0x20) the four kMemStartup400 writes.
    writeMem(reg::kMemStartup442, 0);
    writeMem(reg::kMemStartup442, 1);
    writeMem(reg::kMemCaptureControl, 0xE0);
    for (uint16_t value : {16, 31, 63, 47}) {
        writeMem(reg::kMemStartup400, value);
    }
    writeMem(reg::kMemCaptureControl, 0x20);
    writeMem(reg::kMemStartup440, 0);

    // Bit 0 of the CPU config-done register is cleared and then set again, each with 1 ms, while
    // the other bits keep the value read here.
    const uint16_t config = b.readFpga(Fpga::Cpu, reg::kCpuConfigDone);
    b.writeFpga(Fpga::Cpu, reg::kCpuConfigDone, static_cast<uint16_t>(config & ~1u));
    b.delayMs(1);
    b.writeFpga(Fpga::Cpu, reg::kCpuConfigDone, static_cast<uint16_t>(config | 1u));
    b.delayMs(1);
}

HardwareOptions FpgaStartup::readHardwareOptions() {
    HardwareOptions options;
    const uint16_t memOptions = board_.readFpga(Fpga::Memory, reg::kMemOptions);
    // Both option flags come from the memory FPGA option register; the wave inserter is probed
    // only when its option bit is set.
    options.microsecondTriggerCounter = (memOptions & reg::kMemOptionTriggerCounter) != 0;
    options.waveInserterOption = (memOptions & reg::kMemOptionWaveInserter) != 0;
    if (options.waveInserterOption) {
        for (uint16_t value : {uint16_t{1}, uint16_t{0x800E}, uint16_t{0}}) {
            board_.writeFpga(Fpga::Memory, reg::kMemWaveControl, value);
            board_.delayMs(1);
        }
        // After the control sequence, the status counts as present only when all bits of 0xAA00
        // are set, and only then is the whole status word kept as optionWord.
        const uint16_t status = board_.readFpga(Fpga::Memory, reg::kMemWaveStatus);
        options.waveInserterPresent = (status & 0xAA00) == 0xAA00;
        if (options.waveInserterPresent) {
            options.optionWord = status;
        }
    }
    // One image FPGA config bit picks the sensor size: set gives 1280x1024, clear gives 512x512.
    const bool large = (board_.readFpga(Fpga::Image, reg::kImgConfig) & reg::kImgConfigLargeSensor) != 0;
    options.sensorWidth = large ? 1280 : 512;
    options.sensorHeight = large ? 1024 : 512;
    return options;
}

bool FpgaStartup::testRegister(int fpga, uint32_t offset, uint16_t pattern, const char* failureText) {
    // The int is cast straight to Fpga, so callers pass the enum's numeric value (1, 2 and 3 in
    // runSelfTest).
    const auto which = static_cast<Fpga>(fpga);
    board_.writeFpga(which, offset, pattern);
    uint16_t value = board_.readFpga(which, offset);
    if (which == Fpga::Image) {
        value &= 0xFF; // the image FPGA has 8-bit registers
    }
    // On a mismatch, failureText is printed as data, not as a format, and false is returned; the
    // caller carries on.
    if (value != pattern) {
        debug_.print("%s", failureText);
        return false;
    }
    return true;
}

bool FpgaStartup::runSelfTest(const HardwareOptions& options) {
    bool passed = true;
    // Using &= rather than returning early runs every pattern on every FPGA, so each failing
    // register prints its own line. The two complementary patterns drive each bit to both levels.
    passed &= testRegister(1, reg::kCpuTest, 0xA5A5, "CPU FPGA RWTEST error 0xa5a5\r\n");
    passed &= testRegister(1, reg::kCpuTest, 0x5A5A, "CPU FPGA RWTEST error 0x5a5a\r\n");
    debug_.print("CPU FPGA Revision: %04X\r\n", board_.readFpga(Fpga::Cpu, reg::kCpuVersion));

    passed &= testRegister(2, reg::kMemTest, 0xA5A5, "MEM FPGA RWTEST error 0xa5a5\r\n");
    passed &= testRegister(2, reg::kMemTest, 0x5A5A, "MEM FPGA RWTEST error 0x5a5a\r\n");
    std::string memLine = "MEM FPGA Revision: ";
    char revision[16];
    std::snprintf(revision, sizeof revision, "%04X", board_.readFpga(Fpga::Memory, reg::kMemVersion));
    memLine += revision;
    // With both options and a present inserter, the line ends ", Options: TrigCnt, WI (Present)";
    // with neither option no Options part is added.
    if (options.microsecondTriggerCounter || options.waveInserterOption) {
        memLine += ", Options:";
        if (options.microsecondTriggerCounter) {
            memLine += " TrigCnt,";
        }
        if (options.waveInserterOption) {
            memLine += " WI";
            if (options.waveInserterPresent) {
                memLine += " (Present)";
            }
        }
    }
    memLine += "\r\n";
    debug_.print("%s", memLine.c_str());

    // The image FPGA patterns are 8-bit to match the masked read-back in testRegister.
    passed &= testRegister(3, reg::kImgTest, 0xA5, "IMG FPGA RWTEST error 0xa5\r\n");
    passed &= testRegister(3, reg::kImgTest, 0x5A, "IMG FPGA RWTEST error 0x5a\r\n");
    debug_.print("IMG FPGA Revision: %02X%02X, Sensor Size: %dx%d\r\n",
                 board_.readFpga(Fpga::Image, reg::kImgRevisionHigh) & 0xFF,
                 board_.readFpga(Fpga::Image, reg::kImgRevisionLow) & 0xFF, options.sensorWidth,
                 options.sensorHeight);

    // Success plays beep pattern 0. Failure plays pattern 1 and then waits a further 1 s before
    // returning.
    if (passed) {
        panel_.beep(0);
    } else {
        panel_.beep(1);
        board_.delayMs(1000);
    }
    return passed;
}

} // namespace brisa
