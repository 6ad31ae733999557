#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>
#include <array>

#include "brisa/CameraControl.h"
#include "brisa/CameraState.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/DmaQueue.h"
#include "brisa/vmmgr/TestData.h"
#include "brisa/vmmgr/VideoMemoryReadPort.h"

namespace brisa {

namespace {

constexpr int32_t kResetShiftWord = 0x10000002;
constexpr int32_t kResetArmFlags = 0x22;
constexpr uint32_t kSlot0Frames = 4;
constexpr uint32_t kSettleMs = 50; // after a frame period or AOI change
constexpr uint32_t kViewMinTimeoutMs = 1000;
constexpr uint32_t kReturnMinTimeoutMs = 5000;
constexpr uint32_t kDmaTimeoutMs = 20000;

// Capture control bits this program drives (see docs/sim-scene.md for the board's view).
constexpr uint16_t kCtlGated = 0x0003;
constexpr uint16_t kCtlTriggerEnable = 1u << 2;
constexpr uint16_t kCtlTriggerMask = 1u << 3;
constexpr uint16_t kCtlFallingEdge = 1u << 5;
constexpr uint16_t kCtlRun = 1u << 6;
constexpr uint16_t kCtlSoftTrigger = 1u << 7;
constexpr unsigned kCtlSkipShift = 8;

// Image FPGA registers of the capture settings.
constexpr uint32_t kImgPeriodLow = 0x012, kImgPeriodHigh = 0x014;
constexpr uint32_t kImgShutterLow = 0x016, kImgShutterHigh = 0x018;
constexpr uint32_t kImgTopLow = 0x01A, kImgTopHigh = 0x01C, kImgBottomLow = 0x01E, kImgBottomHigh = 0x020;
constexpr uint32_t kImgLeftBlock = 0x022, kImgRightBlock = 0x024;
constexpr uint32_t kImgGain = 0x028, kImgTestA = 0x02A, kImgTestB = 0x040;

Aoi aoiOf(const CVmMgr::Record& r) {
    return Aoi{r.aoiTop, r.aoiLeft, r.aoiBottom, r.aoiRight};
}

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

CVmMgr::CVmMgr(ICameraBoard& board, DebugOutput& debug, CameraControl& control, DmaQueue& dma,
               ISegmentSettings& settings, const HardwareOptions& options)
    : board_(board), debug_(debug), control_(control), dma_(dma), settings_(settings), options_(options),
      segmentFile_(board.flashFolder() / "SegRecrd.bin", [this](const char* text) { log(text); }),
      reference_(board, debug, options) {}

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
    if (r.fps <= 0)
        return 0;
    return uint32_t(double(r.frameCapacity) / r.fps * 1000.0 * 1.2);
}

// ---- slot defaults -----------------------------------------------------------------------

int32_t CVmMgr::defaultFps() const {
    return sensorWidth() <= 512 ? 4000 : 800;
}

CVmMgr::Record CVmMgr::clearedSlot() const {
    Record r{};
    r.fps = defaultFps();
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

void CVmMgr::setSegmentCounter(uint32_t counter) {
    segmentCounter_ = counter;
    settings().setSegmentCounter(counter);
}

int32_t CVmMgr::updateSegmentFile(int slot, uint32_t frames) {
    return segmentFile_.update(segmentCounter_, slot, frames, slots_);
}

void CVmMgr::loadSlot0FromSettings(const kestryl::link::CameraSettingsRecord& s, bool powerOn) {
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
        if (allocateFrames(memory_, bankBoundary_, kSlot0Frames, referenceFrameSize(), a)) {
            r.startAddress = a.start;
            r.ringBaseAddress = a.start;
            r.size = a.size;
            r.endAddress = a.end;
        }
    }
}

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
    setSegmentCounter(1);
    control_.setActiveSegment(0);
    updateSegmentFile(0, 0);
}

void CVmMgr::resetSegmentControl() {
    initSegControl();
}

void CVmMgr::allocateBuffers() {
    transfer_.assign(referenceFrameSize(), 0);
    reference_.allocate();
}

// ---- segments ----------------------------------------------------------------------------

