// The two convolution engines on imagerec records and the constant 3 x 3 kernels.
#pragma once

#include "quarzel/QuarzelData.h"

#include <array>

namespace quarzel {

using Kernel3x3 = std::array<float, 9>; // rows top to bottom

inline constexpr Kernel3x3 kLaplace8{-1, -1, -1, -1, 8, -1, -1, -1, -1};
inline constexpr Kernel3x3 kSharpen1{1, -2, 1, -2, 5, -2, 1, -2, 1};
inline constexpr Kernel3x3 kSharpen2{0, -1, 0, -1, 5, -1, 0, -1, 0};
inline constexpr Kernel3x3 kSharpen3{-1, -1, -1, -1, 9, -1, -1, -1, -1};
inline constexpr Kernel3x3 kSobelY{-1, -2, -1, 0, 0, 0, 1, 2, 1};
inline constexpr Kernel3x3 kSobelX{-1, 0, 1, -2, 0, 2, -1, 0, 1};

MatrixPtr makeKernel(const Kernel3x3& values);

// destination[i][j] = min(255, truncate(|scale * sum|)), sum the 32-bit float sum of
// kernel[k][l] * source[clamp(i + k - cy)][clamp(j + l - cx)] in kernel order; a scale of
// 0 means 1. The destination must be at least the source's size (else RangeFault) and
// may be the source itself.
void convolve2D(imagerec& destination, const imagerec& source, const matrixrec& kernel, float scale);

// Separable symmetric filter in place: kernel[0..lastIndex], length L (see Convolve1D).
void convolve1D(imagerec& image, const double* kernel, int32_t lastIndex, double length);

} // namespace quarzel
