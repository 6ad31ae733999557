// The 216-byte settings record, the 136-byte segment record and the packed date and time.

#include "common/link/CameraSettingsRecord.h"
#include "common/link/LinkDateTime.h"
#include "common/link/SegmentControlRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace kestryl::link;

// Byte i is the low byte of i * 37 + 11; 37 is odd, so any 256 consecutive indices give 256
// different bytes, and records under 256 bytes hold no repeated value. For example, index 0 gives
// 11, index 1 gives 48 and index 7 gives 270 mod 256 = 14. A field read from, or written to, the
// wrong offset therefore returns a byte that does not match.
template <std::size_t N> std::array<std::uint8_t, N> distinctPattern() {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}

// Writes the lowest `width` bytes of value, least significant first, and drops any higher bytes.
// For example, 0x1234 with width 2 at offset 90 puts 0x34 at 90 and 0x12 at 91.
template <std::size_t N>
void putLe(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

TEST(CameraSettingsRecordTest, EveryByteSurvivesARoundTrip) {
    // If a field were missing or misplaced, some byte would come back different.
    const auto bytes = distinctPattern<kCameraSettingsRecordSize>();
    // Decoding and then encoding must give back the exact input, so every one of the record's
    // bytes must belong to some field.
    const CameraSettingsRecord record = CameraSettingsRecord::fromBytes(bytes);
    EXPECT_EQ(record.toBytes(), bytes);
}

// Starts from all zeros and sets one non-zero value per field, so a value that turns up in the
// wrong field, or a gap that does not stay zero, shows up either in a field check or in the final
// byte comparison.
TEST(CameraSettingsRecordTest, FieldsSitAtTheirOffsets) {
    std::array<std::uint8_t, kCameraSettingsRecordSize> bytes{};
    // The tag fills bytes 0 to 3, and byte 4 stays zero to end the text before the sensor code at
    // byte 5.
    const std::string_view model = "VIRK";
    std::copy(model.begin(), model.end(), bytes.begin());
    bytes[5] = '1';
    bytes[6] = '3';
    bytes[7] = 'M';
    bytes[9] = '0';
    const std::string_view dac0 = "0123";
    const std::string_view dac13 = "9876";
    std::copy(dac0.begin(), dac0.end(), bytes.begin() + 30);
    // DAC entries are four characters each from offset 30, so entry 13 fills bytes 82 to 85, just
    // before the wave inserter mode at 86.
    std::copy(dac13.begin(), dac13.end(), bytes.begin() + 30 + 13 * 4);
    bytes[86] = 2;
    bytes[88] = 0xAB;
    putLe(bytes, 90, 0x1234, 2);
    const std::string_view part = "ZUDivoRI";
    std::copy(part.begin(), part.end(), bytes.begin() + 96);
    const std::string_view serial = "0123456789AB";
    std::copy(serial.begin(), serial.end(), bytes.begin() + 112);
    putLe(bytes, 128, 8074, 4);
    putLe(bytes, 136, 0x0302, 2);
    putLe(bytes, 138, 16, 2);
    putLe(bytes, 142, 1, 2);
    putLe(bytes, 148, 1279, 2);
    putLe(bytes, 150, 1000, 2);
    // All four bytes are 0xFF except the lowest, 0xFE; the field decodes as -2, so viewShutter is
    // a signed 32-bit value.
    putLe(bytes, 152, 0xFFFFFFFE, 4);
    bytes[156] = 0x22;
    bytes[158] = 2;
    bytes[161] = 4;
    putLe(bytes, 162, 1280, 2);
    putLe(bytes, 164, 500, 4);
    // Year at 168 and millisecond at 182 are 14 bytes apart, the first and eighth 16-bit values of
    // the packed date and time.
    putLe(bytes, 168, 2026, 2);
    putLe(bytes, 182, 999, 2);
    putLe(bytes, 188, 7, 4);
    putLe(bytes, 192, 3, 2);
    bytes[195] = 1;
    putLe(bytes, 198, 1024, 2);
    putLe(bytes, 200, 38, 2);
    // -5 is stored as 0xFFFB and must decode back to -5, so this threshold is a signed 16-bit
    // value.
    putLe(bytes, 202, static_cast<std::uint16_t>(-5), 2);
    putLe(bytes, 206, 57, 2);
    putLe(bytes, 208, 3, 4);

    const CameraSettingsRecord r = CameraSettingsRecord::fromBytes(bytes);
    EXPECT_EQ(recordText(r.modelTag), "VIRK");
    EXPECT_EQ(std::string(r.sensorCode.begin(), r.sensorCode.end()), "13");
    EXPECT_EQ(r.colourFilterCode, 'M');
    EXPECT_EQ(r.reservedTextChar, '0');
    EXPECT_EQ(std::string(r.dacSettings[0].begin(), r.dacSettings[0].end()), "0123");
    EXPECT_EQ(std::string(r.dacSettings[13].begin(), r.dacSettings[13].end()), "9876");
    EXPECT_EQ(r.waveInserterMode, 2);
    EXPECT_EQ(r.waveInserterDigitalControlHigh, 0xAB);
    EXPECT_EQ(r.hardwareOptionWord, 0x1234);
    EXPECT_EQ(recordText(r.partNumber), "ZUDivoRI");
    EXPECT_EQ(recordText(r.serialNumber), "0123456789AB");
    EXPECT_EQ(r.programVersion, 8074);
    EXPECT_EQ(r.imageFpgaRevision, 0x0302);
    EXPECT_EQ(r.videoMemorySizeGiB, 16);
    EXPECT_EQ(r.viewAoiTop, 1);
    EXPECT_EQ(r.viewAoiRight, 1279);
    EXPECT_EQ(r.viewFps, 1000);
    EXPECT_EQ(r.viewShutter, -2);
    EXPECT_EQ(r.triggerArmFlags, 0x22);
    EXPECT_EQ(r.viewTriggerPositionType, 2);
    EXPECT_EQ(r.syncOutputMode, 4);
    EXPECT_EQ(r.sensorWidth, 1280);
    EXPECT_EQ(r.defaultSegmentSize, 500);
    EXPECT_EQ(r.clock.year, 2026);
    EXPECT_EQ(r.clock.millisecond, 999);
    EXPECT_EQ(r.viewGain, 7);
    EXPECT_EQ(r.segmentCounter, 3);
    EXPECT_EQ(r.debugMessageLevel, 1);
    EXPECT_EQ(r.sensorHeight, 1024);
    EXPECT_EQ(r.highTemperatureThreshold, 38);
    EXPECT_EQ(r.faultTemperatureThreshold, -5);
    EXPECT_EQ(r.faultClearThreshold, 57);
    EXPECT_EQ(r.segmentCount, 3);
    // Re-encoding must also reproduce every zero byte that no field check covers.
    EXPECT_EQ(r.toBytes(), bytes);
}

// setRecordText copies at most the field's length. A shorter text leaves a zero after it, while a
// text that fills the field has no terminator, and recordText then stops at the field's end.
TEST(CameraSettingsRecordTest, TextHelpersTruncateAndStopAtZero) {
    std::array<char, 5> tag{};
    setRecordText(tag, "VIRK");
    EXPECT_EQ(recordText(tag), "VIRK");
    EXPECT_EQ(tag[4], '\0');
    setRecordText(tag, "TOO-LONG");
    EXPECT_EQ(recordText(tag), "TOO-L"); // a full field has no terminating zero
    // An empty text must put a zero in the first byte, even though the field held text before.
    setRecordText(tag, "");
    EXPECT_EQ(recordText(tag), "");
}

TEST(SegmentControlRecordTest, EveryByteSurvivesARoundTrip) {
    const auto bytes = distinctPattern<kSegmentControlRecordSize>();
    EXPECT_EQ(SegmentControlRecord::fromBytes(bytes).toBytes(), bytes);
}

// 64-bit fields are two 32-bit words with the low word first; with putLe's byte order this is
// plain little-endian over eight bytes.
TEST(SegmentControlRecordTest, WideFieldsAreLowWordFirst) {
    std::array<std::uint8_t, kSegmentControlRecordSize> bytes{};
    putLe(bytes, 0, 1, 4);
    putLe(bytes, 12, 5, 4);
    // The value needs 33 bits: low word 0x23456788 goes to bytes 16 to 19 and high word 1 to bytes
    // 20 to 23.
    putLe(bytes, 16, 0x0000000123456788ull, 8);
    putLe(bytes, 44, 4000, 4);
    putLe(bytes, 72, 0x22, 4);
    // All ones must decode as -1, so the trigger position is a signed 32-bit value.
    putLe(bytes, 80, 0xFFFFFFFF, 4);
    putLe(bytes, 88, 0x0000000200000000ull, 8);
    putLe(bytes, 96, 0x0000000200001000ull, 8);
    putLe(bytes, 104, 0x0000000080000000ull, 8);
    putLe(bytes, 112, 0x0000000280000000ull, 8);
    // As in the settings record, year and millisecond are 14 bytes apart, from 120 to 134.
    putLe(bytes, 120, 2026, 2);
    putLe(bytes, 134, 321, 2);

    const SegmentControlRecord r = SegmentControlRecord::fromBytes(bytes);
    EXPECT_EQ(r.inUse, 1);
    EXPECT_EQ(r.segmentNumber, 5);
    EXPECT_EQ(r.triggerFrameAddress, 0x123456788ull);
    EXPECT_EQ(r.frameCapacity, 4000);
    EXPECT_EQ(r.triggerArmFlags, 0x22);
    EXPECT_EQ(r.triggerPositionValue, -1);
    EXPECT_EQ(r.startAddress, 0x200000000ull);
    EXPECT_EQ(r.ringBaseAddress, 0x200001000ull);
    EXPECT_EQ(r.size, 0x80000000ull);
    EXPECT_EQ(r.endAddress, 0x280000000ull);
    EXPECT_EQ(r.triggerTime.year, 2026);
    EXPECT_EQ(r.triggerTime.millisecond, 321);
    EXPECT_EQ(r.toBytes(), bytes);
}

// Each 32-bit word holds two 16-bit values, the earlier one in the low half. For example, word 0
// is 12 * 65536 + 2026 = 788458.
TEST(LinkDateTimeTest, PacksTwoValuesPerWordLowHalfFirst) {
    const LinkDateTime time{2026, 12, 0, 13, 23, 59, 58, 999};
    const auto words = time.toWords();
    EXPECT_EQ(words[0], (12 << 16) | 2026);
    EXPECT_EQ(words[1], (13 << 16) | 0);
    EXPECT_EQ(words[2], (59 << 16) | 23);
    EXPECT_EQ(words[3], (999 << 16) | 58);
    EXPECT_EQ(LinkDateTime::fromWords(words[0], words[1], words[2], words[3]), time);

    // A high half with bit 15 set makes a negative word; it must still unpack.
    const LinkDateTime extreme{0xFFFF, 0x8000, 1, 2, 3, 4, 5, 0xFFFF};
    const auto w = extreme.toWords();
    EXPECT_LT(w[0], 0);
    EXPECT_EQ(LinkDateTime::fromWords(w[0], w[1], w[2], w[3]), extreme);
}

} // namespace
