#include "virklink/camera/display/HistogramCounter.h"

#include "virklink/camera/display/LumaTables.h"

#include <algorithm>
#include <cmath>

namespace display {

void computeHistograms(const QImage& image, Histograms& histograms) {
    histograms = Histograms{};
    const LumaTables& luma = lumaTables();
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t* px = image.constScanLine(y);
        for (int32_t x = 0; x < image.width(); ++x, px += 3) {
            const uint8_t b = px[0];
            const uint8_t g = px[1];
            const uint8_t r = px[2];
            ++histograms.red[r];
            ++histograms.green[g];
            ++histograms.blue[b];
            // lrintf rounds halves to even in the default rounding mode.
            const long l = std::lrintf(display::luma(luma, r, g, b));
            ++histograms.luminance[static_cast<std::size_t>(std::min(255L, l))];
        }
    }
}

}  // namespace display
