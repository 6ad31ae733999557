#include "virklink/display/Chroma.h"

#include <algorithm>

namespace display {

ChromaAdjust::ChromaAdjust(int32_t percent) {
    // Only the nine steps 0, 25, ..., 200 scale; 100 is the identity and any other percentage
    // keeps the colour differences, which is the identity too.
    if (percent >= 0 && percent <= 200 && percent % 25 == 0 && percent != 100) {
        factor_ = static_cast<float>(percent) / 100.0f;
        identity_ = false;
    }
}

void ChromaAdjust::apply(int32_t& r, int32_t& g, int32_t& b) const {
    if (identity_) {
        return;
    }
    const float rf = static_cast<float>(r);
    const float gf = static_cast<float>(g);
    const float bf = static_cast<float>(b);
    const float y = 0.299f * rf + 0.587f * gf + 0.114f * bf;
    const float rNew = y + factor_ * (rf - y);
    const float bNew = y + factor_ * (bf - y);
    const float gNew = (y - (0.299f * rNew + 0.114f * bNew)) / 0.587f;
    const auto clampTruncate = [](float v) { return static_cast<int32_t>(std::clamp(v, 0.0f, 255.0f)); };
    r = clampTruncate(rNew);
    g = clampTruncate(gNew);
    b = clampTruncate(bNew);
}

} // namespace display
