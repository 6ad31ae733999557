// Histogram operations on the HSV value of a 24-bit bitmap: the stretch
// QRZL_Histogram and the histogram matching QRZL_HistoRamp (equalisation or a rising
// or falling ramp). Hue and saturation are kept; only the value changes.
#include "quarzel/ColourConversion.h"
#include "quarzel/EnhancePixels.h"
#include "quarzel/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace quarzel {
namespace {

constexpr int kBins = 256;

// Every pixel of the bitmap in HSV, the value scaled to 0..255.
struct HsvPixels {
    std::vector<hsvvalue> pixels;

    explicit HsvPixels(Bitmap& bitmap) {
        pixels.reserve(static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height()));
        forEachPixel(bitmap, [&](uint8_t* p) {
            hsvvalue hsv = rgbToHsv(p[kRed], p[kGreen], p[kBlue]);
            hsv.v *= 255.0;
            pixels.push_back(hsv);
        });
    }

    template <typename Count> std::array<Count, kBins> histogram() const {
        std::array<Count, kBins> bins{};
        for (const hsvvalue& hsv : pixels)
            bins[binOf(hsv.v)] += 1;
        return bins;
    }

    static size_t binOf(double scaledValue) { return static_cast<size_t>(toByte(truncToInt(scaledValue))); }

    // Writes every pixel back with its new value newValue(scaled value) in 0..255.
    template <typename NewValue> void writeBack(Bitmap& bitmap, NewValue newValue) const {
        size_t index = 0;
        forEachPixel(bitmap, [&](uint8_t* p) {
            const hsvvalue& hsv = pixels[index++];
            const rgbvalue rgb = hsvToRgb(hsv.h, hsv.s, newValue(hsv.v) / 255.0);
            p[kRed] = rgb.r;
            p[kGreen] = rgb.g;
            p[kBlue] = rgb.b;
        });
    }
};

int32_t histogramStretch(Bitmap& bitmap, double percent) {
    if (!(percent >= 0.0 && percent <= 100.0))
        return QRZL_NOT_APPLIED;
    bitmap.requireRgb24();
    const HsvPixels hsv(bitmap);
    if (hsv.pixels.empty())
        return QRZL_OK;
    const std::array<int32_t, kBins> bins = hsv.histogram<int32_t>();

    // Clip the same count of pixels off each end of the histogram.
    const double clipPercentPerSide = (100.0 - percent) / 2.0;
    const int64_t clipCount =
        static_cast<int64_t>(static_cast<double>(hsv.pixels.size()) * clipPercentPerSide / 100.0);
    int32_t low = 0;
    for (int64_t sum = 0; low < kBins; ++low) {
        sum += bins[low];
        if (sum >= clipCount)
            break;
    }
    int32_t high = kBins - 1;
    for (int64_t sum = 0; high > 0; --high) {
        sum += bins[high];
        if (sum >= clipCount)
            break;
    }
    const float scale = static_cast<float>(255.0 / (high - low + 1));
    hsv.writeBack(bitmap, [&](double value) { return std::clamp((value - low) * scale, 0.0, 255.0); });
    return QRZL_OK;
}

// The map from value level to new level for ramp mode -1, 0 or 1, or nothing when the
// histogram has a single populated level (its cumulative total is then 0).
std::optional<std::array<uint8_t, kBins>> rampMap(const std::array<double, kBins>& bins, int32_t mode) {
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t k = 0; k < kBins; ++k) {
        if (bins[k] != 0.0) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    if (first < 0)
        return std::nullopt;
    // Cumulative counts by the trapezoid rule between neighbouring levels.
    std::array<double, kBins + 1> cumulative{};
    double sum = 0.0;
    for (int32_t k = first + 1; k <= last; ++k) {
        sum += (bins[k - 1] + bins[k]) / 2.0;
        cumulative[k] = std::trunc(sum + 0.5);
    }
    for (int32_t k = last + 1; k < kBins; ++k)
        cumulative[k] = cumulative[k - 1];
    const double total = cumulative[kBins - 1];
    if (total == 0.0)
        return std::nullopt;

    std::array<uint8_t, kBins> map{};
    for (int32_t k = 0; k < kBins; ++k) {
        double level = 0.0;
        if (mode == 0) {
            level = std::fabs((255.0 / total) * cumulative[k] + 0.5);
        } else {
            // Target density a * x + b over 0..255 holding `total` pixels: rising for mode 1,
            // falling for mode -1; level solves a/2 x^2 + b x = cumulative.
            const double a = (mode > 0 ? 2.0 : -2.0) * total / 65025.0;
            const double b = total / 255.0 - (a / 2.0) * 255.0;
            const double c = b / a;
            double x = c * c + (2.0 / a) * cumulative[k];
            if (x < 0.0)
                x = 0.0;
            level = mode > 0 ? std::fabs(std::sqrt(x) - c + 0.5) : std::fabs(-c - std::sqrt(x) + 0.5);
        }
        map[k] = toByte(truncToInt(level));
    }
    return map;
}

int32_t histogramRamp(Bitmap& bitmap, double ramp) {
    if (!(ramp >= -1.0 && ramp <= 1.0))
        return QRZL_NOT_APPLIED;
    bitmap.requireRgb24();
    const HsvPixels hsv(bitmap);
    const auto map = rampMap(hsv.histogram<double>(), static_cast<int32_t>(std::trunc(ramp)));
    if (!map)
        return QRZL_NOT_APPLIED;
    hsv.writeBack(bitmap, [&](double value) { return static_cast<double>((*map)[HsvPixels::binOf(value)]); });
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Histogram(QRZL_Bitmap* bitmap, double percent) {
    return quarzel::runGuarded(
        [&] { return quarzel::histogramStretch(quarzel::bitmapArgument(bitmap), percent); });
}

QRZL_API int32_t QRZL_HistoRamp(QRZL_Bitmap* bitmap, double ramp) {
    return quarzel::runGuarded([&] { return quarzel::histogramRamp(quarzel::bitmapArgument(bitmap), ramp); });
}

} // extern "C"
