#pragma once
// Image trigger: how much the mosaic image differs from a reference inside a region, in percent.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

namespace display {

struct ImageTriggerInput {
    Region region;         // ItRegion (left = -1: none)
    bool enabled = false;  // ImageTrigger
    int32_t threshold = 0; // ItThreshold, percent
    int32_t state = 0;     // camera state
};

struct ImageTriggerStep {
    int32_t measured = 0; // ItMeasured, percent
    bool trigger = false; // call the main window's trigger procedure
};

// `reference` has the region's size (see copyRegion).
ImageTriggerStep imageTriggerStep(const QImage& mosaic, const QImage& reference, const ImageTriggerInput& in);

} // namespace display
