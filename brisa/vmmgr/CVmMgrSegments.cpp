// Segments: creation in video memory, restoring and updating the descriptor file, choosing one to arm.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "brisa/services/DebugOutput.h"

namespace brisa {

// The caller must hold lock_. Picks the lowest slot from 1 up that is not in use. Returns -8 if
// there is none, and -9 for a non-positive count, a zero frame size or a failed allocation. Frame
// size and every setting come from slot 0, so the current view settings become the segment's. The
// ring starts at the allocation's start.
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
    // The counter grows before the descriptor file is updated, so the file is written with the new
    // count.
    setSegmentCounter(segmentCounter_ + 1);
    updateSegmentFile(seg, uint32_t(frames));
    return seg;
}

int32_t CVmMgr::createSegment(int32_t frames) {
    std::lock_guard guard(lock_);
    const int32_t result = createSegmentLocked(frames);
    // Both failure codes, -8 and -9, reach the caller as -9.
    return result > 0 ? result : -9;
}

int32_t CVmMgr::createSegmentsFromStore() {
    std::lock_guard guard(lock_);
    SegmentFileContents contents;
    if (segmentFile_.load(contents) != 0)
        return -1;
    // Returns -1 when the file cannot be loaded or its count is outside 1 to kSegmentSlots. Entry
    // 0, the view segment, is never restored.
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
        // Stable sorting keeps file order for equal starts. The lower slot is placed first, and
        // the next one with the same start is then dropped as overlapping.
        return contents.records[a].startAddress < contents.records[b].startAddress;
    });
    for (const uint32_t i : placed) {
        const Record& stored = contents.records[i];
        if (stored.startAddress < memory_.cursor) {
            drop(i, "its memory overlaps another segment");
            continue;
        }
        // used grows by the distance from the previous cursor, so gaps between segments count as
        // used. Example: cursor at 100 MiB and a segment from 120 to 220 MiB add 120 MiB.
        // freeBytes never goes below 0.
        const uint64_t grown = stored.endAddress - memory_.cursor;
        memory_.cursor = stored.endAddress;
        memory_.used += grown;
        memory_.freeBytes -= std::min(memory_.freeBytes, grown);
        slots_[i] = stored;
        slots_[i].inUse = 1;
        // The slot's own index overrides the stored in-use flag and segment number.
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
    // The counter is set to the file's entry count, including entries that were dropped.
    setSegmentCounter(contents.count);
    return 0;
}

// Returns the reason for the first check that fails, or nullptr if all pass. The ring must hold
// capacity × frame size bytes from its base to the segment end; 100 frames of 1,310,720 bytes need
// 131,072,000.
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

bool CVmMgr::fitsVideoMemory(int seg) const {
    // Slot numbers that are not valid count as fitting, so only a valid slot whose end passes
    // memory_.total fails.
    return !validSlotNumber(seg) || slots_[size_t(seg)].endAddress <= memory_.total;
}

void CVmMgr::setSegmentCounter(uint32_t counter) {
    // Keeps the member and the copy in settings equal.
    segmentCounter_ = counter;
    settings().setSegmentCounter(counter);
}

int32_t CVmMgr::updateSegmentFile(int slot, uint32_t frames) {
    return segmentFile_.update(segmentCounter_, slot, frames, slots_);
}

int32_t CVmMgr::saveSegmentFile() {
    return segmentFile_.save(segmentCounter_, slots_);
}

int CVmMgr::selectSegmentToArm() {
    const int configured = settings().defaultSegment();
    // 0xFFFF selects automatically. The scan returns the first in-use slot without a recording. If
    // it meets a slot not in use before finding one, it returns 0.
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
    // Values above 33 fall back to segment 1.
    int d = configured > 33 ? 1 : configured;
    const int32_t defaultSize = settings().defaultSegmentSize();
    // A new segment is created when the default segment is missing, or when it holds a recording
    // and the default size is nonzero. The size is at least 8 frames. With default size 0, a
    // recorded default is returned and overwritten.
    if (!segmentExists(d) || (slots_[size_t(d)].holdsRecording == 1 && defaultSize != 0)) {
        std::lock_guard guard(lock_);
        const int32_t created = createSegmentLocked(std::max<int32_t>(defaultSize, 8));
        return created > 0 ? created : 0;
    }
    return d;
}

} // namespace brisa
