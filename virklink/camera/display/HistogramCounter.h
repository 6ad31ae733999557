#pragma once
// ComputeHistograms: red, green, blue and luminance counts of the display image.

#include "virklink/camera/display/DisplayTypes.h"

#include <QImage>

namespace display {

// `image` must be Format_BGR888. Luminance is min(255, round(0.299 R + 0.587 G + 0.114 B)).
void computeHistograms(const QImage& image, Histograms& histograms);

}  // namespace display
