#include <gtest/gtest.h>

#include "brisa/vmmgr/SegmentMath.h"

using namespace brisa;

TEST(SegmentMath, AoiValidationAndFrameSize) {
    struct Case {
        Aoi aoi;
        int32_t expectedSize;
    };
    const Case cases[] = {
        {{0, 0, 511, 511}, 512 * 512 + 384},  // full sensor
        {{0, 0, 31, 31}, 32 * 32 + 384},      // smallest square
        {{100, 8, 163, 135}, 64 * 128 + 384}, // anywhere on the sensor
        {{0, 0, 99, 99}, 0},                  // 100 x 100 is not a multiple of 1024
        {{10, 0, 10, 1023}, 0},               // top == bottom
        {{0, 20, 31, 20}, 0},                 // left == right
        {{0, 0, 1023, 511}, 0},               // taller than the sensor
        {{256, 0, 767, 511}, 0},              // fits in size but hangs off the sensor
        {{-1, 0, 30, 31}, 0},                 // negative row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.aoi.top << "," << c.aoi.left << "," << c.aoi.bottom << "," << c.aoi.right);
        EXPECT_EQ(frameSizeOf(c.aoi, 512, 512), c.expectedSize);
    }
}

TEST(SegmentMath, MemorySizeAndBankBoundaryCodes) {
    EXPECT_EQ(videoMemoryBytes(4), 4 * kGiB);
    EXPECT_EQ(videoMemoryBytes(16), 16 * kGiB);
    EXPECT_EQ(videoMemoryBytes(3), kGiB);
    EXPECT_EQ(videoMemoryBytes(0), kGiB);
    const std::pair<uint16_t, uint64_t> boundaries[] = {{1, 2 * kGiB}, {2, 4 * kGiB}, {4, 8 * kGiB},
                                                        {8, 2 * kGiB}, {16, kGiB},    {0, 60 * kGiB},
                                                        {3, 60 * kGiB}};
    for (auto [code, bytes] : boundaries)
        EXPECT_EQ(bankBoundaryFor(code), bytes) << "code " << code;
}

TEST(SegmentMath, AllocationMovesPastTheBankBoundary) {
    const uint32_t F = 512 * 512 + 384;
    const uint64_t B = 2 * kGiB;
    MemoryAccount memory;
    memory.reset(4 * kGiB);
    // Put the cursor 100 frames and 1000 bytes before the boundary: 400 frames would straddle it.
    const uint64_t c = B - 100ull * F - 1000;
    memory.cursor = c;
    memory.freeBytes = memory.total - c;
    memory.used = c;
    Allocation a;
    ASSERT_TRUE(allocateFrames(memory, B, 400, F, a));
    EXPECT_EQ(a.start, c + 1000); // (B - c) mod F
    EXPECT_EQ((B - a.start) % F, 0u) << "the boundary falls between two frames";
    EXPECT_EQ(a.size, 400ull * F);
    EXPECT_EQ(memory.cursor, a.end);
    EXPECT_EQ(memory.used, c + 400ull * F + 1000);
    EXPECT_EQ(memory.freeBytes + memory.used, memory.total);

    // A segment that does not fit changes nothing.
    const MemoryAccount before = memory;
    EXPECT_FALSE(allocateFrames(memory, B, 100000, F, a));
    EXPECT_EQ(memory.cursor, before.cursor);
    EXPECT_EQ(memory.freeBytes, before.freeBytes);

    // Memory that stays clear of the boundary is not shifted.
    MemoryAccount fresh;
    fresh.reset(4 * kGiB);
    ASSERT_TRUE(allocateFrames(fresh, B, 4, F, a));
    EXPECT_EQ(a.start, 0u);
}

TEST(SegmentMath, RingAfterAoiChangeKeepsFramesOffTheBoundary) {
    const uint64_t B = 2 * kGiB;
    const uint64_t start = B - 5000, end = B + 9000;
    const RingLayout ring = ringForFrameSize(start, end, B, 3000);
    EXPECT_EQ(ring.ringBase, start + 5000 % 3000);
    EXPECT_EQ((B - ring.ringBase) % 3000, 0u);
    EXPECT_EQ(ring.capacity, 4u); // 2000..14000 minus 0 at the end (9000 % 3000 == 0)
    const RingLayout plain = ringForFrameSize(0, 10000, B, 3000);
    EXPECT_EQ(plain.ringBase, 0u);
    EXPECT_EQ(plain.capacity, 3u);
}

