#pragma once
// Writing a grey row into a 24-bit row (the same byte three times per pixel). Done four pixels
// at a time as three 32-bit words, which is about twice as fast as single-byte stores.

#include <bit>
#include <cstdint>
#include <cstring>

namespace display {

inline void expandGreyRow(const uint8_t* in, uint8_t* out, int32_t width) {
    static_assert(std::endian::native == std::endian::little, "word layout assumes little-endian");
    int32_t c = 0;
    for (; c + 4 <= width; c += 4) {
        const uint32_t a = in[c];
        const uint32_t b = in[c + 1];
        const uint32_t d = in[c + 2];
        const uint32_t e = in[c + 3];
        // Bytes a a a b | b b d d | d e e e
        const uint32_t words[3] = {a * 0x010101u | b << 24, b * 0x0101u | d * 0x01010000u, d | e * 0x01010100u};
        std::memcpy(out + 3 * c, words, sizeof words);
    }
    for (; c < width; ++c) {
        out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = in[c];
    }
}

}  // namespace display
