#pragma once
// Explicit little-endian access to byte arrays for the camera's frame header and the host's
// data block. Records are never copied as structs: padding and byte order are not ours to pick.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace camle {

inline uint16_t ReadU16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t ReadU32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline int32_t ReadI32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<int32_t>(ReadU32(b, at));
}

inline float ReadF32(std::span<const uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(ReadU32(b, at));
}

inline void WriteU16(std::span<uint8_t> b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteU32(std::span<uint8_t> b, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void WriteI32(std::span<uint8_t> b, std::size_t at, int32_t v) {
    WriteU32(b, at, static_cast<uint32_t>(v));
}

inline void WriteF32(std::span<uint8_t> b, std::size_t at, float v) {
    WriteU32(b, at, std::bit_cast<uint32_t>(v));
}

// Length-prefixed text in a field of 1 + maxChars bytes. A length byte above maxChars
// (a damaged block) is cut to maxChars so the read never leaves the field.
inline std::string ReadShortText(std::span<const uint8_t> b, std::size_t at, std::size_t maxChars) {
    std::size_t n = b[at];
    if (n > maxChars) n = maxChars;
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), n);
}

// Writes at most maxChars characters; the rest of the field is zeroed.
inline void WriteShortText(std::span<uint8_t> b, std::size_t at, std::size_t maxChars,
                           const std::string& text) {
    const std::size_t n = text.size() < maxChars ? text.size() : maxChars;
    b[at] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < maxChars; ++i)
        b[at + 1 + i] = i < n ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace camle
