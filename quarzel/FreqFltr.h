// Frequency-domain building blocks shared by the spectrum exports, the radial
// filters and the Wiener restoration: image <-> spectrum conversion, the 2-D
// transform of a spectrum record and the working image of a bitmap.
//
// Spectra are never re-centred: after a forward transform the zero frequency
// sits at [0][0]. All functions throw the library's faults (Faults.h) and
// std::bad_alloc; none keeps state.
#pragma once

#include "quarzel/Bitmap.h"
#include "quarzel/QuarzelData.h"

#include <cstdint>

namespace quarzel {

// Transform length for `n` source elements: n itself when it is a power of two,
// otherwise the next power of two above it. Throws RangeFault for n <= 0 (there is
// no logarithm of 0) or when the padded length does not fit 32 bits.
int32_t paddedLength(int32_t n);

// A zero spectrum of the padded size with the image centred in its real planes
// (the odd spare row or column below or right of it).
ComplexPtr imageToComplex(const imagerec& image);

// Each pixel of `image` (its own size) becomes the clamped, truncated magnitude of
// the spectrum element at [row + rowOffset][col + colOffset]. Throws RangeFault,
// before writing anything, when that window does not lie inside the spectrum.
void complexToImage(const complex_imagerec& spectrum, imagerec& image);

// In-place 2-D transform of all six planes; direction -1 forward, 1 inverse.
void fft2D(complex_imagerec& spectrum, int32_t direction);

// The working image of the frequency-domain bitmap operations: the bitmap's
// height x width, holding the pixels of all but its last row and last column
// (those stay 0). The bitmap must be 24-bit.
ImagePtr workingImageOf(const Bitmap& bitmap);

// Magnitude of one spectrum element as an 8-bit channel: clamped to 0..255 and
// truncated; a value that is not a number gives 0.
uint8_t magnitudeToByte(float re, float im);

} // namespace quarzel
