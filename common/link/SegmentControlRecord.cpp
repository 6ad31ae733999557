/*
 * Converts a segment slot record to and from its 136-byte little-endian image, one field at a time
 * at fixed byte offsets. toBytes and fromBytes each list the same offsets, so a field that moves
 * must change in both functions and in the offset comments of the struct. 32-bit fields take one
 * word each. 64-bit addresses and sizes take two words through the Le64 helpers, and the trigger
 * time fills the last bytes through LinkDateTime's own writer and reader.
 */
#include "common/link/SegmentControlRecord.h"

#include "common/link/ByteOrder.h"

namespace kestryl::link {

namespace {
// The trigger time ends the record. The assert pins 120 + LinkDateTime::kSize to 136, so kSize is
// 16.
constexpr std::size_t kTriggerTimeOffset = 120;
static_assert(kTriggerTimeOffset + LinkDateTime::kSize == kSegmentControlRecordSize);
} // namespace

SegmentControlRecord::Bytes SegmentControlRecord::toBytes() const {
    // Starts zeroed, so any byte not written by a field reads back as zero.
    Bytes out{};
    std::span<std::uint8_t> b(out);
    writeLeI32(b, 0, inUse);
    writeLeI32(b, 4, holdsRecording);
    writeLeI32(b, 8, preTriggerFrames);
    writeLeI32(b, 12, segmentNumber);
    // A 64-bit field spans two words, here bytes 16 to 23. That is why postTriggerFrames sits at
    // 24 and not at 20.
    writeLe64(b, 16, triggerFrameAddress);
    writeLeI32(b, 24, postTriggerFrames);
    writeLeI32(b, 28, aoiTop);
    writeLeI32(b, 32, aoiLeft);
    writeLeI32(b, 36, aoiBottom);
    writeLeI32(b, 40, aoiRight);
    writeLeI32(b, 44, frameCapacity);
    writeLeI32(b, 48, hardwareFrameCounter);
    writeLeI32(b, 52, fps);
    writeLeI32(b, 56, shutter);
    writeLeI32(b, 60, gain);
    writeLeI32(b, 64, digitalShiftRequested);
    writeLeI32(b, 68, digitalShiftApplied);
    writeLeI32(b, 72, triggerArmFlags);
    writeLeI32(b, 76, triggerPositionType);
    writeLeI32(b, 80, triggerPositionValue);
    writeLeI32(b, 84, triggerMicroseconds);
    writeLe64(b, 88, startAddress);
    writeLe64(b, 96, ringBaseAddress);
    writeLe64(b, 104, size);
    writeLe64(b, 112, endAddress);
    // The fixed-extent subspan hands writeTo exactly bytes 120 to 135, and the assert above checks
    // that at compile time.
    triggerTime.writeTo(b.subspan<kTriggerTimeOffset, LinkDateTime::kSize>());
    return out;
}

SegmentControlRecord
SegmentControlRecord::fromBytes(std::span<const std::uint8_t, kSegmentControlRecordSize> bytes) {
    SegmentControlRecord r;
    // A dynamic-extent view for the read helpers. The fixed-extent `bytes` is kept so the
    // trigger-time subspan can be checked at compile time.
    std::span<const std::uint8_t> b(bytes);
    r.inUse = readLeI32(b, 0);
    r.holdsRecording = readLeI32(b, 4);
    r.preTriggerFrames = readLeI32(b, 8);
    r.segmentNumber = readLeI32(b, 12);
    r.triggerFrameAddress = readLe64(b, 16);
    r.postTriggerFrames = readLeI32(b, 24);
    r.aoiTop = readLeI32(b, 28);
    r.aoiLeft = readLeI32(b, 32);
    r.aoiBottom = readLeI32(b, 36);
    r.aoiRight = readLeI32(b, 40);
    r.frameCapacity = readLeI32(b, 44);
    r.hardwareFrameCounter = readLeI32(b, 48);
    r.fps = readLeI32(b, 52);
    r.shutter = readLeI32(b, 56);
    r.gain = readLeI32(b, 60);
    r.digitalShiftRequested = readLeI32(b, 64);
    r.digitalShiftApplied = readLeI32(b, 68);
    r.triggerArmFlags = readLeI32(b, 72);
    r.triggerPositionType = readLeI32(b, 76);
    r.triggerPositionValue = readLeI32(b, 80);
    r.triggerMicroseconds = readLeI32(b, 84);
    r.startAddress = readLe64(b, 88);
    r.ringBaseAddress = readLe64(b, 96);
    r.size = readLe64(b, 104);
    r.endAddress = readLe64(b, 112);
    // Read from `bytes` rather than `b`, so the 16-byte extent is known at compile time as in
    // toBytes.
    r.triggerTime = LinkDateTime::readFrom(bytes.subspan<kTriggerTimeOffset, LinkDateTime::kSize>());
    return r;
}

} // namespace kestryl::link
