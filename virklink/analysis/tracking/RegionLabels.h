#pragma once
// Connected regions of a binary mask (pixels that share an edge are connected), numbered from 1
// in the order a row-by-row scan first meets them; background is 0.

#include <cstdint>
#include <vector>

namespace tracking {

// `mask` is w x h, row-major, non-zero = foreground. Returns the labels and sets `count`.
std::vector<int32_t> LabelRegions(const std::vector<uint8_t>& mask, int w, int h, int& count);

} // namespace tracking