int32_t CVmMgr::createSegmentLocked(int32_t frames) {
    if (frames <= 0)
        return -9;
    int seg = 0;
    for (int i = 1; i < kSegmentSlots; ++i) {
        if (slots_[size_t(i)].inUse != 1) {
            seg = i;
            break;
        }
    }
    if (seg == 0)
        return -8;
    const uint32_t F = frameSize(0);
    Allocation a;
    if (F == 0 || !allocateFrames(memory_, bankBoundary_, uint32_t(frames), F, a))
        return -9;
    Record r = slots_[0];
    r.inUse = 1;
    r.holdsRecording = 0;
    r.frameCapacity = frames;
    r.segmentNumber = seg;
    r.hardwareFrameCounter = 0;
    r.triggerFrameAddress = 0;
    r.startAddress = a.start;
    r.ringBaseAddress = a.start;
    r.size = a.size;
    r.endAddress = a.end;
    const TriggerSplit split = splitTrigger(frames, r.triggerPositionType, r.triggerPositionValue, armMode_);
    r.preTriggerFrames = split.pre;
    r.postTriggerFrames = split.post;
    slots_[size_t(seg)] = r;
    setSegmentCounter(segmentCounter_ + 1);
    updateSegmentFile(seg, uint32_t(frames));
    return seg;
}

int32_t CVmMgr::createSegment(int32_t frames) {
    std::lock_guard guard(lock_);
    const int32_t result = createSegmentLocked(frames);
    return result > 0 ? result : -9;
}

int32_t CVmMgr::createSegmentsFromStore() {
    std::lock_guard guard(lock_);
    SegmentFileContents contents;
    if (segmentFile_.load(contents) != 0)
        return -1;
    if (contents.count < 1 || contents.count > uint32_t(kSegmentSlots)) {
        log("CVmMgr::VmCreateSegmentsFromStore: failed to create segments\r\n");
        return -1;
    }
    // Each stored segment is judged on its own: a damaged one is dropped (its slot stays free),
    // the others keep their recordings. When the stored settings were lost, the video memory
    // size is only the default's guess: a segment beyond it is kept, unusable until the size is
    // set again, rather than lost.
    const bool memorySizeGuessed = settings().storedRecordLost();
    const auto drop = [this](uint32_t seg, const char* why) {
        debug_.print("CVmMgr::VmCreateSegmentsFromStore: segment %u dropped, %s\r\n", seg, why);
    };
    std::vector<uint32_t> placed;
    for (uint32_t i = 1; i < contents.count; ++i) {
        const Record& stored = contents.records[i];
        const char* fault = storedSegmentFault(stored);
        if (fault == nullptr && stored.endAddress > memory_.total && !memorySizeGuessed)
            fault = "its memory lies beyond the video memory";
        if (fault != nullptr)
            drop(i, fault);
        else
            placed.push_back(i);
    }
    // Recordings stay where they were written. Segments are placed in address order behind the
    // view segment's memory; one whose memory overlaps memory already placed is dropped.
    std::stable_sort(placed.begin(), placed.end(), [&contents](uint32_t a, uint32_t b) {
        return contents.records[a].startAddress < contents.records[b].startAddress;
    });
    for (const uint32_t i : placed) {
        const Record& stored = contents.records[i];
        if (stored.startAddress < memory_.cursor) {
            drop(i, "its memory overlaps another segment");
            continue;
        }
        const uint64_t grown = stored.endAddress - memory_.cursor;
        memory_.cursor = stored.endAddress;
        memory_.used += grown;
        memory_.freeBytes -= std::min(memory_.freeBytes, grown);
        slots_[i] = stored;
        slots_[i].inUse = 1;
        slots_[i].segmentNumber = int32_t(i);
        if (!memorySizeGuessed)
            continue;
        if (fitsVideoMemory(int(i))) {
            debug_.print("CVmMgr::VmCreateSegmentsFromStore: segment %u kept (%d frames, %s)\r\n", i,
                         stored.frameCapacity, stored.holdsRecording == 1 ? "recorded" : "no recording");
        } else {
            debug_.print("CVmMgr::VmCreateSegmentsFromStore: segment %u kept but unusable, its memory lies "
                         "beyond the %llu MiB of video memory the settings now give\r\n",
                         i, static_cast<unsigned long long>(memory_.total >> 20));
        }
    }
    setSegmentCounter(contents.count);
    return 0;
}

