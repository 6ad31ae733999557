#pragma once
// The serial-flash ports of the three simulated FPGAs (register layout in
// brisa/board/FlashPortRegisters.h), each with its configuration flash
// fpga<N>.flash in the state folder (see SimConfigFlash.h for the fault hook).
// The CPU and memory FPGAs have an SPI bridge; the image FPGA has none, so its
// flash is reached by driving the SPI lines bit by bit.
//
// At power-on each FPGA loads its flash: when the flash holds a bitstream, the
// FPGA's version register shows the version the bitstream carries (see
// brisa/board/FirmwareImageFormat.h); otherwise the board's built-in version.
//
// Threading: every call is safe from any thread (one lock); the FPGA writer
// thread drives the ports while the main thread serves commands.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "brisa/board/ICameraBoard.h"
#include "brisa/board/sim/SimClock.h"
#include "brisa/board/sim/flash/SimConfigFlash.h"

namespace brisa::sim {

class SimFlashPorts {
public:
    SimFlashPorts(const std::filesystem::path& stateDir, SimClock& clock);

    // Port registers: true when `offset` is one of them (value filled in).
    bool readRegister(Fpga fpga, uint32_t offset, uint16_t& value);
    bool writeRegister(Fpga fpga, uint32_t offset, uint16_t value);

    // Version registers loaded at power-on: true when the flash of `fpga`
    // decides the register at `offset` (value filled in).
    bool versionRegister(Fpga fpga, uint32_t offset, uint16_t& value) const;

    // Byte-level access for the board's spiFlashSelect/spiFlashExchange.
    void select(Fpga fpga, bool active);
    uint8_t exchange(Fpga fpga, uint8_t out);

private:
    struct Port {
        std::unique_ptr<SimConfigFlash> flash;
        bool hasBridge = false;
        uint16_t bridgeStatusWritten = 0;
        uint16_t bridgeData = 0xFF;
        uint16_t control = 0; // as last written (chip select high = idle)
        bool selected = false;
        int bitIndex = 0;
        uint8_t outByte = 0xFF;
        uint8_t inByte = 0;
        bool dataIn = true;
        std::optional<uint16_t> loadedVersion;
    };

    Port& port(Fpga fpga) { return ports_[static_cast<size_t>(fpga) - 1]; }
    void writeControl(Port& port, uint16_t value);
    void startByte(Port& port);

    SimClock& clock_;
    mutable std::mutex mutex_;
    std::array<Port, 3> ports_;
};

} // namespace brisa::sim
