#pragma once
// Memory and image FPGA register files with no capture behaviour: registers
// read back what was written, the capture is always idle and complete, video
// memory reads as zeros. The board's default until the capture simulation is
// plugged in; also used where a test needs only the register files.
//
// Threading: main thread only.

#include <array>

#include "brisa/board/sim/ISimCaptureDevice.h"

namespace brisa::sim {

class PlainCaptureDevice : public ISimCaptureDevice {
public:
    explicit PlainCaptureDevice(const SimBoardConfig& config);

    uint16_t readRegister(Fpga fpga, uint32_t offset) override;
    void writeRegister(Fpga fpga, uint32_t offset, uint16_t value) override;
    int32_t readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) override;

private:
    uint16_t* slot(Fpga fpga, uint32_t offset);

    std::array<uint16_t, 2048 / 2> memory_{};
    std::array<uint16_t, 128 / 2> image_{};
};

} // namespace brisa::sim
