#pragma once
// Double-exposure view: two consecutive frames combined by the image library's overlay.

#include <QImage>

#include <cstdint>

namespace display {

// Library blend mode for a BlendMode (1 -> 4 min, 2 -> 5 max, 3 -> 3 average, 4 -> 2 red/green
// test); -1 for 0 and unknown values.
int32_t libraryBlendMode(int32_t blendMode);

// Combines `first` (frame n, the base) with `second` (frame n + 1, the overlay) into `display`,
// with no offset and black outside the overlay. BlendMode 0 does nothing. Returns 0, or the
// library's negative status (the display image is then left as it was).
int32_t blendFrames(const QImage& first, const QImage& second, int32_t blendMode, QImage& display);

} // namespace display
