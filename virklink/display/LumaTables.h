#pragma once
// Single-precision luminance weight products 0.299 i, 0.587 i and 0.114 i for i = 0..255, built
// once per process. Each entry is the single-precision product of the weight and i, so code that
// multiplies in single precision gets bit-identical values without the lookup.

#include <array>
#include <cstdint>

namespace display {

inline constexpr float kLumaRed = 0.299f;
inline constexpr float kLumaGreen = 0.587f;
inline constexpr float kLumaBlue = 0.114f;

struct LumaTables {
    std::array<float, 256> red{};
    std::array<float, 256> green{};
    std::array<float, 256> blue{};
};

// Thread-safe (built on first use by a function-local static).
const LumaTables& lumaTables();

// 0.299 R + 0.587 G + 0.114 B in single precision, summed in that order.
inline float luma(const LumaTables& t, uint8_t r, uint8_t g, uint8_t b) {
    return t.red[r] + t.green[g] + t.blue[b];
}

} // namespace display
