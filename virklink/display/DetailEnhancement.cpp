#include "virklink/display/DetailEnhancement.h"

#include "virklink/display/HotLoop.h"
#include "virklink/display/LumaTables.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

// Detail kernel: centre, then taps at distance 1..4 (symmetric).
constexpr float kCentre = 0.28125f;
constexpr float kTap1 = 0.0625f;
constexpr float kTap2 = -0.21875f;
constexpr float kTap3 = -0.03125f;
constexpr float kTap4 = 0.046875f;
constexpr float kCoring = 4.0f;
constexpr float kGreenFromLuma = 1.704f;
constexpr int32_t kReach = 4;

// Coring: values at or above 4 lose 4, at or below -4 gain 4, the rest become 0. Written without
// branches (v minus v clamped to +-4) so the loops vectorise.
inline float core(float v) {
    return v - std::min(std::max(v, -kCoring), kCoring);
}

// Round to nearest, halves to even, for |v| < 2^22: adding and removing 1.5 x 2^23 leaves no
// fraction bits, and the addition rounds in the default mode. Vectorises, unlike lrintf.
inline float roundHalfEven(float v) {
    constexpr float kMagic = 12582912.0f; // 1.5 x 2^23
    return (v + kMagic) - kMagic;
}

inline float clampToByteRange(float v) {
    return std::min(std::max(v, 0.0f), 255.0f);
}

inline int32_t roundToByte(float v) {
    return static_cast<int32_t>(clampToByteRange(roundHalfEven(std::max(std::min(v, 4.0e6f), -4.0e6f))));
}

// Enhanced luminance of one row at least kReach from the top and bottom: `rows[k]` is the
// luminance row at offset k - kReach. The first and last kReach pixels keep Y. Plain loops over
// contiguous rows, so the compiler vectorises them.
DISPLAY_HOT_LOOP void enhanceLumaRow(const float* const rows[2 * kReach + 1], float* __restrict e, int32_t w,
                                     float gain) {
    const float* y = rows[kReach];
    const float* u1 = rows[kReach - 1];
    const float* u2 = rows[kReach - 2];
    const float* u3 = rows[kReach - 3];
    const float* u4 = rows[kReach - 4];
    const float* d1 = rows[kReach + 1];
    const float* d2 = rows[kReach + 2];
    const float* d3 = rows[kReach + 3];
    const float* d4 = rows[kReach + 4];
    const int32_t edge = std::min(kReach, w);
    for (int32_t c = 0; c < edge; ++c) {
        e[c] = y[c];
        e[w - 1 - c] = y[w - 1 - c];
    }
    for (int32_t c = kReach; c + kReach < w; ++c) {
        const float horizontal = kCentre * y[c] + kTap1 * (y[c - 1] + y[c + 1]) +
                                 kTap2 * (y[c - 2] + y[c + 2]) + kTap3 * (y[c - 3] + y[c + 3]) +
                                 kTap4 * (y[c - 4] + y[c + 4]);
        const float vertical = kCentre * y[c] + kTap1 * (u1[c] + d1[c]) + kTap2 * (u2[c] + d2[c]) +
                               kTap3 * (u3[c] + d3[c]) + kTap4 * (u4[c] + d4[c]);
        e[c] = y[c] + core(horizontal * gain) + core(vertical * gain);
    }
}

// Enhanced luminance of a whole image held as a luminance plane.
void enhanceLuma(const float* Y, float* enhanced, int32_t w, int32_t h, float gain) {
    for (int32_t r = 0; r < h; ++r) {
        const float* y = Y + static_cast<std::size_t>(r) * w;
        float* e = enhanced + static_cast<std::size_t>(r) * w;
        if (r < kReach || r + kReach >= h) {
            std::copy(y, y + w, e);
            continue;
        }
        const float* rows[2 * kReach + 1];
        for (int32_t k = 0; k <= 2 * kReach; ++k) {
            rows[k] = y + static_cast<std::ptrdiff_t>(k - kReach) * w;
        }
        enhanceLumaRow(rows, e, w, gain);
    }
}

// Luminance of a grey row: the luminance table entries are these single-precision products,
// summed in this order.
DISPLAY_HOT_LOOP void greyLumaRow(const uint8_t* __restrict p, float* __restrict y, int32_t w) {
    for (int32_t c = 0; c < w; ++c) {
        const float v = static_cast<float>(p[c]);
        y[c] = kLumaRed * v + kLumaGreen * v + kLumaBlue * v;
    }
}