bool CVmMgr::fitsVideoMemory(int seg) const {
    return !validSlotNumber(seg) || slots_[size_t(seg)].endAddress <= memory_.total;
}

const char* CVmMgr::storedSegmentFault(const Record& r) const {
    const Aoi aoi = aoiOf(r);
    if (!aoiIsValid(aoi, sensorWidth(), sensorHeight()))
        return "its area of interest does not fit the sensor";
    if (r.frameCapacity <= 0)
        return "it has no frames";
    if (r.endAddress <= r.startAddress || r.size != r.endAddress - r.startAddress)
        return "its memory range is damaged";
    if (r.ringBaseAddress < r.startAddress || r.ringBaseAddress >= r.endAddress)
        return "its ring lies outside its memory";
    const uint64_t ringBytes =
        uint64_t(r.frameCapacity) * uint64_t(frameSizeOf(aoi, sensorWidth(), sensorHeight()));
    if (ringBytes > r.endAddress - r.ringBaseAddress)
        return "its frames do not fit its memory";
    if (r.holdsRecording != 0 && r.holdsRecording != 1)
        return "its recording flag is damaged";
    return nullptr;
}

int32_t CVmMgr::saveSegmentFile() {
    return segmentFile_.save(segmentCounter_, slots_);
}

int CVmMgr::selectSegmentToArm() {
    const int configured = settings().defaultSegment();
    if (configured == 0xFFFF) {
        for (int i = 1; i < kSegmentSlots; ++i) {
            const Record& r = slots_[size_t(i)];
            if (r.inUse == 1 && r.holdsRecording == 0)
                return i;
            if (r.inUse != 1) {
                log("CVmMgr::VmGetSegNumToArm: Segment is not free\r\n");
                return 0;
            }
        }
        return 1; // every segment holds a recording: the first one is overwritten
    }
    int d = configured > 33 ? 1 : configured;
    const int32_t defaultSize = settings().defaultSegmentSize();
    if (!segmentExists(d) || (slots_[size_t(d)].holdsRecording == 1 && defaultSize != 0)) {
        std::lock_guard guard(lock_);
        const int32_t created = createSegmentLocked(std::max<int32_t>(defaultSize, 8));
        return created > 0 ? created : 0;
    }
    return d;
}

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
    const RingLayout ring = ringForFrameSize(r.startAddress, r.endAddress, bankBoundary_, F);
    r.ringBaseAddress = ring.ringBase;
    r.frameCapacity = int32_t(ring.capacity);
    return r.frameCapacity;
}

int32_t CVmMgr::setFps(int seg, int32_t fps) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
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
        board().gpioDrive(gpio::kTriggerInputSelect, mode == 32);
        writeMem(reg::kMemCaptureControl, uint16_t(readMem(reg::kMemCaptureControl) & ~kCtlTriggerMask));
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

int32_t CVmMgr::setTriggerPosition(int seg, int32_t type, int32_t value) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
    r.triggerPositionType = type;
    r.triggerPositionValue = type == 1 ? std::clamp(value, 0, 100) : value;
    return 0;
}

int32_t CVmMgr::setDigitalShift(int seg, int32_t shift) {
    if (!segmentExists(seg))
        return -1;
    Record& r = slots_[size_t(seg)];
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
    if (switchTestData(slots_, enable, pattern))
        applySlot(0);
}

// ---- hardware ----------------------------------------------------------------------------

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

void CVmMgr::writeMem48(uint32_t firstOffset, uint64_t byteAddress) {
    const uint64_t units = byteAddress / 8;
    writeMem(firstOffset, uint16_t(units));
    writeMem(firstOffset + 2, uint16_t(units >> 16));
    writeMem(firstOffset + 4, 0);
}

uint32_t CVmMgr::lineTimeNs() {
    const uint32_t length = uint32_t(readImg(reg::kImgLineLengthLow) & 0xFF) |
                            uint32_t(readImg(reg::kImgLineLengthHigh) & 0xFF) << 8;
    return length + 2;
}

