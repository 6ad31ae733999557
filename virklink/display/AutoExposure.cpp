/*
 * Takes one shutter step from the mean luminance over a region of the display image. The new
 * shutter scales the applied one by target over measured, and a measured 0 counts as 1.
 */
#include "virklink/display/AutoExposure.h"

#include "virklink/display/PixelHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace display {

AutoExposureStep autoExposureStep(const QImage& display, const AutoExposureInput& in) {
    AutoExposureStep step;
    const double area = static_cast<double>(in.region.right - in.region.left) *
                        static_cast<double>(in.region.bottom - in.region.top);
    const double mean = area > 0.0 ? sumLuminance(display, in.region) / area : 0.0;
    step.measured = static_cast<float>(mean);
    if (step.measured == 0.0f) {
        step.measured = 1.0f;
    }
    // Example: target 128, measured 64 and applied 1000 µs give 2000 µs. Within 25 µs of the
    // applied value, the last shutter is kept. setShutter is true only when the result differs
    // from the applied value.
    const double wanted = static_cast<double>(in.target) / step.measured * in.appliedShutterUs;
    if (std::abs(wanted - in.appliedShutterUs) <= 25.0) {
        // Close enough: keep the shutter chosen last time, so the loop settles.
        step.newShutterUs = in.lastShutterUs;
    } else {
        const double limited =
            std::clamp(std::nearbyint(wanted), 0.0, static_cast<double>(std::numeric_limits<int32_t>::max()));
        step.newShutterUs = static_cast<int32_t>(limited);
    }
    step.setShutter = step.newShutterUs != in.appliedShutterUs;
    return step;
}

} // namespace display