TEST(SegmentMath, TriggerSplit) {
    struct Case {
        int32_t capacity, type, value, armMode, pre, post;
    };
    const Case cases[] = {
        {1000, 2, 1500, kArmModeSingle, 500, 500}, // beyond the capacity: half and half
        {1000, 2, 0, kArmModeSingle, 0, 1000},
        {1000, 2, 1000, kArmModeSingle, 1000, 0},
        {1000, 1, 50, kArmModeSingle, 500, 500},
        {7, 1, 50, kArmModeRearm, 3, 4}, // integer division
        {1000, 1, 100, kArmModeSingle, 1000, 0},
        {1000, 1, 30, kArmModeGated, 1, 999},    // gated: everything after the trigger
        {1000, 2, -5, kArmModeSingle, 500, 500}, // a negative position is as bad as a too large one
    };
    for (const Case& c : cases) {
        const TriggerSplit s = splitTrigger(c.capacity, c.type, c.value, c.armMode);
        EXPECT_EQ(s.pre, c.pre) << c.capacity << " type " << c.type << " value " << c.value;
        EXPECT_EQ(s.post, c.post) << c.capacity << " type " << c.type << " value " << c.value;
    }
}

TEST(SegmentMath, FrameIndexAndRangeOnAFullRing) {
    const uint32_t C = 10, F = 1000;
    const uint64_t base = 5000, trigger = base + 7 * F;
    const int32_t pre = 4, post = 6;
    const FrameRange full = frameRangeOf(pre, post, 25, true, C);
    EXPECT_EQ(full.first, -4);
    EXPECT_EQ(full.last, 5);
    // The oldest frame is the one after the newest in the ring.
    const uint32_t oldest = ringIndexOf(trigger, base, C, F, full.first);
    const uint32_t newest = ringIndexOf(trigger, base, C, F, full.last);
    EXPECT_EQ(newest, (7 + post - 1) % C);
    EXPECT_EQ(oldest, (newest + 1) % C);
    EXPECT_EQ(ringIndexOf(trigger, base, C, F, 0), 7u);
    // A trigger address beyond the ring gives frame 0 rather than an address outside the segment.
    EXPECT_EQ(ringIndexOf(base + 50 * F, base, C, F, 3), 0u);

    // Fewer frames written than the ring holds: the range starts at the first frame written.
    const FrameRange partial = frameRangeOf(pre, post, 8, true, C);
    EXPECT_EQ(partial.first, post - 8);
    EXPECT_EQ(partial.last, post - 1);
    // Trigger type 2 with 0 frames before it: the first frame is the trigger frame.
    EXPECT_EQ(frameRangeOf(0, 10, 10, true, 10).first, 0);
}

TEST(SegmentMath, FrameRatePlan) {
    struct Case {
        int32_t requested, videoMode, stored, sensor, skip;
    };
    const Case cases[] = {
        {260, 0, 250, 500, 1}, {250, 0, 250, 500, 1}, {499, 1, 250, 500, 1}, {130, 0, 125, 500, 3},
        {100, 0, 100, 500, 4}, {60, 0, 50, 500, 9},   {25, 0, 25, 500, 19},  {24, 0, 20, 500, 24},
        {20, 0, 20, 500, 24},  {19, 0, 20, 500, 24},  {500, 0, 500, 500, 0}, {10000, 0, 10000, 10000, 0},
        {260, 2, 260, 260, 0}, // video mode 2 runs the sensor at the rate asked for
    };
    for (const Case& c : cases) {
        const FrameRatePlan p = planFrameRate(c.requested, c.videoMode);
        EXPECT_EQ(p.storedFps, c.stored) << c.requested;
        EXPECT_EQ(p.sensorFps, c.sensor) << c.requested;
        EXPECT_EQ(p.skip, c.skip) << c.requested;
    }
    EXPECT_EQ(framePeriodCount(500, 100), 20000u);
    EXPECT_EQ(framePeriodCount(10000, 100), 1000u);
    EXPECT_EQ(framePeriodCount(0, 100), 0u);
}
