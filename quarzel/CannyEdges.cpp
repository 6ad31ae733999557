// The Canny pipeline: Gaussian smoothing of a private copy, central-difference
// gradients, non-maximum suppression, and the threshold stage QRZL_HysteresisThresh.
//
// Internally the gradient and magnitude maps are row-major planes; the export
// QRZL_HysteresisThresh takes the caller's maps as [column][row] arrays.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quarzel {
namespace {

// Rounds to nearest, ties to even, for |x| < 2^51: adding and removing 1.5 * 2^52
// leaves x rounded by the default (to-nearest-even) mode, in a form that vectorises.
inline double roundHalfEven(double x) {
    constexpr double kShift = 6755399441055744.0;
    return (x + kShift) - kShift;
}

struct SmoothingKernel {
    std::vector<float> weights;
    int32_t half = 0;
    double sum = 0;
};

// The smoothing kernel, or an empty one when its half length leaves no column to
// filter (both passes then change nothing, so a huge length costs no memory).
SmoothingKernel smoothingKernel(int32_t length, float sigma, int32_t cols) {
    int32_t n = length;
    if (n == 0)
        n = roundToInt(3.0 / (2.0 * static_cast<double>(sigma)));
    if (n % 2 == 0)
        n = checkedAdd(n, 1);
    if (n < 1)
        throw RangeFault("smoothing kernel without elements");
    if (static_cast<int64_t>((n - 1) / 2) * 2 >= cols)
        return SmoothingKernel{};
    const double spreadSigma = sigma == 0.0f ? static_cast<double>(std::numeric_limits<float>::min()) : sigma;
    const double cw = 0.832555 / spreadSigma;
    SmoothingKernel kernel;
    kernel.weights.assign(static_cast<size_t>(n), 0.0f);
    kernel.half = (n - 1) / 2;
    for (int32_t i = 0; i <= kernel.half; ++i) {
        const auto w = static_cast<float>(100.0 * std::exp(-(double(i) * i) / (2.0 * cw * cw)) + 0.5);
        kernel.weights[static_cast<size_t>(kernel.half - i)] = w;
        kernel.weights[static_cast<size_t>(kernel.half + i)] = w;
    }
    float sum = 0; // a 32-bit sum, as the weights are
    for (float w : kernel.weights)
        sum += w;
    kernel.sum = sum;
    return kernel;
}

// A weighted mean of bytes with positive weights: always 0..255 once rounded.
uint8_t smoothedByte(double weighted, double weightSum) {
    return static_cast<uint8_t>(std::clamp(roundHalfEven(weighted / weightSum), 0.0, 255.0));
}

// Horizontal pass into `across`, vertical pass back into `image`, both over the
// columns half..cols-1-half (and rows half..rows-1-half); other pixels keep their values.
void smooth(Bitmap& image, const SmoothingKernel& kernel) {
    const int32_t half = kernel.half;
    const int32_t rows = image.height();
    const int32_t cols = image.width();
    const int64_t firstByte = 3 * static_cast<int64_t>(half);
    const int64_t endByte = 3 * (static_cast<int64_t>(cols) - half);
    if (firstByte >= endByte)
        return;
    const float* k = kernel.weights.data() + half; // k[0] centre, k[l] the l-th neighbour
    Bitmap across(cols, rows, 24);
    std::vector<double> value(static_cast<size_t>(endByte));
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = image.row(r);
        for (int64_t x = firstByte; x < endByte; ++x)
            value[static_cast<size_t>(x)] = static_cast<double>(k[0]) * p[x];
        for (int32_t l = 1; l <= half; ++l) {
            const double w = k[l];
            const int64_t offset = 3 * static_cast<int64_t>(l);
            for (int64_t x = firstByte; x < endByte; ++x) {
                value[static_cast<size_t>(x)] += w * (p[x - offset] + p[x + offset]);
            }
        }
        uint8_t* out = across.row(r);
        for (int64_t x = firstByte; x < endByte; ++x)
            out[x] = smoothedByte(value[static_cast<size_t>(x)], kernel.sum);
    }
    for (int64_t r = half; r <= static_cast<int64_t>(rows) - 1 - half; ++r) {
        const auto row = static_cast<int32_t>(r);
        const uint8_t* centre = across.row(row);
        for (int64_t x = firstByte; x < endByte; ++x)
            value[static_cast<size_t>(x)] = static_cast<double>(k[0]) * centre[x];
        for (int32_t l = 1; l <= half; ++l) {
            const uint8_t* above = across.row(row - l);
            const uint8_t* below = across.row(row + l);
            const double w = k[l];
            for (int64_t x = firstByte; x < endByte; ++x)
                value[static_cast<size_t>(x)] += w * (above[x] + below[x]);
        }
        uint8_t* out = image.row(row);
        for (int64_t x = firstByte; x < endByte; ++x)
            out[x] = smoothedByte(value[static_cast<size_t>(x)], kernel.sum);
    }
}

