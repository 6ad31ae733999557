#include "virklink/camera/display/HistogramCounter.h"

namespace display {

namespace {

// One set of the four histograms. Neighbouring pixels often share values, and incrementing the
// same counter back to back waits for the previous store; alternating pixels between two banks
// halves those waits.
struct Bank {
    std::array<int32_t, 256> red{};
    std::array<int32_t, 256> green{};
    std::array<int32_t, 256> blue{};
    std::array<int32_t, 256> luminance{};

    void add(const uint8_t* px) {
        const uint8_t b = px[0];
        const uint8_t g = px[1];
        const uint8_t r = px[2];
        ++red[r];
        ++green[g];
        ++blue[b];
        ++luminance[static_cast<std::size_t>(roundedLuminance(r, g, b))];
    }
};

}  // namespace

void computeHistograms(const QImage& image, Histograms& histograms) {
    const int32_t w = image.width();
    const int32_t h = image.height();
    Bank even;
    Bank odd;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* px = image.constScanLine(y);
        int32_t x = 0;
        for (; x + 1 < w; x += 2, px += 6) {
            even.add(px);
            odd.add(px + 3);
        }
        if (x < w) {
            even.add(px);
        }
    }
    for (std::size_t i = 0; i < 256; ++i) {
        histograms.red[i] = even.red[i] + odd.red[i];
        histograms.green[i] = even.green[i] + odd.green[i];
        histograms.blue[i] = even.blue[i] + odd.blue[i];
        histograms.luminance[i] = even.luminance[i] + odd.luminance[i];
    }
}

void computeGreyHistograms(const Plane8& plane, Histograms& histograms) {
    histograms = Histograms{};
    // Four interleaved counters avoid stalls on runs of equal values.
    std::array<std::array<int32_t, 256>, 4> partial{};
    const uint8_t* v = plane.values.data();
    const std::size_t n = plane.values.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++partial[0][v[i]];
        ++partial[1][v[i + 1]];
        ++partial[2][v[i + 2]];
        ++partial[3][v[i + 3]];
    }
    for (; i < n; ++i) {
        ++partial[0][v[i]];
    }
    for (std::size_t k = 0; k < 256; ++k) {
        const int32_t count = partial[0][k] + partial[1][k] + partial[2][k] + partial[3][k];
        histograms.red[k] = histograms.green[k] = histograms.blue[k] = count;
        const auto grey = static_cast<int32_t>(k);
        histograms.luminance[static_cast<std::size_t>(roundedLuminance(grey, grey, grey))] += count;
    }
}

}  // namespace display
