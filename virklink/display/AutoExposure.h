#pragma once
// Auto exposure: one step after every live frame moves the shutter toward the luminance target.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

namespace display {

struct AutoExposureInput {
    Region region;                // AeRegion
    int32_t target = 0;           // AeTarget
    int32_t appliedShutterUs = 0; // AppliedShutterUs
    int32_t lastShutterUs = 0;    // AeLastShutter
};

struct AutoExposureStep {
    float measured = 1.0f;    // AeMeasured (0 counts as 1)
    int32_t newShutterUs = 0; // becomes AeLastShutter
    bool setShutter = false;  // pass newShutterUs to SetAutoShutter
};

// The mean divides by (right - left) x (bottom - top) of the region as given; an empty region
// measures 0, which counts as 1.
AutoExposureStep autoExposureStep(const QImage& display, const AutoExposureInput& in);

} // namespace display