// Writes the enhanced grey row from its luminance `y` and enhanced luminance `e`.
DISPLAY_HOT_LOOP void greyEnhancedRow(const float* __restrict y, const float* __restrict e,
                                      uint8_t* __restrict p, int32_t w) {
    for (int32_t c = 0; c < w; ++c) {
        // Red and blue are equal for a grey pixel; only the green result is kept. The values
        // stay far inside the range where roundHalfEven is exact.
        const float rb = clampToByteRange(roundHalfEven(static_cast<float>(p[c]) - y[c] + e[c]));
        const float green = (e[c] - (kLumaRed * rb + kLumaBlue * rb)) * kGreenFromLuma;
        p[c] = static_cast<uint8_t>(clampToByteRange(roundHalfEven(green)));
    }
}

} // namespace

float enhancementGain(int32_t level) {
    switch (level) {
    case 1:
        return 1.0f;
    case 2:
        return 2.0f;
    case 3:
        return 4.0f;
    case 4:
        return 6.0f;
    default:
        return level > 4 ? 6.0f : 0.0f;
    }
}

void enhanceDetail(QImage& image, int32_t level, bool mono, std::vector<float>& scratch) {
    const float gain = enhancementGain(level);
    const int32_t w = image.width();
    const int32_t h = image.height();
    if (gain == 0.0f || w == 0 || h == 0) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    scratch.resize(2 * count);
    float* Y = scratch.data();
    float* enhanced = scratch.data() + count;
    const LumaTables& t = lumaTables();

    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* px = image.constScanLine(r);
        float* y = Y + static_cast<std::size_t>(r) * w;
        for (int32_t c = 0; c < w; ++c) {
            y[c] = luma(t, px[3 * c + 2], px[3 * c + 1], px[3 * c]);
        }
    }
    enhanceLuma(Y, enhanced, w, h, gain);

    for (int32_t r = 0; r < h; ++r) {
        uint8_t* px = image.scanLine(r);
        const float* y = Y + static_cast<std::size_t>(r) * w;
        const float* e = enhanced + static_cast<std::size_t>(r) * w;
        for (int32_t c = 0; c < w; ++c, px += 3) {
            const int32_t red = roundToByte(static_cast<float>(px[2]) - y[c] + e[c]);
            const int32_t blue = roundToByte(static_cast<float>(px[0]) - y[c] + e[c]);
            const int32_t green = roundToByte(
                (e[c] - (t.red[static_cast<std::size_t>(red)] + t.blue[static_cast<std::size_t>(blue)])) *
                kGreenFromLuma);
            if (mono) {
                px[0] = px[1] = px[2] = static_cast<uint8_t>(green);
            } else {
                px[0] = static_cast<uint8_t>(blue);
                px[1] = static_cast<uint8_t>(green);
                px[2] = static_cast<uint8_t>(red);
            }
        }
    }
}

void enhanceDetailGrey(Plane8& plane, int32_t level, std::vector<float>& scratch) {
    const float gain = enhancementGain(level);
    const int32_t w = plane.width;
    const int32_t h = plane.height;
    if (gain == 0.0f || w == 0 || h == 0) {
        return;
    }
    // Streams over the rows with a ring of the 9 luminance rows the filter reaches, so the
    // working set stays in cache: row r is rewritten only after the luminance of rows up to
    // r + 4 has been taken from the untouched pixels.
    constexpr int32_t kRing = 2 * kReach + 1;
    const auto width = static_cast<std::size_t>(w);
    scratch.resize((kRing + 1) * width);
    float* ring = scratch.data();
    float* __restrict enhanced = scratch.data() + kRing * width;
    const auto lumaRow = [&](int32_t r) { return ring + static_cast<std::size_t>(r % kRing) * width; };
    const auto computeLuma = [&](int32_t r) { greyLumaRow(plane.row(r), lumaRow(r), w); };

    int32_t computed = 0; // rows whose luminance is in the ring
    for (int32_t r = 0; r < h; ++r) {
        while (computed < h && computed <= r + kReach) {
            computeLuma(computed++);
        }
        const float* y = lumaRow(r);
        const float* e = y;
        if (r >= kReach && r + kReach < h) {
            const float* rows[kRing];
            for (int32_t k = 0; k < kRing; ++k) {
                rows[k] = lumaRow(r + k - kReach);
            }
            enhanceLumaRow(rows, enhanced, w, gain);
            e = enhanced;
        }
        greyEnhancedRow(y, e, plane.row(r), w);
    }
}

} // namespace display
