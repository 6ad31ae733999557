#pragma once
// Output size: separable Lanczos-3 (windowed-sinc) resampling with mirrored edges.

#include <QImage>
#include <QSize>

#include <cstdint>

namespace display {

// Size the display image takes for `outputSize` (1..4 fixed sizes, 11..14 scale factors);
// the input size for 0 and unknown modes.
QSize outputSizeFor(int32_t outputSize, QSize input);

// The Lanczos-3 kernel value at distance x (sinc(x) sinc(x / 3) inside |x| < 3).
double lanczos3(double x);

// Resamples a Format_BGR888 image to width x height. Output pixel x samples the source at
// (x + 0.5) * srcWidth / width - 0.5; when shrinking the kernel is widened by the ratio so it
// also filters. Samples past an edge are mirrored (-1 reads 0, n reads n - 1). The two passes
// keep their intermediate values in single precision; results are rounded and clamped.
QImage resampleLanczos3(const QImage& source, int32_t width, int32_t height);

} // namespace display
