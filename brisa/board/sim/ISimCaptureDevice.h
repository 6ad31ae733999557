#pragma once
// Plug-in point of the simulated board for the capture hardware: the memory
// FPGA and image FPGA register blocks and the video memory behind them.
// SimBoard owns exactly one device, handed to it at construction, and forwards
// every memory/image FPGA register access and every video memory read to it.
// The CPU FPGA (USB FIFO, 1-wire, sync output) stays inside SimBoard.
//
// Threading: called from the camera program's main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "brisa/board/ICameraBoard.h"

namespace brisa::sim {

// What the board knows when it creates the capture device.
struct SimBoardConfig {
    std::filesystem::path stateDir; // the camera's persistent state folder
    int sensorWidth = 512;          // 512 or 1280
    int sensorHeight = 512;         // 512 or 1024
    uint64_t serialNumber = 0;      // 1-wire serial number (48 bits), 0 for none
    bool virtualTime = false;       // delays advance a simulated clock (in-process use)
};

// Time source shared by the board and the capture device.
class ISimClock {
public:
    virtual ~ISimClock() = default;
    virtual uint64_t nowUs() = 0; // microseconds since the board started
};

class ISimCaptureDevice {
public:
    virtual ~ISimCaptureDevice() = default;

    // fpga is Fpga::Memory or Fpga::Image.
    virtual uint16_t readRegister(Fpga fpga, uint32_t offset) = 0;
    virtual void writeRegister(Fpga fpga, uint32_t offset, uint16_t value) = 0;

    // Video memory content at a byte address: 0, or -1 when some of it could not be read
    // (those bytes, and addresses beyond the memory, read 0).
    virtual int32_t readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) = 0;
};

// Creates the capture device of the simulated board. Defined by the capture
// simulation module; the clock outlives the device.
std::unique_ptr<ISimCaptureDevice> createSimCaptureDevice(const SimBoardConfig& config, ISimClock& clock);

} // namespace brisa::sim
