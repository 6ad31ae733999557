#pragma once
// The camera board as the camera program sees it: register windows, GPIO lines,
// counters, the USB FIFO side channel, processor DMA, buses and the watchdog.
// The main loop, the services and the command handlers reach the hardware only
// through this interface; brisa/board/sim/ implements it for a simulated board.
//
// Threading: every operation is called from the main thread, except the GPIO,
// delay and counter operations, which the FPGA writer thread also uses (lamps,
// beeper), and readFpga/writeFpga of the serial-flash port registers
// (brisa/board/FlashPortRegisters.h), which only that thread drives.
// Implementations make those safe to call concurrently.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace brisa {

enum class Fpga : int { Cpu = 1, Memory = 2, Image = 3 };

// Calendar time as the camera clock keeps it (eight 16-bit values on the wire).
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;
};

class ICameraBoard {
public:
    virtual ~ICameraBoard() = default;

    // Maps the DMA, OS timer and GPIO windows and the three FPGA windows.
    // 0 on success, negative when a window could not be mapped.
    virtual int32_t mapRegisterWindows() = 0;

    // 16-bit FPGA registers at byte offsets inside each FPGA window.
    virtual uint16_t readFpga(Fpga fpga, uint32_t offset) = 0;
    virtual void writeFpga(Fpga fpga, uint32_t offset, uint16_t value) = 0;

    // GPIO lines 0..127. Driving a line makes it an output.
    virtual void gpioDrive(int line, bool high) = 0;
    virtual void gpioMakeInput(int line) = 0;
    virtual bool gpioRead(int line) = 0;

    // Free-running counters and busy waits.
    virtual uint32_t milliseconds() = 0;
    virtual uint32_t microseconds() = 0;
    virtual void delayMs(uint32_t ms) = 0;
    virtual void delayUs(uint32_t us) = 0;

    // Lets the main loop sleep while the host is silent instead of spinning on
    // the FIFO-empty line: returns true as soon as a command packet waits in
    // the USB FIFO, false after timeoutMs without one.
    virtual bool waitForHostData(uint32_t timeoutMs) = 0;

    // Processor DMA channels 1 and 2, each moving `bytes` from the memory
    // FPGA's read-out data port to the USB FIFO.
    virtual void dmaSetup(int channel, uint32_t bytes) = 0;
    virtual void dmaStart(int channel) = 0;
    virtual bool dmaStopped(int channel) = 0;

    // The memory FPGA's processor read port into video memory (byte address,
    // whole 64-byte blocks). 0 or negative status.
    virtual int32_t readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) = 0;

    // I2C: device is the 8-bit bus address (write form, e.g. 0xA2, 0x9E).
    // A write of no bytes is an acknowledge poll. 0 or negative status.
    virtual int32_t i2cWrite(uint8_t device, std::span<const uint8_t> bytes) = 0;
    virtual int32_t i2cRead(uint8_t device, std::span<uint8_t> bytes) = 0;

    // 1-wire master of the CPU FPGA. reset() returns 1 when a presence pulse
    // was seen, 0 when none, negative on a bus time-out.
    virtual int32_t oneWireReset() = 0;
    virtual void oneWireWriteByte(uint8_t value) = 0;
    virtual uint8_t oneWireReadByte() = 0;

    // DAC serial frame (bytes most significant first, chip select held).
    virtual void dacWrite(std::span<const uint8_t> frame) = 0;

    // Serial configuration flash behind an FPGA: chip select and byte exchange.
    virtual void spiFlashSelect(Fpga fpga, bool active) = 0;
    virtual uint8_t spiFlashExchange(Fpga fpga, uint8_t out) = 0;

    // Folder holding the camera's flash file system ("\YaffsPart1\").
    virtual std::filesystem::path flashFolder() = 0;

    // System clock. setSystemTime returns 0, or -1 when the time is rejected.
    virtual SystemTime systemTime() = 0;
    virtual int32_t setSystemTime(const SystemTime& time) = 0;

    // Serial port COM1 (debug output), one message at a time.
    virtual void serialWrite(const std::string& text) = 0;

    // Starts a watchdog that is never refreshed: the platform restarts the
    // camera program waitMs after this call.
    virtual void startWatchdog(uint32_t waitMs) = 0;
    // True once the watchdog has fired in a board that cannot restart the
    // process itself (in-process simulation); the main loop then returns.
    virtual bool watchdogExpired() = 0;
};

} // namespace brisa
