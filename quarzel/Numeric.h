// Numeric conventions shared by every operation: overflow-checked integer
// arithmetic, checked narrowing into 8-bit channels, truncation (toward zero)
// and rounding (to nearest, ties to even). All throw the library's faults.
#pragma once

#include "quarzel/Faults.h"

#include <cmath>
#include <cstdint>

namespace quarzel {

// Overflow-checked 32-bit arithmetic; throws OverflowFault.
inline int32_t checkedAdd(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw OverflowFault("integer addition overflows");
    return r;
}
inline int32_t checkedSub(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw OverflowFault("integer subtraction overflows");
    return r;
}
inline int32_t checkedMul(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw OverflowFault("integer multiplication overflows");
    return r;
}

// Narrowing store into an 8-bit channel; throws RangeFault outside 0..255.
inline uint8_t toByte(int64_t value) {
    if (value < 0 || value > 255)
        throw RangeFault("value does not fit an 8-bit channel");
    return static_cast<uint8_t>(value);
}

// Converts a double to a 32-bit integer by truncation; throws RangeFault when it does not fit.
inline int32_t truncToInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        throw RangeFault("value does not fit a 32-bit integer");
    return static_cast<int32_t>(value);
}

// Round to nearest, ties to even (the default floating-point rounding mode).
inline int32_t roundToInt(double value) {
    return truncToInt(std::nearbyint(value));
}

} // namespace quarzel