// Row-major planes of the gradients and of the suppressed magnitude.
struct Maps {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<float> gx, gy, magnitude;
    size_t at(int32_t c, int32_t r) const { return static_cast<size_t>(r) * cols + c; }
};

Maps gradients(const Bitmap& smoothed) {
    Maps maps;
    maps.rows = smoothed.height();
    maps.cols = smoothed.width();
    const size_t size = static_cast<size_t>(maps.rows) * static_cast<size_t>(maps.cols);
    maps.gx.assign(size, 0.0f);
    maps.gy.assign(size, 0.0f);
    maps.magnitude.assign(size, 0.0f);
    for (int32_t r = 0; r < maps.rows; ++r) {
        const uint8_t* p = smoothed.row(r);
        float* gx = maps.gx.data() + maps.at(0, r);
        for (int32_t c = 1; c + 1 < maps.cols; ++c) {
            const int32_t d =
                (p[3 * c + 3] - p[3 * c - 3]) + (p[3 * c + 4] - p[3 * c - 2]) + (p[3 * c + 5] - p[3 * c - 1]);
            gx[c] = static_cast<float>(d / 3.0);
        }
    }
    for (int32_t r = 1; r + 1 < maps.rows; ++r) {
        const uint8_t* above = smoothed.row(r - 1);
        const uint8_t* below = smoothed.row(r + 1);
        float* gy = maps.gy.data() + maps.at(0, r);
        for (int32_t c = 0; c < maps.cols; ++c) {
            const int32_t d = (below[3 * c] - above[3 * c]) + (below[3 * c + 1] - above[3 * c + 1]) +
                              (below[3 * c + 2] - above[3 * c + 2]);
            gy[c] = static_cast<float>(d / 3.0);
        }
    }
    return maps;
}

