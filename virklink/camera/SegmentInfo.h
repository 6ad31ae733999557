#pragma once
// The host's record of one camera memory segment: the fields of the camera's 136-byte segment
// control record that the host keeps, plus the host's own frame range and trigger time.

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
    static constexpr std::size_t kControlRecordSize = 136;

    // Copied from the segment control record.
    int32_t InUse = 0;                  // offset 0
    int32_t HasData = 0;                // offset 4: holds a completed recording
    int32_t PreTriggerFrames = 0;       // offset 8
    uint64_t TriggerFrameAddress = 0;   // offset 16
    int32_t PostTriggerFrames = 0;      // offset 24
    int32_t AoiTop = 0, AoiLeft = 0, AoiBottom = 0, AoiRight = 0;  // offsets 28..40
    int32_t Capacity = 0;               // offset 44: maximum frame count
    int32_t CapacityCopy = 0;           // held in place of the word at 48, which is not copied
    int32_t Fps = 0;                    // offset 52
    int32_t ShutterUs = 0;              // offset 56
    int32_t GainCode = 0;               // offset 60
    int32_t DigitalShiftRequested = 0;  // offset 64
    int32_t DigitalShiftApplied = 0;    // offset 68
    uint8_t OptionByte0 = 0;            // offset 72
    uint8_t OptionByte1 = 0;            // offset 73
    int32_t TriggerPosition = 0;        // offset 80
    int32_t TriggerMicroseconds = 0;    // offset 84
    uint64_t MemoryStart = 0;           // offset 88
    uint64_t RingBase = 0;              // offset 96
    uint64_t MemorySize = 0;            // offset 104
    uint64_t MemoryEnd = 0;             // offset 112
    SegmentTriggerDateTime TriggerStamp;  // offset 120

    // Host values.
    int32_t FirstFrame = 0, LastFrame = 0, SaveStart = 0, SaveEnd = 0;
    int32_t DigitalShift = 0;
    double TriggerTime = 0.0;           // date-time as days since 1899-12-30; 0 = unknown

    // Copies the record's fields into this entry, leaving the host values as they are.
    void CopyFromControlRecord(std::span<const uint8_t, kControlRecordSize> record);
};

using SegmentArray = std::vector<SegmentInfo>;
