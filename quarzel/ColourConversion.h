// One-pixel conversions between RGB (0..255) and HSV (hue in degrees, -1 for grey).
#pragma once

#include "quarzel/Quarzel.h"

namespace quarzel {

hsvvalue rgbToHsv(float r, float g, float b) noexcept;
// Each channel truncate(value * 255); throws RangeFault when one falls outside 0..255.
rgbvalue hsvToRgb(double h, double s, double v);

} // namespace quarzel
