// Capture settings of a segment (AOI, frame rate, shutter, gain, shift, test data) in the image FPGA.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>

#include "brisa/CameraControl.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/vmmgr/TestData.h"

namespace brisa {

namespace {

constexpr uint32_t kSettleMs = 50; // after a frame period or AOI change

// Image FPGA registers of the capture settings.
constexpr uint32_t kImgPeriodLow = 0x012, kImgPeriodHigh = 0x014;
constexpr uint32_t kImgShutterLow = 0x016, kImgShutterHigh = 0x018;
constexpr uint32_t kImgTopLow = 0x01A, kImgTopHigh = 0x01C, kImgBottomLow = 0x01E, kImgBottomHigh = 0x020;
constexpr uint32_t kImgLeftBlock = 0x022, kImgRightBlock = 0x024;
constexpr uint32_t kImgGain = 0x028, kImgTestA = 0x02A, kImgTestB = 0x040;

// Maps the low byte of the digital shift word to the code written to the pixel path register. Any
// low byte not listed, for example 2, gives 3.
int pixelPathFor(int32_t shiftWord) {
    switch (shiftWord & 0xFF) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 3:
        return 5;
    case 4:
        return 7;
    case 5:
        return 4;
    case 6:
        return 6;
    case 7:
        return 0;
    default:
        return 3;
    }
}

} // namespace

// Returns -2 for an area that does not fit the sensor, and -1 for a missing segment other than
// slot 0. For slot 0 the area goes straight to the hardware, and the result is how many frames of
// the new size fit in free memory, capped at INT32_MAX. Example: 1,000,000,000 free bytes and F
// 1,310,720 give 762.
int32_t CVmMgr::setAoi(int seg, const Aoi& aoi) {
    if (!aoiIsValid(aoi, sensorWidth(), sensorHeight())) {
        debug_.print("CVmMgr::CamSetAoi: INVALID T:%d B:%d L:%d R:%d W:%lld H:%lld B:%lld\r\n", aoi.top,
                     aoi.bottom, aoi.left, aoi.right, static_cast<long long>(aoi.width()),
                     static_cast<long long>(aoi.height()), static_cast<long long>(aoi.area()));
        return -2;
    }
    if (seg != 0 && !segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
    r.aoiTop = aoi.top;
    r.aoiLeft = aoi.left;
    r.aoiBottom = aoi.bottom;
    r.aoiRight = aoi.right;
    const uint32_t F = uint32_t(frameSizeOf(aoi, sensorWidth(), sensorHeight()));
    if (seg == 0) {
        applyAoi(r);
        return int32_t(std::min<uint64_t>(memory_.freeBytes / F, INT32_MAX));
    }
    // A created segment keeps its memory range and is not sent to the hardware now. Only its ring
    // base and frame capacity are recomputed for the new frame size, with the bank boundary taken
    // into account.
    const RingLayout ring = ringForFrameSize(r.startAddress, r.endAddress, bankBoundary_, F);
    r.ringBaseAddress = ring.ringBase;
    r.frameCapacity = int32_t(ring.capacity);
    return r.frameCapacity;
}

int32_t CVmMgr::setFps(int seg, int32_t fps) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
    // Rates below 20 are stored as 20. Segments other than slot 0 reach the hardware only when
    // armSegment applies them.
    r.fps = std::max<int32_t>(fps, 20);
    if (seg == 0)
        applyFrameRate(r);
    return 0;
}

int32_t CVmMgr::setShutter(int seg, int32_t shutter) {
    if (!segmentExists(seg))
        return -1;
    slots_[size_t(seg)].shutter = shutter;
    if (seg == 0)
        applyShutter(slots_[0]);
    return 0;
}

int32_t CVmMgr::setTriggerPosition(int seg, int32_t type, int32_t value) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
    r.triggerPositionType = type;
    // Only type 1 is clamped to 0–100, for example 130 becomes 100; values of other types are
    // stored unchanged.
    r.triggerPositionValue = type == 1 ? std::clamp(value, 0, 100) : value;
    return 0;
}

int32_t CVmMgr::setDigitalShift(int seg, int32_t shift) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
    // Both copies are set to the same value; applyDigitalShift reads only the requested one.
    r.digitalShiftRequested = shift;
    r.digitalShiftApplied = shift;
    if (seg == 0)
        applyDigitalShift(r);
    return 0;
}

int32_t CVmMgr::setGain(int seg, int32_t gain) {
    if (!segmentExists(seg))
        return -1;
    slots_[size_t(seg)].gain = gain;
    if (seg == 0)
        applyGain(slots_[0]);
    return 0;
}

void CVmMgr::generateTestData(int32_t enable, int32_t pattern) {
    // Slot 0 is reprogrammed only when switchTestData reports that something changed.
    if (switchTestData(slots_, enable, pattern))
        applySlot(0);
}

void CVmMgr::applySlot(int seg) {
    if (segmentExists(seg))
        applyAll(slots_[size_t(seg)]);
}

void CVmMgr::applyVideoMode(int mode) {
    // Modes outside 0–2 become 0. Frame rate and shutter are reprogrammed only on a real change,
    // for the active segment, or for slot 0 when the active segment does not exist.
    const int m = (mode >= 0 && mode <= 2) ? mode : 0;
    const bool changed = m != videoMode_;
    videoMode_ = m;
    if (changed) {
        Record& r = slots_[size_t(segmentExists(control_.activeSegment()) ? control_.activeSegment() : 0)];
        applyFrameRate(r);
        applyShutter(r);
    }
}

