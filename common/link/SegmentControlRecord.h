#pragma once

// The 136-byte record of one segment slot (0 = view segment, 1..32 recording segments):
// 34 little-endian 32-bit words, 64-bit quantities as two words, low word first. Video memory
// addresses and sizes are in bytes.

#include "common/link/LinkDateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestryl::link {

inline constexpr std::size_t kSegmentControlRecordSize = 136;

struct SegmentControlRecord {
    std::int32_t inUse = 0;                 // 0: 1 in use, 0 free
    std::int32_t holdsRecording = 0;        // 4: 1 when a completed recording is held
    std::int32_t preTriggerFrames = 0;      // 8
    std::int32_t segmentNumber = 0;         // 12
    std::uint64_t triggerFrameAddress = 0;  // 16
    std::int32_t postTriggerFrames = 0;     // 24: including the trigger frame
    std::int32_t aoiTop = 0;                // 28
    std::int32_t aoiLeft = 0;               // 32
    std::int32_t aoiBottom = 0;             // 36
    std::int32_t aoiRight = 0;              // 40
    std::int32_t frameCapacity = 0;         // 44
    std::int32_t hardwareFrameCounter = 0;  // 48: frames written when the recording completed
    std::int32_t fps = 0;                   // 52
    std::int32_t shutter = 0;               // 56
    std::int32_t gain = 0;                  // 60
    std::int32_t digitalShiftRequested = 0; // 64
    std::int32_t digitalShiftApplied = 0;   // 68
    std::int32_t triggerArmFlags = 0;       // 72: as settings offset 156; 0x22 after a reset
    std::int32_t triggerPositionType = 0;   // 76: 1 percent, 2 frames
    std::int32_t triggerPositionValue = 0;  // 80
    std::int32_t triggerMicroseconds = 0;   // 84: within the trigger's minute
    std::uint64_t startAddress = 0;         // 88
    std::uint64_t ringBaseAddress = 0;      // 96
    std::uint64_t size = 0;                 // 104
    std::uint64_t endAddress = 0;           // 112: start + size
    LinkDateTime triggerTime;               // 120

    using Bytes = std::array<std::uint8_t, kSegmentControlRecordSize>;

    Bytes toBytes() const;
    static SegmentControlRecord fromBytes(std::span<const std::uint8_t, kSegmentControlRecordSize> bytes);

    bool operator==(const SegmentControlRecord&) const = default;
};

} // namespace kestryl::link
