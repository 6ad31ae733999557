/*
 * Implements the manager's arithmetic as free functions that compute results from their arguments
 * alone. The only state they change is the MemoryAccount passed to allocateFrames. The AOI checks
 * feed frameSizeOf. Allocation and ring layout share the bank-boundary rule, which puts a frame
 * edge exactly on the boundary. The trigger split, ring index and frame range together locate
 * recorded frames around the trigger.
 */
#include "brisa/vmmgr/SegmentMath.h"

#include <cstdint>

#include "common/link/FrameHeader.h"

namespace brisa {

int64_t Aoi::area() const {
    int64_t product = 0;
    // On overflow the result saturates, with the sign of the true product choosing INT64_MIN or
    // INT64_MAX.
    if (__builtin_mul_overflow(width(), height(), &product))
        return (width() < 0) != (height() < 0) ? INT64_MIN : INT64_MAX;
    return product;
}

bool aoiIsValid(const Aoi& aoi, int32_t sensorWidth, int32_t sensorHeight) {
    if (aoi.top < 0 || aoi.left < 0 || aoi.top >= aoi.bottom || aoi.left >= aoi.right)
        return false;
    const int64_t w = aoi.width(), h = aoi.height();
    if (w > sensorWidth || h > sensorHeight)
        return false;
    // The window must also lie on the sensor, or the image FPGA would read rows it does not have.
    if (aoi.right >= sensorWidth || aoi.bottom >= sensorHeight)
        return false;
    // 1024×1024 passes; 100×100 = 10000 is not a multiple of 1024, so it fails.
    return (w * h) % 1024 == 0;
}

int32_t frameSizeOf(const Aoi& aoi, int32_t sensorWidth, int32_t sensorHeight) {
    if (!aoiIsValid(aoi, sensorWidth, sensorHeight))
        return 0;
    // The area is exact here because the AOI has already been checked against the sensor size.
    return int32_t(aoi.area() + int64_t(kestryl::link::kFrameHeaderSize));
}

uint64_t videoMemoryBytes(int32_t sizeGiB) {
    // Only 1, 2, 4, 8 and 16 are recognised; any other value, such as 3, counts as 1 GiB.
    switch (sizeGiB) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return uint64_t(sizeGiB) * kGiB;
    default:
        return kGiB;
    }
}

uint64_t bankBoundaryFor(uint16_t configCode) {
    // Codes other than the five listed give 60 GiB.
    switch (configCode) {
    case 1:
        return 2 * kGiB;
    case 2:
        return 4 * kGiB;
    case 4:
        return 8 * kGiB;
    case 8:
        return 2 * kGiB;
    case 16:
        return 1 * kGiB;
    default:
        return 60 * kGiB;
    }
}

bool allocateFrames(MemoryAccount& memory, uint64_t bankBoundary, uint32_t frames, uint32_t frameSize,
                    Allocation& out) {
    const uint64_t size = uint64_t(frames) * frameSize;
    if (frameSize == 0 || memory.freeBytes < size)
        return false;
    uint64_t c = memory.cursor;
    uint64_t skipped = 0;
    // When the boundary falls inside the block, the start moves by (boundary − cursor) mod
    // frameSize. For cursor 0, boundary 1000 and frame size 300, skipped is 100 and frames start
    // at 100, 400, 700 and 1000.
    if (c < bankBoundary && bankBoundary < c + size) {
        skipped = (bankBoundary - c) % frameSize;
        c += skipped;
    }
    // The shift itself must still fit into the memory that is left.
    if (memory.freeBytes < size + skipped)
        return false;
    out.start = c;
    out.size = size;
    out.end = c + size;
    memory.cursor = c + size;
    // Skipped bytes count as used and are never handed out again.
    memory.freeBytes -= size + skipped;
    memory.used += size + skipped;
    return true;
}

