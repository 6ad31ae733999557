/*
 * Holds the memory and image FPGA register files as arrays of 16-bit words indexed by byte offset
 * divided by two. The constructor seeds identity, status and configuration words, slot maps an
 * offset to its array cell, and reads and writes both go through it. Offsets beyond either array
 * read as 0 and writes to them are dropped. Video memory reads fill the caller's buffer with
 * zeros.
 */
#include "brisa/board/sim/PlainCaptureDevice.h"

#include <algorithm>

#include "brisa/board/BoardWiring.h"

namespace brisa::sim {

PlainCaptureDevice::PlainCaptureDevice(const SimBoardConfig& config) {
    memory_[reg::kMemVersion / 2] = 0x0301;
    memory_[reg::kMemCaptureStatus / 2] = reg::kCaptureFifoEmpty;
    image_[reg::kImgRevisionLow / 2] = 0x02;
    image_[reg::kImgRevisionHigh / 2] = 0x01;
    // The sensor width picks the configuration word: a width above 512 sets the large-sensor flag,
    // and anything else leaves it 0.
    image_[reg::kImgConfig / 2] = config.sensorWidth > 512 ? reg::kImgConfigLargeSensor : 0;
    image_[reg::kImgLineLengthLow / 2] = 0xF8;
}

uint16_t* PlainCaptureDevice::slot(Fpga fpga, uint32_t offset) {
    // Offsets address bytes but each cell is a 16-bit word, so offsets 6 and 7 both land in cell
    // 3.
    const uint32_t index = offset / 2;
    if (fpga == Fpga::Memory && index < memory_.size()) {
        return &memory_[index];
    }
    if (fpga == Fpga::Image && index < image_.size()) {
        return &image_[index];
    }
    return nullptr;
}

uint16_t PlainCaptureDevice::readRegister(Fpga fpga, uint32_t offset) {
    const uint16_t* value = slot(fpga, offset);
    return value ? *value : 0;
}

void PlainCaptureDevice::writeRegister(Fpga fpga, uint32_t offset, uint16_t value) {
    // Capture status, versions and the sensor configuration are read-only.
    if ((fpga == Fpga::Memory && (offset == reg::kMemCaptureStatus || offset == reg::kMemVersion)) ||
        (fpga == Fpga::Image &&
         (offset == reg::kImgConfig || offset == reg::kImgRevisionLow || offset == reg::kImgRevisionHigh))) {
        return;
    }
    if (uint16_t* target = slot(fpga, offset)) {
        *target = value;
    }
}

int32_t PlainCaptureDevice::readVideoMemory(uint64_t /*byteAddress*/, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    // Returns 0 whatever the address or length.
    return 0;
}

} // namespace brisa::sim
