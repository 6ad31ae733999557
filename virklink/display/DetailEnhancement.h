#pragma once
// Detail enhancement: a 9-tap detail filter on the luminance, horizontally and vertically,
// amplified by the level's gain and cored, is added back to the luminance; the colours follow.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace display {

// Gain of an enhancement level (1 -> 1.0, 2 -> 2.0, 3 -> 4.0, 4 -> 6.0), 0 when off.
float enhancementGain(int32_t level);

// Enhances `image` (Format_BGR888) in place. `mono` writes the new green value to all three
// bytes. `scratch` is reused between calls to avoid allocating per frame.
void enhanceDetail(QImage& image, int32_t level, bool mono, std::vector<float>& scratch);

// The same for a grey image kept as a plane (a mono camera's pixel has red = green = blue);
// gives exactly the bytes enhanceDetail gives for the grey 24-bit image.
void enhanceDetailGrey(Plane8& plane, int32_t level, std::vector<float>& scratch);

} // namespace display
