/*
 * Sharpens an image's luminance in place. It first computes a luma value for each pixel into
 * caller-owned scratch memory that is reused between calls. A symmetric 9-tap detail filter then
 * runs horizontally and vertically; each response is multiplied by a gain chosen from the level,
 * cored, and added to the luma. Each pixel's red and blue are then shifted by the luma change, and
 * green is rebuilt from the enhanced luma. Pixels within four of any edge keep their original
 * luma.
 */
#include "virklink/camera/display/DetailEnhancement.h"

#include "virklink/camera/display/LumaTables.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

// Detail kernel: centre, then taps at distance 1..4 (symmetric).
constexpr float kCentre = 0.28125f;
// The weights sum to zero (0.28125 - 2 × 0.140625), so a flat area gives no detail response.
constexpr float kTap1 = 0.0625f;
constexpr float kTap2 = -0.21875f;
constexpr float kTap3 = -0.03125f;
constexpr float kTap4 = 0.046875f;
constexpr float kCoring = 4.0f;
constexpr int32_t kReach = 4;

// Drops small responses as noise and shrinks the rest toward zero: 10 becomes 6, -3 becomes 0.
inline float core(float v) {
    return v >= kCoring ? v - kCoring : (v <= -kCoring ? v + kCoring : 0.0f);
}

inline uint8_t roundToByte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lrintf(v), 0L, 255L));
}

}  // namespace

float enhancementGain(int32_t level) {
    switch (level) {
    case 1: return 1.0f;
    case 2: return 2.0f;
    case 3: return 4.0f;
    case 4: return 6.0f;
    // Levels above 4 are capped at gain 6; 0 and negative levels give 0, which makes enhanceDetail
    // return without changing the image.
    default: return level > 4 ? 6.0f : 0.0f;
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
    // Holds the luma plane and the enhanced plane back to back; 640 × 480 needs 614400 floats.
    scratch.resize(2 * count);
    float* Y = scratch.data();             // luminance
    float* enhanced = scratch.data() + count;  // enhanced luminance
    const LumaTables& t = lumaTables();

    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* px = image.constScanLine(r);
        float* y = Y + static_cast<std::size_t>(r) * w;
        for (int32_t c = 0; c < w; ++c) {
            // Reads 3 bytes per pixel in blue, green, red order.
            y[c] = luma(t, px[3 * c + 2], px[3 * c + 1], px[3 * c]);
        }
    }
    // Pre-filling with the original luma leaves the border pixels, which the filter loop skips,
    // unchanged.
    std::copy(Y, Y + count, enhanced);

    // Rows and columns within kReach of an edge are skipped because the taps reach four pixels
    // away.
    for (int32_t r = kReach; r + kReach < h; ++r) {
        const float* y = Y + static_cast<std::size_t>(r) * w;
        const float* u1 = y - w;
        const float* u2 = y - 2 * w;
        const float* u3 = y - 3 * w;
        const float* u4 = y - 4 * w;
        const float* d1 = y + w;
        const float* d2 = y + 2 * w;
        const float* d3 = y + 3 * w;
        const float* d4 = y + 4 * w;
        float* e = enhanced + static_cast<std::size_t>(r) * w;
        for (int32_t c = kReach; c + kReach < w; ++c) {
            const float horizontal = kCentre * y[c] + kTap1 * (y[c - 1] + y[c + 1]) +
                                     kTap2 * (y[c - 2] + y[c + 2]) + kTap3 * (y[c - 3] + y[c + 3]) +
                                     kTap4 * (y[c - 4] + y[c + 4]);
            const float vertical = kCentre * y[c] + kTap1 * (u1[c] + d1[c]) + kTap2 * (u2[c] + d2[c]) +
                                   kTap3 * (u3[c] + d3[c]) + kTap4 * (u4[c] + d4[c]);
            e[c] = y[c] + core(horizontal * gain) + core(vertical * gain);
        }
    }

    for (int32_t r = 0; r < h; ++r) {
        uint8_t* px = image.scanLine(r);
        const float* y = Y + static_cast<std::size_t>(r) * w;
        const float* e = enhanced + static_cast<std::size_t>(r) * w;
        for (int32_t c = 0; c < w; ++c, px += 3) {
            const uint8_t red = roundToByte(static_cast<float>(px[2]) - y[c] + e[c]);
            const uint8_t blue = roundToByte(static_cast<float>(px[0]) - y[c] + e[c]);
            // Green is the enhanced luma minus the table contributions of the new red and blue,
            // scaled by 1.704.
            const uint8_t green = roundToByte((e[c] - (t.red[red] + t.blue[blue])) * 1.704f);
            if (mono) {
                // In mono mode that green value is written to all three channels.
                px[0] = px[1] = px[2] = green;
            } else {
                px[0] = blue;
                px[1] = green;
                px[2] = red;
            }
        }
    }
}

}  // namespace display