// Frame rate must come before shutter. applyShutter clamps against the period that applyFrameRate
// programs, and applyFrameRate refuses a period shorter than the programmed shutter.
void CVmMgr::applyAll(Record& r) {
    applyFrameRate(r);
    applyShutter(r);
    applyAoi(r);
    applyGain(r);
    applyDigitalShift(r);
}

uint32_t CVmMgr::lineTimeNs() {
    // Only the low byte of each register is used, giving a 16-bit value plus 2. Example: low 0x34
    // and high 0x01 give 308 + 2 = 310. The result is the divisor in applyShutter.
    const uint32_t length = uint32_t(readImg(reg::kImgLineLengthLow) & 0xFF) |
                            uint32_t(readImg(reg::kImgLineLengthHigh) & 0xFF) << 8;
    return length + 2;
}

void CVmMgr::applyFrameRate(Record& r) {
    const FrameRatePlan plan = planFrameRate(r.fps, videoMode_);
    const uint32_t period = std::min<uint32_t>(framePeriodCount(plan.sensorFps, lineTimeNs()), 0xFFFF);
    const int sync = control_.externalSyncMode();
    // In sync modes 0 and 3, a period shorter than the programmed shutter count changes nothing.
    // r.fps then keeps the requested value rather than the planned one.
    if (period < programmedShutterCount_ && (sync == 0 || sync == 3))
        return; // the shutter would outlast the frame: keep the hardware and the requested rate
    r.fps = plan.storedFps;
    skip_ = uint32_t(plan.skip);
    // The period register is written only on a change, so the settle wait is paid only then.
    if (period != programmedPeriodCount_) {
        writeImg(kImgPeriodLow, uint16_t(period & 0xFF));
        writeImg(kImgPeriodHigh, uint16_t(period >> 8));
        programmedPeriodCount_ = period;
        board().delayMs(kSettleMs);
    }
}

void CVmMgr::applyShutter(const Record& r) {
    // Converts shutter to line counts, with negative values taken as 0. Example: shutter 1000 and
    // line time 310 give 1,000,000 / 310 = 3225. In sync modes 0 and 3 the count is held one below
    // the period, so a period of 3000 limits it to 2999.
    uint64_t count = uint64_t(std::max<int32_t>(r.shutter, 0)) * 1000 / lineTimeNs();
    const int sync = control_.externalSyncMode();
    if ((sync == 0 || sync == 3) && programmedPeriodCount_ > 0 && count >= programmedPeriodCount_)
        count = programmedPeriodCount_ - 1;
    count = std::min<uint64_t>(count, 0xFFFF);
    writeImg(kImgShutterLow, uint16_t(count & 0xFF));
    writeImg(kImgShutterHigh, uint16_t(count >> 8));
    // Remembered so that applyFrameRate can refuse a period shorter than this shutter.
    programmedShutterCount_ = uint32_t(count);
}

void CVmMgr::applyAoi(const Record& r) {
    const Aoi aoi = aoiOf(r);
    if (!aoiIsValid(aoi, sensorWidth(), sensorHeight()))
        return;
    // Columns are programmed in blocks: 16 pixels on a 1280-wide sensor, otherwise 8. Example:
    // left 15 and right 1279 with blocks of 16 give 1 and 80.
    const int block = sensorWidth() == 1280 ? 16 : 8;
    const uint16_t values[6] = {uint16_t(aoi.top & 0xFF),         uint16_t(aoi.top >> 8),
                                uint16_t(aoi.bottom & 0xFF),      uint16_t(aoi.bottom >> 8),
                                uint16_t((aoi.left + 1) / block), uint16_t((aoi.right + 1) / block)};
    const uint32_t offsets[6] = {kImgTopLow,     kImgTopHigh,   kImgBottomLow,
                                 kImgBottomHigh, kImgLeftBlock, kImgRightBlock};
    bool changed = false;
    // Each register is written only when its read-back differs, and the settle delay follows only
    // if at least one was written.
    for (int i = 0; i < 6; ++i) {
        if (readImg(offsets[i]) != values[i]) {
            writeImg(offsets[i], values[i]);
            changed = true;
        }
    }
    if (changed)
        board().delayMs(kSettleMs);
    // The memory FPGA takes the pixel count in units of 16 pixels. Example: 1280 × 1024 gives
    // 81,920.
    const uint32_t units = uint32_t(aoi.width()) * uint32_t(aoi.height()) / 16;
    writeMem(reg::kMemPixelsLow, uint16_t(units));
    writeMem(reg::kMemPixelsHigh, uint16_t(units >> 16));
}

void CVmMgr::applyGain(const Record& r) {
    // Any gain outside 0–7 is written as 4.
    const int gain = (r.gain >= 0 && r.gain <= 7) ? r.gain : 4;
    writeImg(kImgGain, uint16_t(gain));
}

void CVmMgr::applyDigitalShift(const Record& r) {
    const int32_t word = r.digitalShiftRequested;
    const int path = pixelPathFor(word);
    writeImg(reg::kImgPixelPath, uint16_t(path));
    // For low byte 5 or 6, bits 8–15 and 16–23 of the word feed the two test registers. Example:
    // 0x00201005 gives path 4, test A 0x10 and test B 0x20.
    if ((word & 0xFF) == 5 || (word & 0xFF) == 6) {
        writeImg(kImgTestA, uint16_t((word >> 8) & 0xFF));
        writeImg(kImgTestB, uint16_t((word >> 16) & 0xFF));
    }
}

} // namespace brisa