RingLayout ringForFrameSize(uint64_t start, uint64_t end, uint64_t bankBoundary, uint32_t frameSize) {
    RingLayout ring;
    if (frameSize == 0 || end <= start)
        return ring;
    uint64_t usableEnd;
    if (start < bankBoundary && bankBoundary < end) {
        // The base is aligned so the boundary is a frame edge, and the end is trimmed to whole
        // frames past it. For start 0, end 2000, boundary 1000 and frame size 300, the base is
        // 100, the usable end is 1900 and the capacity is 6.
        ring.ringBase = start + (bankBoundary - start) % frameSize;
        usableEnd = end - (end - bankBoundary) % frameSize;
    } else {
        ring.ringBase = start;
        usableEnd = end - (end - start) % frameSize;
    }
    ring.capacity = usableEnd > ring.ringBase ? uint32_t((usableEnd - ring.ringBase) / frameSize) : 0;
    return ring;
}

TriggerSplit splitTrigger(int32_t capacity, int32_t positionType, int32_t positionValue, int32_t armMode) {
    TriggerSplit split;
    if (armMode == kArmModeGated) {
        // Gated mode always gives pre = 1: for capacity 100, post is 99.
        split.post = capacity - 1;
        split.pre = capacity - split.post;
        return split;
    }
    // Type 2 counts frames; any other type is a percentage. For capacity 200 at 25%, pre is 50 and
    // post is 150.
    int64_t pre = positionType == 2 ? int64_t(positionValue) : int64_t(capacity) * positionValue / 100;
    // A negative position is as meaningless as one beyond the capacity; both fall back to the middle.
    if (pre > capacity || pre < 0)
        pre = capacity / 2;
    split.pre = int32_t(pre);
    split.post = capacity - split.pre;
    return split;
}

uint32_t ringIndexOf(uint64_t triggerAddress, uint64_t ringBase, uint32_t capacity, uint32_t frameSize,
                     int32_t k) {
    if (capacity == 0 || frameSize == 0)
        return 0;
    // The trigger frame's ring index; an address below the base counts as index 0.
    const int64_t t = triggerAddress >= ringBase ? int64_t((triggerAddress - ringBase) / frameSize) : 0;
    int64_t i = t + k;
    // Wraps only once: for capacity 10, t = 2 and k = −5, i is −3 and becomes 7. An offset more
    // than one capacity away returns 0.
    if (i < 0)
        i += capacity;
    else if (i >= int64_t(capacity))
        i -= capacity;
    if (i < 0 || i >= int64_t(capacity))
        return 0;
    return uint32_t(i);
}

FrameRange frameRangeOf(int32_t pre, int32_t post, uint32_t framesWritten, bool hasRecording,
                        int32_t capacity) {
    FrameRange range;
    // For pre 40, post 60 and 30 frames written in a recording with capacity 100, the range is 30
    // to 59; otherwise it is −40 to 59.
    range.last = post - 1;
    if (hasRecording && int64_t(framesWritten) < capacity)
        range.first = post - int32_t(framesWritten);
    else
        range.first = -pre;
    return range;
}

FrameRatePlan planFrameRate(int32_t requestedFps, int32_t videoMode) {
    FrameRatePlan plan{requestedFps, requestedFps, 0};
    // Video mode 2, or a request of 500 or more, runs the sensor at the requested rate with no
    // skip.
    if (videoMode == 2 || requestedFps >= 500)
        return plan;
    struct Step {
        int32_t fps, skip;
    };
    static constexpr Step steps[] = {{250, 1}, {125, 3}, {100, 4}, {50, 9}, {25, 19}, {20, 24}};
    plan.sensorFps = 500;
    // Takes the first step at or below the request: 120 stores 100 with skip 4, keeping every
    // fifth of 500 frames.
    for (const Step& s : steps) {
        if (requestedFps >= s.fps) {
            plan.storedFps = s.fps;
            plan.skip = s.skip;
            return plan;
        }
    }
    plan.storedFps = 20; // below the slowest step the camera stores its slowest rate
    plan.skip = 24;
    return plan;
}

uint32_t framePeriodCount(int32_t sensorFps, uint32_t lineTimeNs) {
    if (sensorFps <= 0 || lineTimeNs == 0)
        return 0;
    // 500 fps with a 1000 ns line time gives 1e9 / 500 / 1000 = 2000.
    return uint32_t(1'000'000'000ull / uint64_t(sensorFps) / lineTimeNs);
}

} // namespace brisa
