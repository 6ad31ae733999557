#pragma once
// Small pixel helpers the camera objects share: the 2x playback upscale, the 8-bit grey image of
// the AVI export, and the two region measures behind auto exposure and the image trigger.
// All images are Format_BGR888 unless stated.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

namespace display {

// Twice the width and height. Output (x, y) reads source (x / 2, y / 2): even/even copies it,
// odd x averages it with its right neighbour, odd y with the pixel below, odd/odd the 2 x 2 block
// (integer division). The 2-pixel border of the output stays black as created.
QImage upscale2x(const QImage& source);

// 8-bit grey image for the AVI export: palette entry i = (i, i, i) for i = 0..254; each pixel is
// the green byte of the source, 255 written as 254.
QImage greyForAvi(const QImage& source);

// Sum of 0.299 R + 0.587 G + 0.114 B over region.left <= x < right, top <= y < bottom, clipped
// to the image; `pixels` receives the number of pixels summed.
double sumLuminance(const QImage& image, const Region& region, int64_t* pixels = nullptr);

// Sum over the region of the largest absolute difference of the three bytes between `image` at
// (x, y) and `reference` at (x - left, y - top). Positions outside either image are skipped.
int64_t sumRegionDifference(const QImage& image, const QImage& reference, const Region& region);

// A copy of the region of `image` (the image-trigger reference); empty for an unset region.
QImage copyRegion(const QImage& image, const Region& region);

} // namespace display
