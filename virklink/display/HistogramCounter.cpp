#include "virklink/display/HistogramCounter.h"

#include <vector>

namespace display {

namespace {

// Rounded luminance by the weighted sum 299 R + 587 G + 114 B (0..255000): the division and the
// halves-to-even step are done once per sum when the table is built, not once per pixel.
const std::vector<uint8_t>& luminanceBySum() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(255001);
        for (int32_t sum = 0; sum <= 255000; ++sum) {
            // roundedLuminance of any pixel whose weighted sum this is.
            const int32_t halfUp = sum + 500;
            int32_t q = halfUp / 1000;
            if (halfUp == 1000 * q) {
                q -= q & 1;
            }
            t[static_cast<std::size_t>(sum)] = static_cast<uint8_t>(q < 255 ? q : 255);
        }
        return t;
    }();
    return table;
}

inline uint8_t pixelLuminance(const uint8_t* table, const uint8_t* bgr) {
    return table[299u * bgr[2] + 587u * bgr[1] + 114u * bgr[0]];
}

}  // namespace

RowHistogramCounter::RowHistogramCounter(int32_t width) : width_(width), luminance_(luminanceBySum().data()) {}

void RowHistogramCounter::addRow(const uint8_t* bgr) {
    const uint8_t* table = luminance_;
    Histograms& even = banks_[0];
    Histograms& odd = banks_[1];
    int32_t c = 0;
    for (; c + 1 < width_; c += 2) {
        const uint8_t* p = bgr + 3 * c;
        ++even.blue[p[0]];
        ++even.green[p[1]];
        ++even.red[p[2]];
        ++even.luminance[pixelLuminance(table, p)];
        ++odd.blue[p[3]];
        ++odd.green[p[4]];
        ++odd.red[p[5]];
        ++odd.luminance[pixelLuminance(table, p + 3)];
    }
    if (c < width_) {
        const uint8_t* p = bgr + 3 * c;
        ++even.blue[p[0]];
        ++even.green[p[1]];
        ++even.red[p[2]];
        ++even.luminance[pixelLuminance(table, p)];
    }
}

void RowHistogramCounter::finish(Histograms& histograms) const {
    for (std::size_t i = 0; i < 256; ++i) {
        histograms.red[i] = banks_[0].red[i] + banks_[1].red[i];
        histograms.green[i] = banks_[0].green[i] + banks_[1].green[i];
        histograms.blue[i] = banks_[0].blue[i] + banks_[1].blue[i];
        histograms.luminance[i] = banks_[0].luminance[i] + banks_[1].luminance[i];
    }
}

void computeHistograms(const QImage& image, Histograms& histograms) {
    RowHistogramCounter counter(image.width());
    for (int32_t y = 0; y < image.height(); ++y) {
        counter.addRow(image.constScanLine(y));
    }
    counter.finish(histograms);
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
