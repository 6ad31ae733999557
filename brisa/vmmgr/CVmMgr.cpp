// Video memory manager: construction, segment queries, slot defaults, segment table set-up and reset.
#include "brisa/vmmgr/CVmMgr.h"

#include <mutex>

#include "brisa/CameraControl.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

namespace {

constexpr int32_t kResetShiftWord = 0x10000002;
constexpr int32_t kResetArmFlags = 0x22;
// Slot 0 always gets exactly this many frames, both as its capacity and as its hardware frame
// counter.
constexpr uint32_t kSlot0Frames = 4;

} // namespace

// debug_ is declared before segmentFile_, so it is already bound when the file object receives a
// logging callback that reaches it through log().
CVmMgr::CVmMgr(ICameraBoard& board, DebugOutput& debug, CameraControl& control, DmaQueue& dma,
               ISegmentSettings& settings, const HardwareOptions& options)
    : board_(board), debug_(debug), control_(control), dma_(dma), settings_(settings), options_(options),
      segmentFile_(board.flashFolder() / "SegRecrd.bin", [this](const char* text) { log(text); }),
      transfer_(board), reference_(board, debug, options) {}

void CVmMgr::log(const char* text) {
    debug_.print("%s", text);
}

int CVmMgr::sensorWidth() const {
    return options_.sensorWidth;
}

int CVmMgr::sensorHeight() const {
    return options_.sensorHeight;
}

uint32_t CVmMgr::referenceFrameSize() const {
    return reference_.frameSize();
}

bool CVmMgr::segmentExists(int seg) const {
    // Slot 0 counts as existing whatever its inUse flag says; any other number must lie in
    // 1..kSegmentSlots-1 and have inUse set to 1.
    if (seg == 0)
        return true;
    return seg > 0 && seg < kSegmentSlots && slots_[size_t(seg)].inUse == 1;
}

bool CVmMgr::segmentHasRecording(int seg) const {
    return validSlotNumber(seg) && slots_[size_t(seg)].holdsRecording == 1;
}

uint32_t CVmMgr::frameSize(int seg) const {
    if (!validSlotNumber(seg))
        return 0;
    return uint32_t(frameSizeOf(aoiOf(slots_[size_t(seg)]), sensorWidth(), sensorHeight()));
}

uint32_t CVmMgr::expectedCaptureTimeMs(int seg) const {
    if (!validSlotNumber(seg))
        return 0;
    const Record& r = slots_[size_t(seg)];
    // A zero or negative rate returns 0 instead of dividing by it.
    if (r.fps <= 0)
        return 0;
    // Capacity over rate gives the recording time, plus a 20 percent margin: 1000 frames at 4000
    // fps take 250 ms, returned as 300.
    return uint32_t(double(r.frameCapacity) / r.fps * 1000.0 * 1.2);
}

int32_t CVmMgr::defaultFps() const {
    // Sensors up to 512 pixels wide default to 4000 fps; wider ones default to 800.
    return sensorWidth() <= 512 ? 4000 : 800;
}

CVmMgr::Record CVmMgr::clearedSlot() const {
    Record r{};
    r.fps = defaultFps();
    // Integer division: 4000 fps gives 250 and 800 fps gives 1250.
    r.shutter = 1'000'000 / r.fps;
    r.gain = 4;
    r.digitalShiftRequested = kResetShiftWord;
    r.digitalShiftApplied = kResetShiftWord;
    r.triggerArmFlags = kResetArmFlags;
    r.triggerPositionType = 1;
    return r;
}

CVmMgr::Record CVmMgr::slot0Defaults() const {
    Record r = clearedSlot();
    r.inUse = 1;
    // AOI edges are inclusive, so a 1280-wide sensor ends at column 1279.
    r.aoiBottom = sensorHeight() - 1;
    r.aoiRight = sensorWidth() - 1;
    r.frameCapacity = kSlot0Frames;
    r.hardwareFrameCounter = kSlot0Frames;
    r.triggerPositionValue = 50;
    return r;
}

void CVmMgr::resetSlot0() {
    slots_[0] = slot0Defaults();
}

