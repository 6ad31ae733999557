#pragma once
// The host's record of one camera memory segment: the fields of the camera's segment control
// record (common/link/SegmentControlRecord.h) that the host keeps, plus the host's own frame
// range and trigger time.

#include "common/link/SegmentControlRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct SegmentTriggerDateTime {
    uint16_t Year = 0, Month = 0, DayOfWeek = 0, Day = 0;
    uint16_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

struct SegmentInfo {
    static constexpr std::size_t kControlRecordSize = kestryl::link::kSegmentControlRecordSize;

    // Copied from the segment control record (its field names in the comments).
    int32_t InUse = 0;                // inUse
    int32_t HasData = 0;              // holdsRecording: holds a completed recording
    int32_t PreTriggerFrames = 0;     // preTriggerFrames
    uint64_t TriggerFrameAddress = 0; // triggerFrameAddress
    int32_t PostTriggerFrames = 0;    // postTriggerFrames
    int32_t AoiTop = 0, AoiLeft = 0, AoiBottom = 0, AoiRight = 0; // aoiTop .. aoiRight
    int32_t Capacity = 0;                                         // frameCapacity: maximum frame count
    int32_t CapacityCopy = 0;            // held in place of hardwareFrameCounter, which is not copied
    int32_t Fps = 0;                     // fps
    int32_t ShutterUs = 0;               // shutter
    int32_t GainCode = 0;                // gain
    int32_t DigitalShiftRequested = 0;   // digitalShiftRequested
    int32_t DigitalShiftApplied = 0;     // digitalShiftApplied
    uint8_t OptionByte0 = 0;             // triggerArmFlags, low byte
    uint8_t OptionByte1 = 0;             // triggerArmFlags, second byte
    int32_t TriggerPosition = 0;         // triggerPositionValue
    int32_t TriggerMicroseconds = 0;     // triggerMicroseconds
    uint64_t MemoryStart = 0;            // startAddress
    uint64_t RingBase = 0;               // ringBaseAddress
    uint64_t MemorySize = 0;             // size
    uint64_t MemoryEnd = 0;              // endAddress
    SegmentTriggerDateTime TriggerStamp; // triggerTime

    // Host values.
    int32_t FirstFrame = 0, LastFrame = 0, SaveStart = 0, SaveEnd = 0;
    int32_t DigitalShift = 0;
    double TriggerTime = 0.0; // date-time as days since 1899-12-30; 0 = unknown

    // Copies the record's fields into this entry, leaving the host values as they are.
    void CopyFromControlRecord(std::span<const uint8_t, kControlRecordSize> record);
};

using SegmentArray = std::vector<SegmentInfo>;
