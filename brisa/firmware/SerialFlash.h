#pragma once
// Serial-flash commands over an FPGA's flash port: write enable, chip and
// sector erase, page program, read, and the wait for the busy bit.
//
// Threading: FPGA writer thread only.

#include <cstdint>
#include <functional>
#include <span>

#include "brisa/firmware/ConfigFlashPort.h"

namespace brisa::firmware {

class SerialFlash {
public:
    // The status is read at most this many times after an erase or program.
    static constexpr uint32_t kMaxStatusReads = 10000000;
    // The tick runs now and then during long operations (progress lamps).
    SerialFlash(ConfigFlashPort& port, std::function<void()> tick) : port_(port), tick_(std::move(tick)) {}

    // Each returns false when the chip stayed busy for kMaxStatusReads reads.
    bool chipErase();
    bool sectorErase(uint32_t address);
    bool pageProgram(uint32_t address, std::span<const uint8_t> page);
    void read(uint32_t address, std::span<uint8_t> out);

private:
    void writeEnable();
    void sendAddress(uint32_t address);
    bool waitReady();

    ConfigFlashPort& port_;
    std::function<void()> tick_;
};

} // namespace brisa::firmware
