#pragma once

// Explicit little-endian access to byte arrays. Every wire and file record of the camera link is
// (de)serialised through these helpers so that the layout never depends on struct padding or on
// the host's byte order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestryl::link {

inline std::uint8_t readU8(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes[offset];
}

inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline std::int32_t readLeI32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(readLe32(bytes, offset));
}

inline std::int16_t readLeI16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(readLe16(bytes, offset));
}

// 64-bit quantities travel as two 32-bit words, low word first.
inline std::uint64_t readLe64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint64_t>(readLe32(bytes, offset)) |
           (static_cast<std::uint64_t>(readLe32(bytes, offset + 4)) << 32);
}

// IEEE 754 single precision, stored as its 32-bit pattern.
inline float readLeF32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<float>(readLe32(bytes, offset));
}

inline void writeU8(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
}

inline void writeLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void writeLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    bytes[offset + 2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
    bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

inline void writeLeI32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    writeLe32(bytes, offset, static_cast<std::uint32_t>(value));
}

inline void writeLeI16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    writeLe16(bytes, offset, static_cast<std::uint16_t>(value));
}

inline void writeLe64(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value) {
    writeLe32(bytes, offset, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    writeLe32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void writeLeF32(std::span<std::uint8_t> bytes, std::size_t offset, float value) {
    writeLe32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

// Length-prefixed text in a field of 1 + maxChars bytes: a length byte, then the characters.
// A length byte above maxChars (a damaged record) is cut to maxChars so a read never leaves the
// field.
inline std::string readShortText(std::span<const std::uint8_t> bytes, std::size_t offset,
                                 std::size_t maxChars) {
    const std::size_t length = bytes[offset] < maxChars ? bytes[offset] : maxChars;
    const auto text = bytes.subspan(offset + 1, length);
    return std::string(text.begin(), text.end());
}

// Writes at most maxChars characters; the rest of the field is zeroed.
inline void writeShortText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t maxChars,
                           std::string_view text) {
    const std::size_t length = text.size() < maxChars ? text.size() : maxChars;
    bytes[offset] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < maxChars; ++i) {
        bytes[offset + 1 + i] = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
    }
}

} // namespace kestryl::link
