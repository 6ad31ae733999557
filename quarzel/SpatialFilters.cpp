// Bitmap filters built on the convolution engines: Gaussian, box mean, high-pass
// sharpening and the weighted edge sharpener.
#include "quarzel/Convolution.h"
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarzel {
namespace {

// Size must lie in 0..100, and a NaN size fails the test too. From spread it derives sigma =
// 0.832555 / spread and, for size 0, a default size. For example, spread 1 gives 3 / 2 + 0.5 = 2,
// which is made odd to 3, and the kernel becomes {49, 100, 49}.
int32_t gaussian(Bitmap& bitmap, float spread, double size) {
    if (!(size >= 0 && size <= 100))
        return QRZL_NOT_APPLIED;
    // A spread of 0 has no width to offer; nothing is done rather than dividing by zero.
    if (spread == 0.0f || std::isnan(spread))
        return QRZL_NOT_APPLIED;
    const double sigma = 0.832555 / spread;
    if (size == 0)
        size = truncToInt(3.0 / (2.0 * spread) + 0.5);
    // The truncated size is forced odd so the kernel has one centre element: 4.7 becomes 5.7,
    // which gives count 5 and centre 2.
    if (truncToInt(size) % 2 == 0)
        size = size + 1;

    const int32_t count = truncToInt(size);
    if (count < 1)
        throw RangeFault("Gaussian kernel without elements");
    std::vector<double> kernel(static_cast<size_t>(count));
    // Since count is odd (2k + 1) and size lies in [count, count + 1), centre is k, so centre + i
    // and centre - i stay within 0..count - 1 for the checked at() calls.
    const int32_t centre = truncToInt(size / 2);
    for (int32_t i = 0; i <= centre; ++i) {
        // Each weight is 100 times the Gaussian at distance i, with 0.5 added before truncToInt.
        // The centre is always 100, and the kernel is symmetric because both mirror slots get the
        // same value.
        const double weight = truncToInt(100.0 * std::exp(-(double(i) * i) / (2.0 * sigma * sigma)) + 0.5);
        kernel.at(static_cast<size_t>(centre + i)) = weight;
        kernel.at(static_cast<size_t>(centre - i)) = weight;
    }

    bitmap.setPixelFormat24();
    ImagePtr image = bitmapToImage(bitmap);
    convolve1D(*image, kernel.data(), count - 1, size);
    imageToBitmap(*image, bitmap);
    return QRZL_OK;
}

// Convolves a copy of the bitmap with `kernel` and writes the result back.
void convolveBitmap(Bitmap& bitmap, const matrixrec& kernel, float scale) {
    // The result goes into a separate image of the same size, so every output pixel is computed
    // from the untouched source.
    bitmap.setPixelFormat24();
    ImagePtr source = bitmapToImage(bitmap);
    ImagePtr result = makeImage(rowsOf(*source), colsOf(*source));
    convolve2D(*result, *source, kernel, scale);
    imageToBitmap(*result, bitmap);
}

// The box kernel is a size x size matrix: beyond 4096 (64 MB of weights) it is refused
// rather than left to exhaust memory.
constexpr int32_t kMaxBoxSize = 4096;

int32_t lowPassVar(Bitmap& bitmap, int32_t size) {
    if (size < 1)
        return QRZL_NOT_APPLIED; // no window to average
    // The size check runs before checkedMul and makeMatrix, so an oversized mask never allocates
    // its weights.
    if (size > kMaxBoxSize)
        throw Fault(QRZL_E_NO_MEMORY, "mask too large");
    // The scale 1 / cells turns the sum of ones into a mean: size 3 gives 9 cells and a scale of
    // 1/9.
    const int32_t cells = checkedMul(size, size);
    MatrixPtr kernel = makeMatrix(size, size);
    for (int32_t r = 0; r < size; ++r)
        std::fill_n(kernel->cells[r], size, 1.0f);
    convolveBitmap(bitmap, *kernel, 1.0f / static_cast<float>(cells));
    return QRZL_OK;
}

int32_t highPass(Bitmap& bitmap, int32_t kind) {
    if (kind < 0 || kind > 3)
        return QRZL_NOT_APPLIED;
    // Kind 0 keeps the all-zero kernel, which turns the picture black.
    MatrixPtr kernel = kind == 1   ? makeKernel(kSharpen1)
                       : kind == 2 ? makeKernel(kSharpen2)
                       : kind == 3 ? makeKernel(kSharpen3)
                                   : makeMatrix(3, 3);
    // Scale 1 applies the chosen kernel's weights as they stand.
    convolveBitmap(bitmap, *kernel, 1.0f);
    return QRZL_OK;
}

int32_t weightedSharpener(Bitmap& bitmap, float weight) {
    // Accepts weights in 0..2, and the negated test also rejects NaN.
    if (!(weight >= 0 && weight <= 2))
        return QRZL_NOT_APPLIED;
    bitmap.setPixelFormat24();
    ImagePtr original = bitmapToImage(bitmap);
    const int32_t rows = rowsOf(*original);
    const int32_t cols = colsOf(*original);
    ImagePtr negative = makeImage(rows, cols);
    // The plane arrays let one loop cover red, green and blue in that order.
    uint8_t** originalPlanes[] = {original->red, original->green, original->blue};
    uint8_t** negativePlanes[] = {negative->red, negative->green, negative->blue};
    for (int p = 0; p < 3; ++p) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c)
                negativePlanes[p][r][c] = static_cast<uint8_t>(255 - originalPlanes[p][r][c]);
        }
    }
    MatrixPtr laplace = makeKernel(kLaplace8);
    const float third = 1.0f / 3.0f; // 0.33333334
    ImagePtr edgesOriginal = makeImage(rows, cols);
    ImagePtr edgesNegative = makeImage(rows, cols);
    // Both convolutions use the same kernel and scale, so the original and negative responses are
    // comparable.
    convolve2D(*edgesOriginal, *original, *laplace, third);
    convolve2D(*edgesNegative, *negative, *laplace, third);

    uint8_t** edgeA[] = {edgesOriginal->red, edgesOriginal->green, edgesOriginal->blue};
    uint8_t** edgeN[] = {edgesNegative->red, edgesNegative->green, edgesNegative->blue};
    const double w = weight;
    for (int p = 0; p < 3; ++p) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                // Each edge response is scaled by weight, capped at 255, and the two are averaged.
                // With weight 1, edgeA 40 and edgeN 20, e is 30, so an original 240 becomes
                // min(255, 270) = 255.
                const int32_t a = std::min(255, truncToInt(w * edgeA[p][r][c]));
                const int32_t b = std::min(255, truncToInt(w * edgeN[p][r][c]));
                const int32_t e = truncToInt((a + b) * 0.5);
                // The sum is formed in int after promotion, so it is capped at 255 rather than
                // wrapping. Since e is never negative, pixels only get brighter.
                originalPlanes[p][r][c] = static_cast<uint8_t>(std::min(255, originalPlanes[p][r][c] + e));
            }
        }
    }
    imageToBitmap(*original, bitmap);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Gaussian(QRZL_Bitmap* bitmap, float spread, double size) {
    return quarzel::bitmapOperation(bitmap,
                                    [&](quarzel::Bitmap& b) { return quarzel::gaussian(b, spread, size); });
}

QRZL_API int32_t QRZL_LowPassVarFilter(QRZL_Bitmap* bitmap, int32_t maskSize) {
    return quarzel::bitmapOperation(bitmap,
                                    [&](quarzel::Bitmap& b) { return quarzel::lowPassVar(b, maskSize); });
}

QRZL_API int32_t QRZL_HighPass(QRZL_Bitmap* bitmap, int32_t kind) {
    return quarzel::bitmapOperation(bitmap, [&](quarzel::Bitmap& b) { return quarzel::highPass(b, kind); });
}

QRZL_API int32_t QRZL_WeightedSharpener(QRZL_Bitmap* bitmap, float weight) {
    return quarzel::bitmapOperation(
        bitmap, [&](quarzel::Bitmap& b) { return quarzel::weightedSharpener(b, weight); });
}

} // extern "C"
