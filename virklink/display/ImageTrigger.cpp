/*
 * Measures the image trigger: the region difference sum is divided by the region area, scaled to a
 * rough percentage and rounded. It triggers only when enabled, at or above the threshold, and
 * while the camera is armed.
 */
#include "virklink/display/ImageTrigger.h"

#include "virklink/display/PixelHelpers.h"

#include <cmath>

namespace display {

ImageTriggerStep imageTriggerStep(const QImage& mosaic, const QImage& reference,
                                  const ImageTriggerInput& in) {
    ImageTriggerStep step;
    if (!in.region.isSet()) {
        return step;
    }
    const double area = static_cast<double>(in.region.right - in.region.left) *
                        static_cast<double>(in.region.bottom - in.region.top);
    if (area <= 0.0) {
        return step; // a degenerate region never triggers
    }
    // For example, a 10 x 10 region whose sum is 12800 has a mean of 128, so measured is
    // round(49.92) = 50. The value is reported even when no trigger fires.
    const double sum = static_cast<double>(sumRegionDifference(mosaic, reference, in.region));
    // 0.39 turns the mean byte difference (0..255) into roughly a percentage.
    step.measured = static_cast<int32_t>(std::nearbyint(sum / area * 0.39));
    step.trigger = in.enabled && step.measured >= in.threshold && in.state == kStateArm;
    return step;
}

} // namespace display
