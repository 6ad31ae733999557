#pragma once
// Writing a grey row into a 24-bit row: the same byte three times per pixel.

#include <cstdint>

namespace display {

// `in` holds `width` bytes, `out` 3 x `width`; they must not overlap.
void expandGreyRow(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width);

} // namespace display
