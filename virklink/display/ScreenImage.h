#pragma once
// The display image in the form the screen paints fastest. A 24-bit display image has no fast
// path in the raster painter: every paint would convert the whole image again, spread over the
// thread pool. Converting it once into a 32-bit opaque image (the screen's own layout) leaves the
// paint a plain copy; the pixels are the same.

#include <QImage>

namespace display {

// Writes `image` as Format_RGB32 into `screen`, reusing its buffer when the size matches.
// Format_BGR888 takes the fast path; any other format goes through QImage's conversion.
void toScreenImage(const QImage& image, QImage& screen);

} // namespace display
