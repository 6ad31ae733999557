#include "virklink/camera/SegmentInfo.h"

#include "virklink/camera/LittleEndian.h"

namespace {
uint64_t ReadU64(std::span<const uint8_t> b, std::size_t at) {
    // 64-bit quantities are two words, low word first.
    return static_cast<uint64_t>(camle::ReadU32(b, at)) |
           (static_cast<uint64_t>(camle::ReadU32(b, at + 4)) << 32);
}
}  // namespace

void SegmentInfo::CopyFromControlRecord(std::span<const uint8_t, kControlRecordSize> r) {
    InUse = camle::ReadI32(r, 0);
    HasData = camle::ReadI32(r, 4);
    PreTriggerFrames = camle::ReadI32(r, 8);
    TriggerFrameAddress = ReadU64(r, 16);
    PostTriggerFrames = camle::ReadI32(r, 24);
    AoiTop = camle::ReadI32(r, 28);
    AoiLeft = camle::ReadI32(r, 32);
    AoiBottom = camle::ReadI32(r, 36);
    AoiRight = camle::ReadI32(r, 40);
    Capacity = camle::ReadI32(r, 44);
    CapacityCopy = Capacity;
    Fps = camle::ReadI32(r, 52);
    ShutterUs = camle::ReadI32(r, 56);
    GainCode = camle::ReadI32(r, 60);
    DigitalShiftRequested = camle::ReadI32(r, 64);
    DigitalShiftApplied = camle::ReadI32(r, 68);
    OptionByte0 = r[72];
    OptionByte1 = r[73];
    TriggerPosition = camle::ReadI32(r, 80);
    TriggerMicroseconds = camle::ReadI32(r, 84);
    MemoryStart = ReadU64(r, 88);
    RingBase = ReadU64(r, 96);
    MemorySize = ReadU64(r, 104);
    MemoryEnd = ReadU64(r, 112);
    TriggerStamp.Year = camle::ReadU16(r, 120);
    TriggerStamp.Month = camle::ReadU16(r, 122);
    TriggerStamp.DayOfWeek = camle::ReadU16(r, 124);
    TriggerStamp.Day = camle::ReadU16(r, 126);
    TriggerStamp.Hour = camle::ReadU16(r, 128);
    TriggerStamp.Minute = camle::ReadU16(r, 130);
    TriggerStamp.Second = camle::ReadU16(r, 132);
    TriggerStamp.Millisecond = camle::ReadU16(r, 134);
}
