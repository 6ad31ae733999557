#pragma once
// ComputeHistograms: red, green, blue and luminance counts of the display image.

#include "virklink/display/DisplayTypes.h"

#include <QImage>

#include <array>
#include <vector>

namespace display {

// min(255, round(0.299 R + 0.587 G + 0.114 B)), rounding halves to even. Computed exactly in
// integers (thousandths), so a tie is a tie and not a matter of floating-point noise.
inline int32_t roundedLuminance(int32_t r, int32_t g, int32_t b) {
    // Round half up, then step back from an odd result that came from an exact half. Kept free
    // of branches: the rest is a coin toss for a natural image.
    const int32_t halfUp = 299 * r + 587 * g + 114 * b + 500;
    int32_t q = halfUp / 1000;
    const int32_t exactHalf = static_cast<int32_t>(halfUp - 1000 * q == 0);
    q -= exactHalf & q & 1;
    return q < 255 ? q : 255;
}

// Adds one display pixel to all four histograms (for steps that count while they write).
inline void countPixel(Histograms& h, uint8_t r, uint8_t g, uint8_t b) {
    ++h.red[r];
    ++h.green[g];
    ++h.blue[b];
    ++h.luminance[static_cast<std::size_t>(roundedLuminance(r, g, b))];
}

// Counts 24-bit rows into the four histograms, each row right after it is written while it is
// still in the first-level cache. Alternate pixels go to two banks of counters: neighbouring
// pixels often share values, and incrementing the same counter back to back waits for the
// previous store. The luminance is roundedLuminance, computed for the whole row first.
// Threading: one instance per thread.
class RowHistogramCounter {
public:
    explicit RowHistogramCounter(int32_t width);
    void addRow(const uint8_t* bgr);
    // Writes the sums of the counted rows into `histograms` (replacing what it held).
    void finish(Histograms& histograms) const;

private:
    int32_t width_;
    std::vector<uint8_t> luminance_; // of the row being counted
    std::array<Histograms, 2> banks_{};
};

// `image` must be Format_BGR888.
void computeHistograms(const QImage& image, Histograms& histograms);

// The histograms of the grey 24-bit image whose bytes the plane holds.
void computeGreyHistograms(const Plane8& plane, Histograms& histograms);

} // namespace display