void CVmMgr::applyFrameRate(Record& r) {
    const FrameRatePlan plan = planFrameRate(r.fps, videoMode_);
    const uint32_t period = std::min<uint32_t>(framePeriodCount(plan.sensorFps, lineTimeNs()), 0xFFFF);
    const int sync = control_.externalSyncMode();
    if (period < programmedShutterCount_ && (sync == 0 || sync == 3))
        return; // the shutter would outlast the frame: keep the hardware and the requested rate
    r.fps = plan.storedFps;
    skip_ = uint32_t(plan.skip);
    if (period != programmedPeriodCount_) {
        writeImg(kImgPeriodLow, uint16_t(period & 0xFF));
        writeImg(kImgPeriodHigh, uint16_t(period >> 8));
        programmedPeriodCount_ = period;
        board().delayMs(kSettleMs);
    }
}

void CVmMgr::applyShutter(const Record& r) {
    uint64_t count = uint64_t(std::max<int32_t>(r.shutter, 0)) * 1000 / lineTimeNs();
    const int sync = control_.externalSyncMode();
    if ((sync == 0 || sync == 3) && programmedPeriodCount_ > 0 && count >= programmedPeriodCount_)
        count = programmedPeriodCount_ - 1;
    count = std::min<uint64_t>(count, 0xFFFF);
    writeImg(kImgShutterLow, uint16_t(count & 0xFF));
    writeImg(kImgShutterHigh, uint16_t(count >> 8));
    programmedShutterCount_ = uint32_t(count);
}

void CVmMgr::applyAoi(const Record& r) {
    const Aoi aoi = aoiOf(r);
    if (!aoiIsValid(aoi, sensorWidth(), sensorHeight()))
        return;
    const int block = sensorWidth() == 1280 ? 16 : 8;
    const uint16_t values[6] = {uint16_t(aoi.top & 0xFF),         uint16_t(aoi.top >> 8),
                                uint16_t(aoi.bottom & 0xFF),      uint16_t(aoi.bottom >> 8),
                                uint16_t((aoi.left + 1) / block), uint16_t((aoi.right + 1) / block)};
    const uint32_t offsets[6] = {kImgTopLow,     kImgTopHigh,   kImgBottomLow,
                                 kImgBottomHigh, kImgLeftBlock, kImgRightBlock};
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        if (readImg(offsets[i]) != values[i]) {
            writeImg(offsets[i], values[i]);
            changed = true;
        }
    }
    if (changed)
        board().delayMs(kSettleMs);
    const uint32_t units = uint32_t(aoi.width()) * uint32_t(aoi.height()) / 16;
    writeMem(reg::kMemPixelsLow, uint16_t(units));
    writeMem(reg::kMemPixelsHigh, uint16_t(units >> 16));
}

void CVmMgr::applyGain(const Record& r) {
    const int gain = (r.gain >= 0 && r.gain <= 7) ? r.gain : 4;
    writeImg(kImgGain, uint16_t(gain));
}

void CVmMgr::applyDigitalShift(const Record& r) {
    const int32_t word = r.digitalShiftRequested;
    const int path = pixelPathFor(word);
    writeImg(reg::kImgPixelPath, uint16_t(path));
    if ((word & 0xFF) == 5 || (word & 0xFF) == 6) {
        writeImg(kImgTestA, uint16_t((word >> 8) & 0xFF));
        writeImg(kImgTestB, uint16_t((word >> 16) & 0xFF));
    }
}

void CVmMgr::applyAll(Record& r) {
    applyFrameRate(r);
    applyShutter(r);
    applyAoi(r);
    applyGain(r);
    applyDigitalShift(r);
}

void CVmMgr::applySlot(int seg) {
    if (segmentExists(seg))
        applyAll(slots_[size_t(seg)]);
}

void CVmMgr::applyVideoMode(int mode) {
    const int m = (mode >= 0 && mode <= 2) ? mode : 0;
    const bool changed = m != videoMode_;
    videoMode_ = m;
    if (changed) {
        Record& r = slots_[size_t(segmentExists(control_.activeSegment()) ? control_.activeSegment() : 0)];
        applyFrameRate(r);
        applyShutter(r);
    }
}

