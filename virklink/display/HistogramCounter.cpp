/*
 * Counts red, green, blue and luminance histograms. For 24-bit images, RowHistogramCounter first
 * computes a row's luminance, then splits alternate pixels between two counter banks, and finish
 * sums the banks. For a grey plane, four interleaved counters give one count per value, which
 * fills all three colour histograms and the luminance histogram.
 */
#include "virklink/display/HistogramCounter.h"

#include "virklink/display/HotLoop.h"

#include <algorithm>
#include <vector>

namespace display {

namespace {

// roundedLuminance of every pixel of a row, in whole-row passes the compiler vectorises (eight
// pixels per AVX2 step). Sums reach 255000 + 500, so the quotient by 1000 is taken as
// ((s >> 3) * 33555) >> 22, which is exact over that range and stays within 32 bits.
DISPLAY_HOT_LOOP void luminanceRow(const uint8_t* __restrict bgr, uint8_t* __restrict out, int32_t width) {
    for (int32_t c = 0; c < width; ++c) {
        const uint8_t* p = bgr + 3 * c;
        const uint32_t halfUp = 299u * p[2] + 587u * p[1] + 114u * p[0] + 500u;
        // For white, halfUp = 255500: 255500 >> 3 = 31937, 31937 * 33555 = 1071646035 (under
        // 2^32), and >> 22 gives 255, the same as 255500 / 1000. When the weighted sum ends in
        // exactly 500, halfUp equals 1000 q: a sum of 2500 gives q = 3, which drops to 2, while
        // 1500 gives 2, which stays.
        uint32_t q = ((halfUp >> 3) * 33555u) >> 22;
        // An exact half rounds to the even neighbour.
        q -= static_cast<uint32_t>(halfUp == 1000u * q) & q & 1u;
        out[c] = static_cast<uint8_t>(q < 255u ? q : 255u);
    }
}

} // namespace

// A negative width sizes the buffer to zero, and addRow's loops then do nothing.
RowHistogramCounter::RowHistogramCounter(int32_t width)
    : width_(width), luminance_(static_cast<std::size_t>(std::max(width, 0))) {}

// `bgr` must hold width_ * 3 bytes; the luminance buffer is overwritten by each call.
void RowHistogramCounter::addRow(const uint8_t* bgr) {
    uint8_t* luminance = luminance_.data();
    luminanceRow(bgr, luminance, width_);
    Histograms& even = banks_[0];
    Histograms& odd = banks_[1];
    int32_t c = 0;
    // Pixel c counts in bank 0 and c + 1 in bank 1. For width 5, pixels 0 and 2 are counted here
    // and pixel 4 by the tail, all in the even bank, while 1 and 3 go to the odd bank.
    for (; c + 1 < width_; c += 2) {
        const uint8_t* p = bgr + 3 * c;
        ++even.blue[p[0]];
        ++even.green[p[1]];
        ++even.red[p[2]];
        ++even.luminance[luminance[c]];
        ++odd.blue[p[3]];
        ++odd.green[p[4]];
        ++odd.red[p[5]];
        ++odd.luminance[luminance[c + 1]];
    }
    if (c < width_) {
        const uint8_t* p = bgr + 3 * c;
        ++even.blue[p[0]];
        ++even.green[p[1]];
        ++even.red[p[2]];
        ++even.luminance[luminance[c]];
    }
}

// The banks are not cleared, so rows added after finish are counted on top of the earlier ones.
void RowHistogramCounter::finish(Histograms& histograms) const {
    for (std::size_t i = 0; i < 256; ++i) {
        histograms.red[i] = banks_[0].red[i] + banks_[1].red[i];
        histograms.green[i] = banks_[0].green[i] + banks_[1].green[i];
        histograms.blue[i] = banks_[0].blue[i] + banks_[1].blue[i];
        histograms.luminance[i] = banks_[0].luminance[i] + banks_[1].luminance[i];
    }
}

// Each scanline is read as width * 3 bytes, which is why the image must be BGR888.
void computeHistograms(const QImage& image, Histograms& histograms) {
    RowHistogramCounter counter(image.width());
    for (int32_t y = 0; y < image.height(); ++y) {
        counter.addRow(image.constScanLine(y));
    }
    counter.finish(histograms);
}

void computeGreyHistograms(const Plane8& plane, Histograms& histograms) {
    // Cleared first because the luminance entries below are added to with +=.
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
    // The 0..3 values left over go to the first counter: n = 10 leaves values 8 and 9.
    for (; i < n; ++i) {
        ++partial[0][v[i]];
    }
    for (std::size_t k = 0; k < 256; ++k) {
        const int32_t count = partial[0][k] + partial[1][k] + partial[2][k] + partial[3][k];
        histograms.red[k] = histograms.green[k] = histograms.blue[k] = count;
        const auto grey = static_cast<int32_t>(k);
        // For grey k the weights sum to 1000, so halfUp is 1000 k + 500 and the luminance is k
        // itself. The luminance histogram therefore equals the colour ones.
        histograms.luminance[static_cast<std::size_t>(roundedLuminance(grey, grey, grey))] += count;
    }
}

} // namespace display
