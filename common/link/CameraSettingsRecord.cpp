/*
 * Converts CameraSettingsRecord to and from its 216-byte form by fixed byte offsets. toBytes and
 * fromBytes visit the same fields at the same offsets in the same order. Numbers go little-endian
 * through the ByteOrder helpers, and text arrays are copied byte for byte at their full width. The
 * clock is handed to LinkDateTime over a subspan of its own size. The static_asserts tie the
 * computed DAC and clock offsets to the literal offsets around them, so a change to either size
 * fails to compile, and any change to one function needs the matching change in the other.
 */
#include "common/link/CameraSettingsRecord.h"

#include "common/link/ByteOrder.h"

#include <algorithm>

namespace kestryl::link {

namespace {

// Copies all N chars, including zeros and whatever follows a terminator, so bytes read by readText
// come back unchanged; unlike writeShortText there is no length byte.
template <std::size_t N>
void writeText(std::span<std::uint8_t> bytes, std::size_t offset, const std::array<char, N>& text) {
    for (std::size_t i = 0; i < N; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
    }
}

// No terminator is looked for: the array gets exactly the N stored bytes, and recordText trims
// later.
template <std::size_t N>
void readText(std::span<const std::uint8_t> bytes, std::size_t offset, std::array<char, N>& text) {
    for (std::size_t i = 0; i < N; ++i) {
        text[i] = static_cast<char>(bytes[offset + i]);
    }
}

// The 14 DAC texts of 4 bytes start at byte 30 and end at 30 + 14 × 4 = 86, where waveInserterMode
// begins.
constexpr std::size_t kDacTextsOffset = 30;
constexpr std::size_t kDacTextWidth = 4;
constexpr std::size_t kClockOffset = 168;
static_assert(kDacTextsOffset + kDacTextCount * kDacTextWidth == 86);
// The clock starts at 168 and must end at 184, where viewDigitalShift begins.
static_assert(kClockOffset + LinkDateTime::kSize == 184);

} // namespace

CameraSettingsRecord::Bytes CameraSettingsRecord::toBytes() const {
    // Every byte from 0 to 215 is written by one of the fields below; the braces only give a
    // defined start.
    Bytes out{};
    std::span<std::uint8_t> b(out);
    writeText(b, 0, modelTag);
    writeText(b, 5, sensorCode);
    writeU8(b, 7, static_cast<std::uint8_t>(colourFilterCode));
    writeU8(b, 8, reserved8);
    writeU8(b, 9, static_cast<std::uint8_t>(reservedTextChar));
    writeText(b, 10, shortSerialNumber);
    writeText(b, 14, firmwareMonth);
    writeText(b, 16, firmwareDay);
    writeText(b, 18, firmwareYear);
    writeText(b, 20, pixelClock);
    writeText(b, 25, minimumRate);
    for (std::size_t i = 0; i < kDacTextCount; ++i) {
        writeText(b, kDacTextsOffset + i * kDacTextWidth, dacSettings[i]);
    }
    writeU8(b, 86, waveInserterMode);
    writeU8(b, 87, waveInserterAnalogRange);
    writeU8(b, 88, waveInserterDigitalControlHigh);
    writeU8(b, 89, waveInserterSamples);
    writeLe16(b, 90, hardwareOptionWord);
    writeLe32(b, 92, reserved92);
    writeText(b, 96, partNumber);
    writeText(b, 112, serialNumber);
    writeLeI32(b, 128, programVersion);
    writeLe16(b, 132, cpuFpgaVersion);
    writeLe16(b, 134, memoryFpgaVersion);
    writeLe16(b, 136, imageFpgaRevision);
    writeLe16(b, 138, videoMemorySizeGiB);
    writeLe16(b, 140, memoryConfigurationCode);
    writeLe16(b, 142, viewAoiTop);
    writeLe16(b, 144, viewAoiLeft);
    writeLe16(b, 146, viewAoiBottom);
    writeLe16(b, 148, viewAoiRight);
    writeLe16(b, 150, viewFps);
    writeLeI32(b, 152, viewShutter);
    writeU8(b, 156, triggerArmFlags);
    writeU8(b, 157, viewTriggerPositionValueLow);
    writeU8(b, 158, viewTriggerPositionType);
    writeU8(b, 159, videoOutputOn);
    writeU8(b, 160, externalSyncMode);
    writeU8(b, 161, syncOutputMode);
    writeLe16(b, 162, sensorWidth);
    writeLeI32(b, 164, defaultSegmentSize);
    // The templated subspan gives a span whose extent is LinkDateTime::kSize; b is dynamic, so
    // here the bounds are checked at run time rather than at compile time.
    clock.writeTo(b.subspan<kClockOffset, LinkDateTime::kSize>());
    writeLeI32(b, 184, viewDigitalShift);
    writeLeI32(b, 188, viewGain);
    writeLe16(b, 192, segmentCounter);
    writeU8(b, 194, videoMode);
    writeU8(b, 195, debugMessageLevel);
    writeLe16(b, 196, defaultSegment);
    writeLe16(b, 198, sensorHeight);
    // The four temperature thresholds are signed and go through writeLeI16, so a negative value
    // keeps its two's complement pattern.
    writeLeI16(b, 200, highTemperatureThreshold);
    writeLeI16(b, 202, faultTemperatureThreshold);
    writeLeI16(b, 204, highClearThreshold);
    writeLeI16(b, 206, faultClearThreshold);
    writeLeI32(b, 208, segmentCount);
    writeLe32(b, 212, reserved212);
    // The last field ends exactly at 216, so no byte of the record is left unassigned.
    static_assert(212 + 4 == kCameraSettingsRecordSize);
    return out;
}

CameraSettingsRecord
CameraSettingsRecord::fromBytes(std::span<const std::uint8_t, kCameraSettingsRecordSize> bytes) {
    CameraSettingsRecord r;
    std::span<const std::uint8_t> b(bytes);
    readText(b, 0, r.modelTag);
    readText(b, 5, r.sensorCode);
    // The raw byte becomes a char unchanged, including values that are not printable.
    r.colourFilterCode = static_cast<char>(readU8(b, 7));
    r.reserved8 = readU8(b, 8);
    r.reservedTextChar = static_cast<char>(readU8(b, 9));
    readText(b, 10, r.shortSerialNumber);
    readText(b, 14, r.firmwareMonth);
    readText(b, 16, r.firmwareDay);
    readText(b, 18, r.firmwareYear);
    readText(b, 20, r.pixelClock);
    readText(b, 25, r.minimumRate);
    for (std::size_t i = 0; i < kDacTextCount; ++i) {
        readText(b, kDacTextsOffset + i * kDacTextWidth, r.dacSettings[i]);
    }
    r.waveInserterMode = readU8(b, 86);
    r.waveInserterAnalogRange = readU8(b, 87);
    r.waveInserterDigitalControlHigh = readU8(b, 88);
    r.waveInserterSamples = readU8(b, 89);
    r.hardwareOptionWord = readLe16(b, 90);
    r.reserved92 = readLe32(b, 92);
    readText(b, 96, r.partNumber);
    readText(b, 112, r.serialNumber);
    r.programVersion = readLeI32(b, 128);
    r.cpuFpgaVersion = readLe16(b, 132);
    r.memoryFpgaVersion = readLe16(b, 134);
    r.imageFpgaRevision = readLe16(b, 136);
    r.videoMemorySizeGiB = readLe16(b, 138);
    r.memoryConfigurationCode = readLe16(b, 140);
    r.viewAoiTop = readLe16(b, 142);
    r.viewAoiLeft = readLe16(b, 144);
    r.viewAoiBottom = readLe16(b, 146);
    r.viewAoiRight = readLe16(b, 148);
    r.viewFps = readLe16(b, 150);
    r.viewShutter = readLeI32(b, 152);
    r.triggerArmFlags = readU8(b, 156);
    r.viewTriggerPositionValueLow = readU8(b, 157);
    r.viewTriggerPositionType = readU8(b, 158);
    r.videoOutputOn = readU8(b, 159);
    r.externalSyncMode = readU8(b, 160);
    r.syncOutputMode = readU8(b, 161);
    r.sensorWidth = readLe16(b, 162);
    r.defaultSegmentSize = readLeI32(b, 164);
    // Taken from the fixed-extent bytes rather than b, so the offset and size are checked against
    // 216 at compile time.
    r.clock = LinkDateTime::readFrom(bytes.subspan<kClockOffset, LinkDateTime::kSize>());
    r.viewDigitalShift = readLeI32(b, 184);
    r.viewGain = readLeI32(b, 188);
    r.segmentCounter = readLe16(b, 192);
    r.videoMode = readU8(b, 194);
    r.debugMessageLevel = readU8(b, 195);
    r.defaultSegment = readLe16(b, 196);
    r.sensorHeight = readLe16(b, 198);
    r.highTemperatureThreshold = readLeI16(b, 200);
    r.faultTemperatureThreshold = readLeI16(b, 202);
    r.highClearThreshold = readLeI16(b, 204);
    r.faultClearThreshold = readLeI16(b, 206);
    r.segmentCount = readLeI32(b, 208);
    r.reserved212 = readLe32(b, 212);
    return r;
}

} // namespace kestryl::link