void CVmMgr::loadPostCount(uint32_t post) {
    writeMem(reg::kMemPostCountLow, uint16_t(post));
    writeMem(reg::kMemPostCountHigh, uint16_t(post >> 16));
}

uint32_t CVmMgr::readPostCount() {
    return uint32_t(readMem(reg::kMemPostCountLow)) | uint32_t(readMem(reg::kMemPostCountHigh)) << 16;
}

void CVmMgr::loadRing(uint64_t ringBase, uint64_t ringEnd) {
    writeMem48(reg::kMemRingStart0, ringBase);
    writeMem48(reg::kMemRingEnd0, ringEnd);
    writeMem48(reg::kMemBankBoundary0, bankBoundary_);
}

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

void CVmMgr::startCapture(bool triggerNow) {
    const uint16_t base = uint16_t(captureControlBase() | kCtlTriggerEnable);
    writeMem(reg::kMemCaptureControl, base);
    writeMem(reg::kMemCaptureControl, uint16_t(base | kCtlRun | (triggerNow ? kCtlSoftTrigger : 0)));
}

void CVmMgr::pulseSoftTrigger() {
    const uint16_t control = readMem(reg::kMemCaptureControl);
    writeMem(reg::kMemCaptureControl, uint16_t(control | kCtlSoftTrigger));
    writeMem(reg::kMemCaptureControl, uint16_t(control & ~kCtlSoftTrigger));
}

bool CVmMgr::captureCompleteNow() {
    if (readMem(reg::kMemCaptureStatus) & reg::kCaptureBusyMask)
        return false;
    board().delayMs(1);
    return (readMem(reg::kMemCaptureStatus) & reg::kCaptureBusyMask) == 0;
}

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

uint64_t CVmMgr::ringEndOf(int seg, uint32_t F) const {
    const Record& r = slots_[size_t(seg)];
    return r.ringBaseAddress + uint64_t(std::max<int32_t>(r.frameCapacity, 0)) * F;
}

// ---- capture -----------------------------------------------------------------------------

int32_t CVmMgr::armSegment(int seg) {
    if (!segmentExists(seg))
        return -1;
    if (!fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmArmSegment: segment %d lies beyond the video memory\r\n", seg);
        return -1;
    }
    {
        std::lock_guard guard(lock_);
        stopCapture();
        const int previouslyActive = control_.activeSegment();
        control_.setActiveSegment(seg);
        Record& r = slots_[size_t(seg)];
        applyFrameRate(r);
        applyShutter(r);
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
        const uint32_t us = uint32_t(now.second) * 1'000'000u + uint32_t(now.millisecond) * 1000u;
        writeMem(reg::kMemUsStartLow, uint16_t(us));
        writeMem(reg::kMemUsStartHigh, uint16_t(us >> 16));
        startCapture(false);
        if (videoMemoryFault("CVmMgr::VmArmSegment")) {
            stopCapture();
            control_.setActiveSegment(previouslyActive);
            return -1; // frames could not be stored: the camera stays where it was
        }
    }
    control_.changeState(kArm);
    return 0;
}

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
        if (seg != 0)
            updateSegmentFile(seg, uint32_t(r.frameCapacity));
        return;
    }
    r.hardwareFrameCounter = int32_t(frameCounter());
    const uint64_t units =
        uint64_t(readMem(reg::kMemTriggerAddrLow)) | uint64_t(readMem(reg::kMemTriggerAddrHigh)) << 16;
    r.triggerFrameAddress = units * 8;
    r.holdsRecording = 1;
    // Keep the finished recording on flash too, so it is found again after a restart.
    if (seg != 0)
        updateSegmentFile(seg, uint32_t(r.frameCapacity));
}

