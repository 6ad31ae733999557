#pragma once
// Step 1 of the conversion: the camera's 8-bit pixels become the mosaic image (AOI size, 24-bit)
// after the optional black subtraction. A mono pixel is grey; a colour pixel keeps only the
// colour its mosaic position carries. The value each pixel carries is also kept as a plane,
// which the colour steps read.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

namespace display {

struct MosaicResult {
    // Channel means of a colour frame (red, green, blue), each at least 1.
    std::array<int32_t, 3> means{1, 1, 1};
};

// Fills `mosaic` (resized to the AOI when needed) and `plane`. The caller has checked that the
// frame holds pixelOffset + width x height bytes and that the AOI is not empty.
MosaicResult buildMosaic(const FrameInput& frame, const SensorLayout& layout, const DisplaySettings& settings,
                         QImage& mosaic, Plane8& plane);

} // namespace display
