#pragma once
// Writing a grey row into a 24-bit row: the same byte three times per pixel. Kept as a plain
// loop, which the compiler turns into interleaving vector stores.

#include <cstdint>

namespace display {

inline void expandGreyRow(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width) {
    for (int32_t c = 0; c < width; ++c) {
        const uint8_t v = in[c];
        out[3 * c] = v;
        out[3 * c + 1] = v;
        out[3 * c + 2] = v;
    }
}

}  // namespace display
