/*
 * Resamples BGR888 images with a separable Lanczos-3 filter. For each axis, axisWeights
 * precomputes every output position's normalised weights and mirrored source indices.
 * resampleLanczos3 first applies the column taps to every source row into a float buffer, then
 * blends whole buffered rows with the row taps and rounds the result to bytes. outputSizeFor maps
 * the output-size setting to the target size.
 */
#include "virklink/display/LanczosResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace display {

namespace {

constexpr double kLobes = 3.0;

int32_t mirrorIndex(int32_t i, int32_t n) {
    // Reflect about the outer pixel edges until inside (images narrower than the kernel).
    while (i < 0 || i >= n) {
        // For n = 4: -1 reads 0, -2 reads 1, 4 reads 3 and 5 reads 2. For n = 1, i = 3 becomes -2,
        // then 1, then 0, which is why the loop repeats.
        i = i < 0 ? -i - 1 : 2 * n - i - 1;
    }
    return i;
}

// The taps of every output position along one axis: `taps` indices and weights per position.
struct AxisWeights {
    int32_t taps = 0;
    std::vector<int32_t> index;
    std::vector<float> weight;
};

AxisWeights axisWeights(int32_t sourceLength, int32_t outputLength) {
    AxisWeights a;
    const double scale = static_cast<double>(outputLength) / sourceLength;
    // Enlarging keeps stretch 1; halving (scale 0.5) gives stretch 2, so the kernel spans twice as
    // many source pixels.
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0; // widen the kernel when shrinking
    const double support = kLobes * stretch;
    // An odd tap count centred on the floor of the sample point: 7 taps at stretch 1, and 13 when
    // halving, where the support is 6.
    a.taps = static_cast<int32_t>(std::ceil(support)) * 2 + 1;
    a.index.resize(static_cast<std::size_t>(outputLength) * a.taps);
    a.weight.resize(a.index.size());
    std::vector<double> w(static_cast<std::size_t>(a.taps));
    for (int32_t x = 0; x < outputLength; ++x) {
        // Maps pixel centres: halving 100 to 50, output 0 samples 0.5, and first is floor(0.5) - 6
        // = -6, so its taps read -6..6 before mirroring.
        const double centre = (x + 0.5) / scale - 0.5;
        const int32_t first = static_cast<int32_t>(std::floor(centre)) - (a.taps - 1) / 2;
        double total = 0.0;
        for (int32_t k = 0; k < a.taps; ++k) {
            // Dividing the distance by stretch widens the kernel in source pixels, so shrinking
            // also low-pass filters.
            w[static_cast<std::size_t>(k)] = lanczos3((first + k - centre) / stretch);
            total += w[static_cast<std::size_t>(k)];
        }
        for (int32_t k = 0; k < a.taps; ++k) {
            const std::size_t slot = static_cast<std::size_t>(x) * a.taps + k;
            a.index[slot] = mirrorIndex(first + k, sourceLength);
            // Dividing by the total makes each position's weights sum to 1, so a flat image stays
            // flat even with truncated or widened kernels.
            a.weight[slot] = static_cast<float>(w[static_cast<std::size_t>(k)] / total);
        }
    }
    return a;
}

} // namespace

double lanczos3(double x) {
    x = std::abs(x);
    // The limit of the kernel at 0 is 1; returning it directly avoids computing 0 / 0.
    if (x < 1e-12) {
        return 1.0;
    }
    if (x >= kLobes) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    // sinc(x) sinc(x / 3) with sinc(t) = sin(pi t) / (pi t), combined into one division.
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

QSize outputSizeFor(int32_t outputSize, QSize input) {
    const auto scaled = [&](double f) {
        // Scaled sizes truncate toward zero: 641 x 481 at 1.5 gives 961 x 721.
        return QSize(static_cast<int>(input.width() * f), static_cast<int>(input.height() * f));
    };
    switch (outputSize) {
    case 1:
        return {1920, 1080};
    case 2:
        return {1280, 720};
    case 3:
        return {1280, 1024};
    case 4:
        return {640, 480};
    case 11:
        return scaled(1.5);
    case 12:
        return scaled(2.0);
    case 13:
        return scaled(2.5);
    case 14:
        return scaled(3.0);
    default:
        return input;
    }
}

QImage resampleLanczos3(const QImage& source, int32_t width, int32_t height) {
    const int32_t sw = source.width();
    const int32_t sh = source.height();
    // A non-positive target or an empty source gives a null image instead of zero-sized weight
    // tables.
    if (width <= 0 || height <= 0 || sw == 0 || sh == 0) {
        return {};
    }
    const AxisWeights across = axisWeights(sw, width);
    const AxisWeights down = axisWeights(sh, height);

    // Horizontal pass: every source row to the output width, three floats per pixel.
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 3;
    // Holds every source row already resampled to the output width, so the vertical pass can
    // combine whole rows.
    std::vector<float> horizontal(static_cast<std::size_t>(sh) * rowFloats);
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* in = source.constScanLine(y);
        float* out = horizontal.data() + static_cast<std::size_t>(y) * rowFloats;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t* idx = across.index.data() + static_cast<std::size_t>(x) * across.taps;
            const float* wt = across.weight.data() + static_cast<std::size_t>(x) * across.taps;
            float b = 0.0f, g = 0.0f, r = 0.0f;
            for (int32_t k = 0; k < across.taps; ++k) {
                // mirrorIndex keeps every index inside 0..sw - 1, so the read stays within the
                // scanline.
                const uint8_t* p = in + 3 * idx[k];
                b += wt[k] * p[0];
                g += wt[k] * p[1];
                r += wt[k] * p[2];
            }
            out[3 * x] = b;
            out[3 * x + 1] = g;
            out[3 * x + 2] = r;
        }
    }

    // Vertical pass: whole rows at a time, so the inner loop runs over contiguous floats.
    QImage result(width, height, QImage::Format_BGR888);
    std::vector<float> accumulator(rowFloats);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        const int32_t* idx = down.index.data() + static_cast<std::size_t>(y) * down.taps;
        const float* wt = down.weight.data() + static_cast<std::size_t>(y) * down.taps;
        float* acc = accumulator.data();
        for (int32_t k = 0; k < down.taps; ++k) {
            // Taps at or beyond the kernel's support have weight zero and would add nothing, so
            // their rows are skipped.
            if (wt[k] == 0.0f) {
                continue;
            }
            const float* row = horizontal.data() + static_cast<std::size_t>(idx[k]) * rowFloats;
            const float weight = wt[k];
            for (std::size_t i = 0; i < rowFloats; ++i) {
                acc[i] += weight * row[i];
            }
        }
        uint8_t* out = result.scanLine(y);
        for (std::size_t i = 0; i < rowFloats; ++i) {
            // The negative lobes can push sums below 0 or above 255. The value is rounded to the
            // nearest integer and then clamped into the byte range.
            out[i] = static_cast<uint8_t>(std::clamp(std::lrintf(acc[i]), 0L, 255L));
        }
    }
    return result;
}

} // namespace display
