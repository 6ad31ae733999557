#pragma once
// Doubling of a display image for file playback.

#include <QImage>

// Twice the width and height: each source pixel at even output positions, the mean of it and its
// right or lower neighbour between them, the mean of the 2 x 2 block on odd rows and columns.
// A 2-pixel border of the output stays black. 24-bit camera images only.
QImage UpscaleTwice(const QImage& source);
