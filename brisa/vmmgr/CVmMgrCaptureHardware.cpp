// Memory FPGA capture sequences: ring, post-trigger count, control word, trigger pulse, waits, faults.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>

#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

namespace {

// Capture control bits this program drives (see docs/sim-scene.md for the board's view).
constexpr uint16_t kCtlGated = 0x0003;
constexpr uint16_t kCtlTriggerEnable = 1u << 2;
constexpr uint16_t kCtlTriggerMask = 1u << 3;
constexpr uint16_t kCtlFallingEdge = 1u << 5;
constexpr uint16_t kCtlRun = 1u << 6;
constexpr uint16_t kCtlSoftTrigger = 1u << 7;
// Bits 8 and up carry the frame skip count. captureControlBase masks it to 5 bits, so it spans
// bits 8 to 12.
constexpr unsigned kCtlSkipShift = 8;

} // namespace

void CVmMgr::writeMem(uint32_t offset, uint16_t value) {
    board().writeFpga(Fpga::Memory, offset, value);
}

uint16_t CVmMgr::readMem(uint32_t offset) {
    return board().readFpga(Fpga::Memory, offset);
}

void CVmMgr::writeImg(uint32_t offset, uint16_t value) {
    board().writeFpga(Fpga::Image, offset, value);
}

uint16_t CVmMgr::readImg(uint32_t offset) {
    return board().readFpga(Fpga::Image, offset);
}

// Converts a byte address to 8-byte units spread over three 16-bit registers at offsets +0, +2 and
// +4. The top word is always 0, so only the low 32 bits of the unit count reach the FPGA. Example:
// byte 0x100000 gives units 0x20000, written as 0x0000, 0x0002, 0.
void CVmMgr::writeMem48(uint32_t firstOffset, uint64_t byteAddress) {
    const uint64_t units = byteAddress / 8;
    writeMem(firstOffset, uint16_t(units));
    writeMem(firstOffset + 2, uint16_t(units >> 16));
    writeMem(firstOffset + 4, 0);
}

// Splits the count into its low and high 16-bit halves; readPostCount joins them back the same
// way.
void CVmMgr::loadPostCount(uint32_t post) {
    writeMem(reg::kMemPostCountLow, uint16_t(post));
    writeMem(reg::kMemPostCountHigh, uint16_t(post >> 16));
}

uint32_t CVmMgr::readPostCount() {
    return uint32_t(readMem(reg::kMemPostCountLow)) | uint32_t(readMem(reg::kMemPostCountHigh)) << 16;
}

// All three values are byte addresses; writeMem48 converts each one to 8-byte units.
void CVmMgr::loadRing(uint64_t ringBase, uint64_t ringEnd) {
    writeMem48(reg::kMemRingStart0, ringBase);
    writeMem48(reg::kMemRingEnd0, ringEnd);
    writeMem48(reg::kMemBankBoundary0, bankBoundary_);
}

// A negative capacity counts as 0, so the ring end equals its base. Example: capacity 100 and F
// 1,310,720 put the end 131,072,000 bytes past the base.
uint64_t CVmMgr::ringEndOf(int seg, uint32_t F) const {
    const Record& r = slots_[size_t(seg)];
    return r.ringBaseAddress + uint64_t(std::max<int32_t>(r.frameCapacity, 0)) * F;
}

// Builds the control word without the run, trigger-enable and soft-trigger bits. Writing it alone,
// as stopCapture does, therefore clears all three. Example: skip 3, input 32 and gated mode give
// 0x0300 | 0x20 | 0x3 = 0x0323.
uint16_t CVmMgr::captureControlBase() const {
    uint16_t value = uint16_t((skip_ & 0x1F) << kCtlSkipShift);
    if (triggerInput_ == 32)
        value |= kCtlFallingEdge;
    if (armMode_ == kArmModeGated)
        value |= kCtlGated;
    return value;
}

void CVmMgr::stopCapture() {
    writeMem(reg::kMemCaptureControl, captureControlBase());
}

// Trigger enable is written on its own first, and run is added in a second write. triggerNow also
// sets the soft-trigger bit in that second write.
void CVmMgr::startCapture(bool triggerNow) {
    const uint16_t base = uint16_t(captureControlBase() | kCtlTriggerEnable);
    writeMem(reg::kMemCaptureControl, base);
    writeMem(reg::kMemCaptureControl, uint16_t(base | kCtlRun | (triggerNow ? kCtlSoftTrigger : 0)));
}

// A read-modify-write that clears only bit 3 and keeps every other control bit.
void CVmMgr::unmaskTrigger() {
    writeMem(reg::kMemCaptureControl, uint16_t(readMem(reg::kMemCaptureControl) & ~kCtlTriggerMask));
}

// The second write restores the value read before the pulse, so every bit except the soft trigger
// is left as it was read.
void CVmMgr::pulseSoftTrigger() {
    const uint16_t control = readMem(reg::kMemCaptureControl);
    writeMem(reg::kMemCaptureControl, uint16_t(control | kCtlSoftTrigger));
    writeMem(reg::kMemCaptureControl, uint16_t(control & ~kCtlSoftTrigger));
}

// The busy bit must read clear twice, 1 ms apart, before completion is reported.
bool CVmMgr::captureCompleteNow() {
    if (readMem(reg::kMemCaptureStatus) & reg::kCaptureBusyMask)
        return false;
    board().delayMs(1);
    return (readMem(reg::kMemCaptureStatus) & reg::kCaptureBusyMask) == 0;
}

// Completion is checked before the elapsed time, so an already finished capture returns true even
// with timeout 0. Unsigned subtraction keeps the elapsed time correct across a millisecond counter
// wrap.
bool CVmMgr::waitForCapture(uint32_t timeoutMs) {
    const uint32_t start = board().milliseconds();
    while (!captureCompleteNow()) {
        if (board().milliseconds() - start > timeoutMs)
            return false;
        board().delayMs(1);
    }
    return true;
}

uint32_t CVmMgr::frameCounter() {
    const uint32_t low = readMem(reg::kMemFrameCounterLow);
    return low | uint32_t(readMem(reg::kMemFrameCounterHigh)) << 16;
}

// Only the FIFO overflow bit counts as a fault. When it reads clear, the report flag resets, so
// the next fault is printed again.
bool CVmMgr::videoMemoryFault(const char* where) {
    const uint16_t status = readMem(reg::kMemCaptureStatus);
    if ((status & reg::kCaptureFifoOverflow) == 0) {
        memoryFaultReported_ = false;
        return false;
    }
    // Said once while the fault lasts: live view and automatic arming ask again and again.
    if (!memoryFaultReported_) {
        debug_.print("%s: video memory fault, frames could not be stored (capture status %04X)\r\n", where,
                     unsigned(status));
    }
    memoryFaultReported_ = true;
    return true;
}

} // namespace brisa