void CVmMgr::loadSlot0FromSettings(const kestryl::link::CameraSettingsRecord& s, bool powerOn) {
    // Only at power-on are all slots cleared and the video memory account and bank boundary
    // rebuilt. A later load rewrites slot 0's settings but keeps its memory addresses and every
    // other slot.
    if (powerOn) {
        for (auto& r : slots_)
            r = clearedSlot();
        memory_.reset(videoMemoryBytes(s.videoMemorySizeGiB));
        bankBoundary_ = bankBoundaryFor(readMem(reg::kMemConfigCode));
    }
    Record& r = slots_[0];
    r.inUse = 1;
    r.holdsRecording = 0;
    r.frameCapacity = kSlot0Frames;
    r.hardwareFrameCounter = kSlot0Frames;
    r.triggerFrameAddress = 0;
    r.postTriggerFrames = 0;
    if (powerOn) {
        r.startAddress = r.ringBaseAddress = r.size = r.endAddress = 0;
    }
    r.aoiTop = s.viewAoiTop;
    r.aoiLeft = s.viewAoiLeft;
    r.aoiBottom = s.viewAoiBottom;
    r.aoiRight = s.viewAoiRight;
    r.fps = s.viewFps;
    r.shutter = s.viewShutter;
    r.gain = s.viewGain;
    r.digitalShiftRequested = s.viewDigitalShift;
    r.digitalShiftApplied = s.viewDigitalShift;
    r.triggerArmFlags = s.triggerArmFlags;
    r.triggerPositionType = s.viewTriggerPositionType;
    r.triggerPositionValue = s.viewTriggerPositionValueLow;
    // Bit 0 selects rearm and the high nibble picks the trigger input. 0x21 gives rearm on input
    // 32, while 0x01 falls to the default case and becomes gated, leaving triggerInput_ as it was.
    armMode_ = (s.triggerArmFlags & 1) ? kArmModeRearm : kArmModeSingle;
    switch (s.triggerArmFlags & 0xF0) {
    case 0x10:
        triggerInput_ = 16;
        break;
    case 0x20:
        triggerInput_ = 32;
        break;
    default:
        armMode_ = kArmModeGated;
        break;
    }
    if (powerOn) {
        // Slot 0 keeps four full-sensor frames at the start of video memory.
        Allocation a;
        // If the allocation fails, the addresses stay at the zeros set above.
        if (allocateFrames(memory_, bankBoundary_, kSlot0Frames, referenceFrameSize(), a)) {
            r.startAddress = a.start;
            r.ringBaseAddress = a.start;
            r.size = a.size;
            r.endAddress = a.end;
        }
    }
}

// Clears slots 1 and up and resizes the memory from the stored memory size. Slot 0 then gets the
// full sensor with four frames at the start of memory; its rate, shutter, gain and trigger
// settings are left as they were.
void CVmMgr::initSegControl() {
    std::lock_guard guard(lock_);
    for (int i = 1; i < kSegmentSlots; ++i)
        slots_[size_t(i)] = clearedSlot();
    memory_.reset(videoMemoryBytes(settings().videoMemorySizeGiB()));
    bankBoundary_ = bankBoundaryFor(readMem(reg::kMemConfigCode));
    Record& r = slots_[0];
    r.inUse = 1;
    r.frameCapacity = kSlot0Frames;
    r.aoiTop = 0;
    r.aoiLeft = 0;
    r.aoiBottom = sensorHeight() - 1;
    r.aoiRight = sensorWidth() - 1;
    Allocation a;
    if (allocateFrames(memory_, bankBoundary_, kSlot0Frames, referenceFrameSize(), a)) {
        r.startAddress = a.start;
        r.ringBaseAddress = a.start;
        r.size = a.size;
        r.endAddress = a.end;
    }
    // Afterwards the counter is 1, segment 0 is active and the descriptor file records slot 0 with
    // no frames.
    setSegmentCounter(1);
    control_.setActiveSegment(0);
    updateSegmentFile(0, 0);
}

void CVmMgr::resetSegmentControl() {
    initSegControl();
}

void CVmMgr::allocateBuffers() {
    // The transfer buffer is sized for one reference frame.
    transfer_.allocate(referenceFrameSize());
    reference_.allocate();
}

} // namespace brisa
