// Arming and trigger: trigger arm mode, arming a segment, soft trigger, trigger time, finished recording.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>
#include <mutex>

#include "brisa/CameraControl.h"
#include "brisa/CameraState.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

// Each case rewrites only its own nibble of slot 0's triggerArmFlags. The low nibble holds 1 for
// rearm or 2 for single-shot. The high nibble holds 0x10 or 0x20 for the trigger input, or 0x40
// for gated. Any mode value not listed falls through to single-shot. Example: flags 0x21 with mode
// 64 become 0x41, and armMode_ becomes gated.
void CVmMgr::setTriggerArmMode(int32_t mode) {
    Record& r = slots_[0];
    switch (mode) {
    case 1:
        r.triggerArmFlags = (r.triggerArmFlags & 0xF0) | 0x1;
        armMode_ = kArmModeRearm;
        break;
    case 16:
    case 32:
        r.triggerArmFlags = (r.triggerArmFlags & 0x0F) | (mode == 16 ? 0x10 : 0x20);
        triggerInput_ = mode;
        // The input select line is driven high only for input 32. That same input also makes
        // captureControlBase set the falling-edge bit.
        board().gpioDrive(gpio::kTriggerInputSelect, mode == 32);
        unmaskTrigger();
        // Choosing an input ends gated mode, and the low nibble left from an earlier call decides
        // what follows. Example: flags 0x41 with mode 16 become 0x11, so bit 0 is set and the mode
        // is rearm.
        if (armMode_ == kArmModeGated)
            armMode_ = (r.triggerArmFlags & 1) ? kArmModeRearm : kArmModeSingle;
        break;
    case 64:
        r.triggerArmFlags = (r.triggerArmFlags & 0x0F) | 0x40;
        armMode_ = kArmModeGated;
        break;
    default:
        r.triggerArmFlags = (r.triggerArmFlags & 0xF0) | 0x2;
        armMode_ = kArmModeSingle;
        break;
    }
}

// Returns -1 when the segment is missing, lies beyond video memory, or the memory faults right
// after capture starts. Returns 0 once armed. The state moves to kArm only after lock_ is
// released.
int32_t CVmMgr::armSegment(int seg) {
    if (!segmentExists(seg))
        return -1;
    if (!fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmArmSegment: segment %d lies beyond the video memory\r\n", seg);
        return -1;
    }
    {
        std::lock_guard guard(lock_);
        // Capture is stopped before the active segment, ring, post count and image settings
        // change, so all of them are written while nothing runs. They take effect together at
        // startCapture.
        stopCapture();
        const int previouslyActive = control_.activeSegment();
        control_.setActiveSegment(seg);
        Record& r = slots_[size_t(seg)];
        applyFrameRate(r);
        applyShutter(r);
        // The split depends on armMode_, so a mode set by setTriggerArmMode counts only from the
        // next arm. A negative post value is loaded into the FPGA as 0.
        const TriggerSplit split =
            splitTrigger(r.frameCapacity, r.triggerPositionType, r.triggerPositionValue, armMode_);
        r.preTriggerFrames = split.pre;
        r.postTriggerFrames = split.post;
        loadPostCount(uint32_t(std::max(split.post, 0)));
        applyAoi(r);
        applyGain(r);
        applyDigitalShift(r);
        const uint32_t F = frameSize(seg);
        loadRing(r.ringBaseAddress, ringEndOf(seg, F));
        const SystemTime now = board().systemTime();
        // The start stamp is in microseconds within the current minute. Example: second 12 and
        // millisecond 345 give 12,345,000, written as its low and then its high 16 bits.
        const uint32_t us = uint32_t(now.second) * 1'000'000u + uint32_t(now.millisecond) * 1000u;
        writeMem(reg::kMemUsStartLow, uint16_t(us));
        writeMem(reg::kMemUsStartHigh, uint16_t(us >> 16));
        startCapture(false);
        // Undoing the start here leaves the state unchanged, because changeState below is never
        // reached.
        if (videoMemoryFault("CVmMgr::VmArmSegment")) {
            stopCapture();
            control_.setActiveSegment(previouslyActive);
            return -1; // frames could not be stored: the camera stays where it was
        }
    }
    control_.changeState(kArm);
    return 0;
}

// Does nothing unless the camera is armed. It pulses the soft trigger, stamps the active segment's
// trigger time, and moves the state to kRec.
void CVmMgr::trigger() {
    if (control_.state() != kArm) {
        log("CVmMgr::CamTrigger not armed\r\n");
        return;
    }
    pulseSoftTrigger();
    recordTriggerTime(control_.activeSegment());
    control_.changeState(kRec);
}

void CVmMgr::recordTriggerTime(int seg) {
    if (!validSlotNumber(seg))
        return;
    Record& r = slots_[size_t(seg)];
    const SystemTime clock = board().systemTime();
    kestryl::link::LinkDateTime t{clock.year, clock.month,  clock.dayOfWeek, clock.day,
                                  clock.hour, clock.minute, clock.second,    clock.millisecond};
    // The FPGA counter is reduced to microseconds within one minute and replaces only the second
    // and millisecond of the wall-clock time. Example: raw 61,234,567 gives 1,234,567, which is
    // second 1, millisecond 234.
    if (options_.microsecondTriggerCounter) {
        const uint32_t raw =
            uint32_t(readMem(reg::kMemTriggerUsLow)) | uint32_t(readMem(reg::kMemTriggerUsHigh)) << 16;
        const uint32_t us = raw % 60'000'000u;
        t.second = uint16_t(us / 1'000'000u);
        t.millisecond = uint16_t(us % 1'000'000u / 1000u);
        r.triggerMicroseconds = int32_t(us);
    } else {
        r.triggerMicroseconds = 0;
    }
    r.triggerTime = t;
}

void CVmMgr::completeRecording(int seg) {
    if (!validSlotNumber(seg))
        return;
    Record& r = slots_[size_t(seg)];
    if (videoMemoryFault("CVmMgr::CaptureComplete")) {
        // The frames of this capture were lost, and the ring it used no longer holds the
        // recording it may have held before.
        debug_.print("CVmMgr::CaptureComplete: segment %d holds no recording\r\n", seg);
        r.holdsRecording = 0;
        // Slot 0, the view segment, is never written to the segment file, here or below.
        if (seg != 0)
            updateSegmentFile(seg, uint32_t(r.frameCapacity));
        return;
    }
    r.hardwareFrameCounter = int32_t(frameCounter());
    const uint64_t units =
        uint64_t(readMem(reg::kMemTriggerAddrLow)) | uint64_t(readMem(reg::kMemTriggerAddrHigh)) << 16;
    // The FPGA reports the trigger address in 8-byte units, the same units writeMem48 writes.
    // Example: 0x10000 units are byte 0x80000.
    r.triggerFrameAddress = units * 8;
    r.holdsRecording = 1;
    // Keep the finished recording on flash too, so it is found again after a restart.
    if (seg != 0)
        updateSegmentFile(seg, uint32_t(r.frameCapacity));
}

} // namespace brisa
