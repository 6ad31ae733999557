#pragma once
// Pure arithmetic of the video memory manager: area-of-interest checks, frame sizes, the
// bank-boundary rule of segment allocation, the trigger split, ring indexes and the frame-rate
// plan. No hardware and no state beyond the arguments, so every rule is unit-testable.

#include <cstdint>

namespace brisa {

inline constexpr int kSegmentSlots = 33; // slot 0 is the view segment
inline constexpr uint64_t kGiB = 1ull << 30;

struct Aoi {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // In 64 bits, so that any corners a host sends give an exact width and height, valid or not.
    int64_t width() const { return int64_t(right) - left + 1; }
    int64_t height() const { return int64_t(bottom) - top + 1; }
    // Exact unless beyond the 64-bit range (corners near both ends of 32 bits), where it saturates.
    int64_t area() const;
};

// Valid when top < bottom, left < right, the size fits the sensor and width * height is a
// multiple of 1024 (the memory FPGA moves frames in 16-byte units).
bool aoiIsValid(const Aoi& aoi, int32_t sensorWidth, int32_t sensorHeight);
// Stored frame size (header + pixels), 0 for an invalid AOI.
int32_t frameSizeOf(const Aoi& aoi, int32_t sensorWidth, int32_t sensorHeight);

// Video memory in bytes for the size field of the settings record (GiB; unknown values count as 1).
uint64_t videoMemoryBytes(int32_t sizeGiB);
// Bank boundary for the memory configuration code read back from the memory FPGA.
uint64_t bankBoundaryFor(uint16_t configCode);

// Video memory bookkeeping: segments are laid out one after another, never compacted.
struct MemoryAccount {
    uint64_t total = 0;
    uint64_t freeBytes = 0;
    uint64_t used = 0;
    uint64_t cursor = 0;
    void reset(uint64_t totalBytes) {
        total = totalBytes;
        freeBytes = totalBytes;
        used = 0;
        cursor = 0;
    }
};

struct Allocation {
    uint64_t start = 0;
    uint64_t size = 0;
    uint64_t end = 0;
};

// Allocates frames * frameSize bytes so that no frame straddles the bank boundary.
// Returns false (and changes nothing) when the free memory is too small.
bool allocateFrames(MemoryAccount& memory, uint64_t bankBoundary, uint32_t frames, uint32_t frameSize,
                    Allocation& out);

struct RingLayout {
    uint64_t ringBase = 0;
    uint32_t capacity = 0;
};
// Ring base and capacity of existing segment memory [start, end) for a new frame size.
RingLayout ringForFrameSize(uint64_t start, uint64_t end, uint64_t bankBoundary, uint32_t frameSize);

inline constexpr int32_t kArmModeRearm = 1;
inline constexpr int32_t kArmModeSingle = 2;
inline constexpr int32_t kArmModeGated = 64;

struct TriggerSplit {
    int32_t pre = 0;
    int32_t post = 0;
};
// Pre- and post-trigger frame counts for capacity C and trigger position (type 1 percent, 2 frames).
TriggerSplit splitTrigger(int32_t capacity, int32_t positionType, int32_t positionValue, int32_t armMode);

// Ring index of frame number k (relative to the trigger frame).
uint32_t ringIndexOf(uint64_t triggerAddress, uint64_t ringBase, uint32_t capacity, uint32_t frameSize,
                     int32_t k);

struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
};
FrameRange frameRangeOf(int32_t pre, int32_t post, uint32_t framesWritten, bool hasRecording,
                        int32_t capacity);

// How a requested frame rate is produced: rates below 500 run the sensor at 500 and store
// every (skip + 1)-th frame, rounded down to the rates the skip counter can make.
struct FrameRatePlan {
    int32_t storedFps = 0; // value kept in the segment record
    int32_t sensorFps = 0; // rate the sensor runs at
    int32_t skip = 0;      // frame-skip count of the capture control register
};
FrameRatePlan planFrameRate(int32_t requestedFps, int32_t videoMode);

// Frame period count for the image FPGA: 10^9 / sensor rate / line time (ns).
uint32_t framePeriodCount(int32_t sensorFps, uint32_t lineTimeNs);

} // namespace brisa
