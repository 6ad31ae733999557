/*
 * Fills a SegmentInfo from the camera's segment control record. The bytes are parsed by
 * SegmentControlRecord::fromBytes, and the parsed fields are copied one by one into the host's
 * field names. The host values (FirstFrame through TriggerTime) are not touched, so they keep
 * whatever the caller set before.
 */
#include "virklink/camera/SegmentInfo.h"

#include "common/link/SegmentControlRecord.h"

void SegmentInfo::CopyFromControlRecord(std::span<const uint8_t, kControlRecordSize> bytes) {
    const auto r = kestryl::link::SegmentControlRecord::fromBytes(bytes);
    InUse = r.inUse;
    HasData = r.holdsRecording;
    PreTriggerFrames = r.preTriggerFrames;
    TriggerFrameAddress = r.triggerFrameAddress;
    PostTriggerFrames = r.postTriggerFrames;
    AoiTop = r.aoiTop;
    AoiLeft = r.aoiLeft;
    AoiBottom = r.aoiBottom;
    AoiRight = r.aoiRight;
    Capacity = r.frameCapacity;
    // CapacityCopy is filled from frameCapacity, not from any counter in the record.
    CapacityCopy = Capacity;
    Fps = r.fps;
    ShutterUs = r.shutter;
    GainCode = r.gain;
    DigitalShiftRequested = r.digitalShiftRequested;
    DigitalShiftApplied = r.digitalShiftApplied;
    // The two option bytes are the low bytes of the trigger-arm word.
    const auto options = static_cast<uint32_t>(r.triggerArmFlags);
    // Example: a trigger-arm word of 0x00000302 gives OptionByte0 2 and OptionByte1 3; the two
    // higher bytes are dropped.
    OptionByte0 = static_cast<uint8_t>(options & 0xFF);
    OptionByte1 = static_cast<uint8_t>((options >> 8) & 0xFF);
    TriggerPosition = r.triggerPositionValue;
    TriggerMicroseconds = r.triggerMicroseconds;
    MemoryStart = r.startAddress;
    RingBase = r.ringBaseAddress;
    MemorySize = r.size;
    MemoryEnd = r.endAddress;
    TriggerStamp.Year = r.triggerTime.year;
    TriggerStamp.Month = r.triggerTime.month;
    TriggerStamp.DayOfWeek = r.triggerTime.dayOfWeek;
    TriggerStamp.Day = r.triggerTime.day;
    TriggerStamp.Hour = r.triggerTime.hour;
    TriggerStamp.Minute = r.triggerTime.minute;
    TriggerStamp.Second = r.triggerTime.second;
    TriggerStamp.Millisecond = r.triggerTime.millisecond;
}