void suppressNonMaxima(Maps& maps) {
    const int32_t rows = maps.rows;
    const int32_t cols = maps.cols;
    std::vector<double> m(maps.gx.size());
    for (size_t i = 0; i < m.size(); ++i) {
        const double x = maps.gx[i];
        const double y = maps.gy[i];
        m[i] = std::sqrt(x * x + y * y);
    }
    const auto M = [&](int32_t c, int32_t r) { return m[maps.at(c, r)]; };
    for (int32_t i = 1; i + 1 < rows; ++i) {
        for (int32_t j = 1; j + 1 < cols; ++j) {
            const double gx = maps.gx[maps.at(j, i)];
            const double gy = maps.gy[maps.at(j, i)];
            float& out = maps.magnitude[maps.at(j, i)];
            if (std::fabs(gx) < 0.01 && std::fabs(gy) < 0.01) {
                out = 0.0f;
                continue;
            }
            const double mag = M(j, i);
            const bool sameSign = gx * gy > 0;
            double t, u, v, w, a;
            // The two neighbours compared lie along the gradient, one on each side,
            // each interpolated between the axis neighbour and the diagonal one.
            if (std::fabs(gx) < std::fabs(gy)) {
                // Mostly vertical gradient: the rows above and below.
                t = std::fabs(gx) / std::fabs(gy);
                u = M(j, i + 1);
                v = M(j, i - 1);
                a = sameSign ? M(j + 1, i + 1) : M(j - 1, i + 1);
                w = sameSign ? M(j - 1, i - 1) : M(j + 1, i - 1);
            } else {
                // Mostly horizontal gradient: the columns left and right.
                t = std::fabs(gy) / std::fabs(gx);
                u = M(j - 1, i);
                v = M(j + 1, i);
                a = sameSign ? M(j - 1, i - 1) : M(j - 1, i + 1);
                w = sameSign ? M(j + 1, i + 1) : M(j + 1, i - 1);
            }
            const bool survives = mag > t * a + (1 - t) * u && t * w + (1 - t) * v < mag;
            out = survives ? static_cast<float>(std::min(255.0, 20.0 * mag)) : 0.0f;
        }
    }
}

// Black everywhere, white where an interior pixel's magnitude exceeds `high`.
// The low threshold takes no part: only the high one decides.
template <typename MagnitudeAt> void hysteresis(Bitmap& bitmap, int32_t high, MagnitudeAt magnitudeAt) {
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    for (int32_t r = 0; r < rows; ++r)
        std::memset(bitmap.row(r), 0, static_cast<size_t>(cols) * 3);
    const auto threshold = static_cast<double>(high);
    for (int32_t r = 1; r + 1 < rows; ++r) {
        uint8_t* p = bitmap.row(r);
        for (int32_t c = 1; c + 1 < cols; ++c) {
            if (static_cast<double>(magnitudeAt(c, r)) > threshold)
                std::memset(p + 3 * c, 255, 3);
        }
    }
}

int32_t canny(Bitmap& bitmap, int32_t high, int32_t length, float sigma) {
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const SmoothingKernel kernel = smoothingKernel(length, sigma, bitmap.width());
    Bitmap smoothed(bitmap.width(), bitmap.height(), 24);
    smoothed.copyPixelsFrom(bitmap);
    if (!kernel.weights.empty())
        smooth(smoothed, kernel);
    Maps maps = gradients(smoothed);
    suppressNonMaxima(maps);
    hysteresis(bitmap, high, [&](int32_t c, int32_t r) { return maps.magnitude[maps.at(c, r)]; });
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_CannyEdgeDetect(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length,
                                      float sigma) {
    (void)low; // only the high threshold decides the result
    return quarzel::bitmapOperation(
        bitmap, [&](quarzel::Bitmap& b) { return quarzel::canny(b, high, length, sigma); });
}

QRZL_API int32_t QRZL_CannyEdgeDetect2(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length,
                                       float sigma) {
    return QRZL_CannyEdgeDetect(bitmap, low, high, length, sigma);
}

QRZL_API int32_t QRZL_HysteresisThresh(QRZL_Bitmap* bitmap, dynSingleArr* direction, dynSingleArr* magnitude,
                                       int32_t low, int32_t high) {
    (void)direction; // not needed for the result
    (void)low;
    return quarzel::bitmapOperation(bitmap, [&](quarzel::Bitmap& b) {
        b.setPixelFormat24();
        b.requireRgb24();
        if (magnitude == nullptr)
            throw quarzel::InvalidArgument("null magnitude map");
        for (int32_t c = 1; c + 1 < b.width(); ++c) {
            if (magnitude[c] == nullptr)
                throw quarzel::InvalidArgument("magnitude map column missing");
        }
        quarzel::hysteresis(b, high, [&](int32_t c, int32_t r) { return magnitude[c][r]; });
        return QRZL_OK;
    });
}

} // extern "C"