bool CVmMgr::captureViewFrame(int seg) {
    const int s = segmentExists(seg) ? seg : 0;
    Record& view = slots_[0];
    Record& settingsSlot = slots_[size_t(s)];
    stopCapture();
    loadPostCount(uint32_t(std::max(view.frameCapacity - 1, 0)));
    applyAll(settingsSlot);
    const uint32_t F = frameSize(s);
    loadRing(view.ringBaseAddress, view.ringBaseAddress + uint64_t(view.frameCapacity) * F);
    const uint32_t start = board().milliseconds();
    startCapture(true);
    const uint32_t expected =
        settingsSlot.fps > 0 ? uint32_t(double(view.frameCapacity) / settingsSlot.fps * 1200.0) : 0;
    const bool complete = waitForCapture(std::max(expected, kViewMinTimeoutMs));
    if (!complete) {
        debug_.print("VmCaptureViewFrame: Capture incomplete after %.2f second time out\r\n",
                     double(board().milliseconds() - start) / 1000.0);
    }
    stopCapture();
    return complete && !videoMemoryFault("VmCaptureViewFrame");
}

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

bool CVmMgr::videoMemoryReadable(const char* where, uint64_t address) {
    std::array<uint8_t, 64> block{};
    if (board().readVideoMemory(address, block) == 0)
        return true;
    debug_.print("%s: video memory could not be read at 0x%llX\r\n", where,
                 static_cast<unsigned long long>(address));
    return false;
}

int32_t CVmMgr::enterView(int seg) {
    const int s = segmentExists(seg) ? seg : 0;
    control_.setActiveSegment(s);
    applySlot(s);
    control_.changeState(kView);
    return 0;
}

void CVmMgr::runPendingDma() {
    while (dma_.hasPending()) {
        const int32_t result = dma_.runFirstPending(kDmaTimeoutMs);
        if (result < 0)
            debug_.print("DMA transfer timed out, error code = %d\r\n", result);
    }
}

void CVmMgr::returnToReady(int seg) {
    CameraControl& control = control_;
    if (control.state() == kRec) {
        control.requestStop();
        return;
    }
    if (control.state() == kArm) {
        runPendingDma();
        const uint32_t savedPost = readPostCount();
        loadPostCount(20);
        trigger();
        const uint32_t timeoutMs =
            std::max(expectedCaptureTimeMs(control.activeSegment()), kReturnMinTimeoutMs);
        if (!waitForCapture(timeoutMs))
            debug_.print("CamReturnToReady: Capture incomplete after %d second time out\r\n",
                         int(timeoutMs / 1000));
        loadPostCount(savedPost);
    }
    const uint16_t doubleExposure = readImg(reg::kImgDoubleExposure);
    writeImg(reg::kImgDoubleExposure, uint16_t(doubleExposure | 0x2));
    board().delayMs(10);
    writeImg(reg::kImgDoubleExposure, uint16_t(doubleExposure & ~0x2));
    const uint16_t imageControl = readImg(reg::kImgControl);
    writeImg(reg::kImgControl, uint16_t(imageControl | 0x4));
    board().delayUs(5);
    writeImg(reg::kImgControl, uint16_t(imageControl & ~0x4));
    board().delayMs(55);
    captureViewFrame(seg);
    control.changeState(kReady);
}

// ---- frames ------------------------------------------------------------------------------

uint32_t CVmMgr::newestFrameIndex(int seg) {
    const Record& r = slots_[size_t(seg)];
    const uint32_t start = board().milliseconds();
    uint32_t counter = frameCounter();
    while (counter == 0 && board().milliseconds() - start < 100) {
        board().delayMs(1);
        counter = frameCounter();
    }
    if (r.frameCapacity <= 0 || counter == 0)
        return 0;
    return (counter - 1) % uint32_t(r.frameCapacity);
}

uint64_t CVmMgr::frameAddress(int seg, int32_t frame) const {
    const Record& r = slots_[size_t(seg)];
    const uint32_t F = frameSize(seg);
    const uint32_t index = ringIndexOf(r.triggerFrameAddress, r.ringBaseAddress,
                                       uint32_t(std::max(r.frameCapacity, 0)), F, frame);
    return r.ringBaseAddress + uint64_t(index) * F;
}

