// Luminance 0.299 R + 0.587 G + 0.114 B of one pixel, in exact integer arithmetic.
//
// The weights are whole thousandths, so 1000 x luminance is an exact integer. Summed in
// floating point the weights do not add up to exactly 1: a grey pixel of level v comes
// out just below v for about a quarter of the levels, and truncation then loses a level
// (rounding likewise goes the wrong way at exact halves).
#pragma once

#include <cstdint>

namespace quarzel {

// 1000 x luminance, exact: 0 .. 255000.
constexpr int32_t luminanceThousandths(int32_t red, int32_t green, int32_t blue) {
    return 299 * red + 587 * green + 114 * blue;
}

// Luminance truncated: 0 .. 255.
constexpr int32_t truncatedLuminance(int32_t red, int32_t green, int32_t blue) {
    return luminanceThousandths(red, green, blue) / 1000;
}

// Luminance rounded to the nearest integer, halves to even: 0 .. 255.
constexpr int32_t roundedLuminance(int32_t red, int32_t green, int32_t blue) {
    const int32_t thousandths = luminanceThousandths(red, green, blue);
    const int32_t whole = thousandths / 1000;
    const int32_t rest = thousandths % 1000;
    return rest > 500 || (rest == 500 && whole % 2 != 0) ? whole + 1 : whole;
}

} // namespace quarzel
