/*
 * Declares the camera settings record as a plain struct whose members mirror the 216-byte layout,
 * each member's comment giving its byte offset. The bytes are never copied directly into the
 * struct: toBytes and fromBytes build the layout field by field, so member order and padding do
 * not matter. recordText and setRecordText convert between std::string and char arrays that may be
 * zero-padded or fill their whole width. Records that compare equal produce the same bytes from
 * toBytes, because toBytes depends only on the members.
 */
#pragma once

// The camera's 216-byte settings record (returned by GetCurrentSettings and ReadEProm, stored by
// the camera with a CRC). Text fields are ASCII and not necessarily zero-terminated; use
// recordText() / setRecordText() to read and write them.

#include "common/link/LinkDateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestryl::link {

// Must equal the end of the last field, which the .cpp checks as 212 + 4.
inline constexpr std::size_t kCameraSettingsRecordSize = 216;
// The DAC texts fill bytes 30 through 85.
inline constexpr std::size_t kDacTextCount = 14;

// Reserved fields are kept, so a record read with fromBytes and written back with toBytes returns
// bytes the host does not interpret unchanged.
struct CameraSettingsRecord {
    std::array<char, 5> modelTag{};          // 0: "VIRK", zero-terminated
    std::array<char, 2> sensorCode{};        // 5: "13" for a 1280-pixel-wide sensor, else "02"
    char colourFilterCode = 0;               // 7: 'M'
    std::uint8_t reserved8 = 0;              // 8
    char reservedTextChar = 0;               // 9: '0'
    std::array<char, 4> shortSerialNumber{}; // 10: "0000"
    std::array<char, 2> firmwareMonth{};     // 14: "05"
    std::array<char, 2> firmwareDay{};       // 16: "21"
    std::array<char, 2> firmwareYear{};      // 18: "08"
    std::array<char, 5> pixelClock{};        // 20: "70312"
    std::array<char, 5> minimumRate{};       // 25: "06800"
    // Each entry has no length byte or terminator: all four chars are text, and recordText still
    // stops at the width.
    std::array<std::array<char, 4>, kDacTextCount> dacSettings{}; // 30: each "%04d"
    std::uint8_t waveInserterMode = 0;                            // 86
    std::uint8_t waveInserterAnalogRange = 0;                     // 87
    std::uint8_t waveInserterDigitalControlHigh = 0;              // 88: high byte of the digital control
    std::uint8_t waveInserterSamples = 0;                         // 89
    std::uint16_t hardwareOptionWord = 0;                         // 90
    std::uint32_t reserved92 = 0;                                 // 92
    std::array<char, 16> partNumber{};                            // 96: "KY512SC" or "ZUDivoRI"
    std::array<char, 16> serialNumber{};                          // 112: 12 hex digits of the 1-wire number
    std::int32_t programVersion = 0;                              // 128: 8074
    std::uint16_t cpuFpgaVersion = 0;                             // 132
    std::uint16_t memoryFpgaVersion = 0;                          // 134
    std::uint16_t imageFpgaRevision = 0;                          // 136
    std::uint16_t videoMemorySizeGiB = 0;                         // 138: 1, 2, 4, 8 or 16
    std::uint16_t memoryConfigurationCode = 0;                    // 140
    std::uint16_t viewAoiTop = 0;                                 // 142
    std::uint16_t viewAoiLeft = 0;                                // 144
    std::uint16_t viewAoiBottom = 0;                              // 146
    std::uint16_t viewAoiRight = 0;                               // 148
    std::uint16_t viewFps = 0;                                    // 150
    std::int32_t viewShutter = 0;                                 // 152
    std::uint8_t triggerArmFlags = 0;                             // 156
    std::uint8_t viewTriggerPositionValueLow = 0;                 // 157
    std::uint8_t viewTriggerPositionType = 0;                     // 158: 1 percent, 2 frames
    std::uint8_t videoOutputOn = 0;                               // 159
    std::uint8_t externalSyncMode = 0;                            // 160: 0..3
    std::uint8_t syncOutputMode = 0;                              // 161: 0, 1 or 4
    std::uint16_t sensorWidth = 0;                                // 162
    std::int32_t defaultSegmentSize = 0;                          // 164: frames
    LinkDateTime clock;                                           // 168
    std::int32_t viewDigitalShift = 0;                            // 184
    std::int32_t viewGain = 0;                                    // 188
    std::uint16_t segmentCounter = 0;                             // 192
    std::uint8_t videoMode = 0;                                   // 194: 0..2
    std::uint8_t debugMessageLevel = 0;                           // 195
    std::uint16_t defaultSegment = 0;                             // 196
    std::uint16_t sensorHeight = 0;                               // 198
    std::int16_t highTemperatureThreshold = 0;                    // 200: degrees Celsius
    std::int16_t faultTemperatureThreshold = 0;                   // 202
    std::int16_t highClearThreshold = 0;                          // 204
    std::int16_t faultClearThreshold = 0;                         // 206
    std::int32_t segmentCount = 0;                                // 208: segments including the view segment
    std::uint32_t reserved212 = 0;                                // 212

    using Bytes = std::array<std::uint8_t, kCameraSettingsRecordSize>;

    // The result always has exactly 216 bytes, each taken from a member.
    Bytes toBytes() const;
    // The fixed-extent parameter accepts a 216-byte array directly; a buffer of another or unknown
    // size must be converted explicitly.
    static CameraSettingsRecord fromBytes(std::span<const std::uint8_t, kCameraSettingsRecordSize> bytes);

    // Compares member by member, including reserved fields and any text bytes after a terminator.
    bool operator==(const CameraSettingsRecord&) const = default;
};

// A text field up to its first zero byte.
template <std::size_t N> std::string recordText(const std::array<char, N>& field) {
    // Stops at the first zero byte or at N. For example, "KY512SC" followed by nine zeros gives 7
    // chars, while 16 non-zero chars give all 16.
    std::size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    // Bytes after the first zero are dropped even when they are not zero.
    return std::string(field.data(), length);
}

// Writes `text` into a text field, truncated to the field, the rest zero.
template <std::size_t N> void setRecordText(std::array<char, N>& field, std::string_view text) {
    // Zero-filling first ensures that a shorter new text leaves nothing of the old one behind.
    field.fill('\0');
    // Longer text is cut without error; for example, "123456" in a 5-char field keeps "12345" with
    // no terminator.
    for (std::size_t i = 0; i < N && i < text.size(); ++i) {
        field[i] = text[i];
    }
}

} // namespace kestryl::link