CVmMgr::ImageReply CVmMgr::getImage(int seg, int32_t frame, int32_t headerOnly) {
    ImageReply reply;
    const int state = control_.state();
    if (seg != -1 && !segmentExists(seg))
        return reply;
    if (state == kView && !captureViewFrame(seg))
        return reply; // no live frame: the host sees the failure, not an old or empty image
    if (seg == -1 && frame == 0) {
        reply.status = 1001;
        reply.bytes = uint32_t(transfer_.size());
        reply.stream = transfer_;
        return reply;
    }
    if (seg == 0 && frame == 0) {
        reference_.copyTo(transfer_);
        reply.status = 1001;
        reply.bytes = uint32_t(transfer_.size());
        reply.stream = transfer_;
        return reply;
    }
    if (seg == -1)
        return reply;
    if (state != kView && !fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmGetImage: segment %d lies beyond the video memory\r\n", seg);
        return reply;
    }
    uint64_t address = 0;
    uint32_t F = frameSize(seg);
    if (state == kView) {
        const int captured = segmentExists(seg) ? seg : 0;
        F = frameSize(captured);
        address = slots_[0].ringBaseAddress;
    } else if (state == kArm || state == kRec) {
        address = slots_[size_t(seg)].ringBaseAddress + uint64_t(newestFrameIndex(seg)) * F;
    } else {
        if (seg != 0 && !segmentHasRecording(seg)) {
            debug_.print("CVmMgr::VmGetImage: segment %d holds no recording\r\n", seg);
            return reply;
        }
        address = frameAddress(seg, frame);
        if (!videoMemoryReadable("CVmMgr::VmGetImage", address))
            return reply;
    }
    if (F == 0)
        return reply;
    reply.bytes = headerOnly == 512 ? 512 : F;
    reply.address8 = address / 8;
    if (dma_.queue(reply.address8, (reply.bytes + 511) / 512 * 512) != 0)
        return reply;
    reply.status = 1006;
    return reply;
}

CVmMgr::FramesReply CVmMgr::readFrames(int seg, int32_t first, int32_t count) {
    FramesReply reply;
    const int state = control_.state();
    if (seg <= 0 || !segmentExists(seg) || (state != kReady && state != kRecd) || count <= 0)
        return reply;
    if (!fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmReadFrames: segment %d lies beyond the video memory\r\n", seg);
        return reply;
    }
    if (!segmentHasRecording(seg)) {
        debug_.print("CVmMgr::VmReadFrames: segment %d holds no recording\r\n", seg);
        return reply;
    }
    const uint32_t F = frameSize(seg);
    if (F == 0 || !videoMemoryReadable("CVmMgr::VmReadFrames", frameAddress(seg, first)))
        return reply;
    const uint32_t padded = (F + 511) / 512 * 512;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t address8 = frameAddress(seg, first + i) / 8;
        if (dma_.queue(address8, padded) != 0)
            break; // queue full: the rest is not sent
        if (i == 0)
            reply.firstAddress8 = address8;
        reply.bytes += F;
        reply.packets += (F + 511) / 512 - 1;
        reply.status = 1006;
    }
    return reply;
}

uint32_t CVmMgr::readVideoMemoryToTransferBuffer(uint64_t address8, uint32_t bytes) {
    const uint32_t n = std::min<uint32_t>(bytes, uint32_t(transfer_.size()));
    uint64_t address = address8 * 8;
    for (uint32_t done = 0; done < n; done += kReadPortChunk) {
        const uint32_t chunk = std::min(kReadPortChunk, n - done);
        readVideoMemoryChunk(board(), address + done, std::span(transfer_).subspan(done, chunk));
    }
    return n;
}

// ---- reference frame ---------------------------------------------------------------------

int32_t CVmMgr::captureReferenceFrame() {
    log("Capture reference frame...\n\r");
    const bool captured = captureViewFrame(0);
    control_.changeState(kReady);
    if (!captured)
        return -1; // the reference in use stays
    return reference_.takeFromVideoMemory(slots_[0].ringBaseAddress);
}

void CVmMgr::clearReferenceFrame() {
    reference_.clear();
}

int32_t CVmMgr::referenceUploadChunk(int32_t offset, std::span<const uint8_t> block) {
    return reference_.uploadChunk(offset, block);
}

} // namespace brisa
