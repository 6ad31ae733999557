// Per-pixel colour effects and tone operations on 24-bit bitmaps: greyscale,
// hue as grey, sepia, solarise, invert, channel and YIQ extraction, brightness,
// contrast, colour offsets, channel limits, thresholds and the HSV shift.
#include "quarzel/ColourConversion.h"
#include "quarzel/EnhancePixels.h"
#include "quarzel/Luminance.h"
#include "quarzel/Numeric.h"

#include <algorithm>
#include <cmath>

namespace quarzel {
namespace {

// Brightness and contrast accept only levels in this range. For other levels they return
// QRZL_NOT_APPLIED and leave the pixels unchanged.
constexpr int32_t kLowestLevel = -150;
constexpr int32_t kHighestLevel = 150;

bool levelInRange(int32_t level) {
    return level >= kLowestLevel && level <= kHighestLevel;
}

// Hue on a scale of 40 per sextant (a full turn is 240), as a grey level.
uint8_t hueGrey(const uint8_t* pixel) {
    const int32_t red = pixel[kRed];
    const int32_t green = pixel[kGreen];
    const int32_t blue = pixel[kBlue];
    const int32_t maximum = std::max({red, green, blue});
    const int32_t minimum = std::min({red, green, blue});
    // Black and grey pixels have no hue and map to 0.
    if (maximum == 0 || maximum == minimum)
        return 0;
    const double delta = maximum - minimum;
    double hue = 0.0;
    // Pure red gives 0, pure green 80 and pure blue 160. Later tests win ties: for magenta (255,
    // 0, 255) the blue formula gives 200 rather than the red one's -40.
    if (red == maximum)
        hue = 40.0 * (green - blue) / delta;
    if (green == maximum)
        hue = 40.0 * (blue - red) / delta + 80.0;
    if (blue == maximum)
        hue = 40.0 * (red - green) / delta + 160.0;
    // Reds leaning to blue fall just below 0: they belong at the top of the circle.
    int32_t grey = roundToInt(hue);
    // For example, red 255, green 0, blue 10 gives -1.57, which rounds to -2 and becomes 238.
    if (grey < 0)
        grey += 240;
    return toByte(grey);
}

// Component 0 Y, 1 I, 2 Q of the pixel, truncated (toward zero); other components 0.
// The weights are whole thousandths, so the sums are exact in integers.
int32_t yiqComponent(int32_t component, int32_t red, int32_t green, int32_t blue) {
    switch (component) {
    case 0:
        return truncatedLuminance(red, green, blue);
    case 1:
        return (596 * red - 275 * green - 321 * blue) / 1000;
    case 2:
        return (212 * red - 523 * green + 311 * blue) / 1000;
    default:
        return 0;
    }
}

uint8_t sepiaChannel(int32_t grey, uint32_t tintChannel) {
    // Halfway between the grey and the tint channel, so grey 100 with tint 50 gives 75.
    return toByte(roundToInt((grey + static_cast<double>(tintChannel)) / 2.0));
}

// Hue brought into 0..<360 whatever the shift.
double normalisedHue(double hue) {
    // fmod keeps the sign of hue, so -30 stays -30 here and becomes 330.
    double wrapped = std::fmod(hue, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped;
}

double clampUnit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

} // namespace
} // namespace quarzel

using namespace quarzel;

extern "C" {

QRZL_API int32_t QRZL_Greyscale(QRZL_Bitmap* bitmap, int32_t mode) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        // Mode 0 is the truncated mean, e.g. (10 + 20 + 31) / 3 = 20. Mode 1 uses rounded
        // luminance. Any other mode returns QRZL_NOT_APPLIED without touching pixels.
        if (mode == 0) {
            forEachPixel(target, [](uint8_t* p) {
                setGrey(p, static_cast<uint8_t>((p[kRed] + p[kGreen] + p[kBlue]) / 3));
            });
        } else if (mode == 1) {
            forEachPixel(target, [](uint8_t* p) {
                setGrey(p, static_cast<uint8_t>(roundedLuminance(p[kRed], p[kGreen], p[kBlue])));
            });
        } else {
            return static_cast<int32_t>(QRZL_NOT_APPLIED);
        }
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_GrayScaleHue(QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        target.setPixelFormat24();
        forEachPixel(target, [](uint8_t* p) { setGrey(p, hueGrey(p)); });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_Sepia(int32_t tintColour, QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        target.setPixelFormat24();
        const uint32_t tint = static_cast<uint32_t>(tintColour);
        // The tint is 0x00BBGGRR: red sits in the low byte.
        const uint32_t tintRed = tint & 0xFF;
        const uint32_t tintGreen = (tint >> 8) & 0xFF;
        const uint32_t tintBlue = (tint >> 16) & 0xFF;
        forEachPixel(target, [&](uint8_t* p) {
            const int32_t grey = roundToInt((p[kRed] + p[kGreen] + p[kBlue]) / 3.0);
            p[kRed] = sepiaChannel(grey, tintRed);
            p[kGreen] = sepiaChannel(grey, tintGreen);
            p[kBlue] = sepiaChannel(grey, tintBlue);
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_Solar(QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [](uint8_t* p) {
            for (int i = 0; i < 3; ++i) {
                // Values of 128 and above are mirrored, e.g. 200 becomes 55, so no channel ends
                // above 127.
                if (p[i] >= 128)
                    p[i] = static_cast<uint8_t>(255 - p[i]);
            }
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_InvertColour(QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [](uint8_t* p) {
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<uint8_t>(255 - p[i]);
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_ExtractColour(QRZL_Bitmap* bitmap, int32_t channel) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [channel](uint8_t* p) {
            // Channel is a byte position within the pixel. A value outside 0..2 zeroes all three
            // bytes.
            for (int i = 0; i < 3; ++i) {
                if (i != channel)
                    p[i] = 0;
            }
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_ExtractYIQ(QRZL_Bitmap* bitmap, int32_t component) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [component](uint8_t* p) {
            // A component outside 0..2 yields 0, so the pixel turns black.
            setGrey(p, clampToByte(yiqComponent(component, p[kRed], p[kGreen], p[kBlue])));
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_Brightness(QRZL_Bitmap* bitmap, int32_t level) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        if (!levelInRange(level))
            return static_cast<int32_t>(QRZL_NOT_APPLIED);
        forEachPixel(target, [level](uint8_t* p) {
            for (int i = 0; i < 3; ++i)
                p[i] = clampToByte(static_cast<int64_t>(p[i]) + level);
        });
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_Contrast(QRZL_Bitmap* bitmap, int32_t level) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        if (!levelInRange(level))
            return static_cast<int32_t>(QRZL_NOT_APPLIED);
        // 0 at -150, 1 at 0, 2 at 150, held in a 32-bit float.
        const float factor = static_cast<float>(((level + 150) / 3.0) * 0.02);
        forEachPixel(target, [factor](uint8_t* p) {
            for (int i = 0; i < 3; ++i) {
                // Adding 0.5 before truncation rounds halves up. The result is held to 0..255.
                const double value = std::max(0.0, std::min(255.0, static_cast<double>(factor) * p[i] + 0.5));
                p[i] = static_cast<uint8_t>(value);
            }
        });
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_WorkOutColours(int32_t redDelta, int32_t greenDelta, int32_t blueDelta,
                                     QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [&](uint8_t* p) {
            // Widening to 64 bits keeps even extreme deltas from overflowing before the clamp.
            p[kRed] = clampToByte(static_cast<int64_t>(p[kRed]) + redDelta);
            p[kGreen] = clampToByte(static_cast<int64_t>(p[kGreen]) + greenDelta);
            p[kBlue] = clampToByte(static_cast<int64_t>(p[kBlue]) + blueDelta);
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_HistUpdate(int32_t low, int32_t high, int32_t channel, QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        target.requireRgb24();
        // Channel 0 selects all three byte positions. Channel 1 selects position 2, channel 2
        // position 1 and channel 3 position 0. Any other value selects none and returns QRZL_OK
        // unchanged.
        bool selected[3] = {channel == 0 || channel == 3, channel == 0 || channel == 2,
                            channel == 0 || channel == 1};
        if (!selected[kBlue] && !selected[kGreen] && !selected[kRed])
            return static_cast<int32_t>(QRZL_OK);
        // Every channel value lies below a low limit above 255 and above a high limit below 0,
        // so such a limit cannot be stored: fail before the first pixel changes. Limits beyond
        // the other ends are never needed.
        const bool hasPixels = target.width() > 0 && target.height() > 0;
        if (hasPixels && (low > 255 || high < 0))
            throw RangeFault("channel limit outside 0..255");
        forEachPixel(target, [&](uint8_t* p) {
            for (int i = 0; i < 3; ++i) {
                if (!selected[i])
                    continue;
                // Both tests use the original value, so when low exceeds high the high limit wins.
                // For example, with low 200 and high 100, 150 ends as 100.
                const int32_t original = p[i];
                if (original < low)
                    p[i] = static_cast<uint8_t>(low);
                if (original > high)
                    p[i] = static_cast<uint8_t>(high);
            }
        });
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_Threshold(QRZL_Bitmap* bitmap, int32_t level) {
    return runGuarded([&] {
        Bitmap& target = bitmapArgument(bitmap);
        if (level < 0 || level > 255)
            return static_cast<int32_t>(QRZL_NOT_APPLIED);
        forEachPixel(target, [level](uint8_t* p) {
            // Compares the HSV value, the largest channel, scaled to 0..255. A value equal to the
            // level turns black.
            const double value = rgbToHsv(p[kRed], p[kGreen], p[kBlue]).v * 255.0;
            setGrey(p, value <= level ? 0 : 255);
        });
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_BinaryImg(QRZL_Bitmap* bitmap, int32_t level) {
    return runGuarded([&] {
        // level > luminance, compared exactly in thousandths.
        const int64_t levelThousandths = static_cast<int64_t>(level) * 1000;
        forEachPixel(bitmapArgument(bitmap), [levelThousandths](uint8_t* p) {
            setGrey(p, levelThousandths > luminanceThousandths(p[kRed], p[kGreen], p[kBlue]) ? 0 : 255);
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_RGBBitmapToHSV(QRZL_Bitmap* bitmap, int32_t hueShift, int32_t saturationShift,
                                     int32_t valueShift) {
    return runGuarded([&] {
        forEachPixel(bitmapArgument(bitmap), [&](uint8_t* p) {
            const hsvvalue hsv = rgbToHsv(p[kRed], p[kGreen], p[kBlue]);
            // A grey pixel (hue -1) takes hue 359 plus the shift.
            const double hue = normalisedHue(hsv.h + hueShift);
            // Saturation and value shifts are percent, so 20 adds 0.2, and the result is clamped
            // to 0..1. The hue shift is in whole degrees and wraps.
            const double saturation = clampUnit(hsv.s + saturationShift / 100.0);
            const double value = clampUnit(hsv.v + valueShift / 100.0);
            const rgbvalue rgb = hsvToRgb(hue, saturation, value);
            p[kRed] = rgb.r;
            p[kGreen] = rgb.g;
            p[kBlue] = rgb.b;
        });
        return QRZL_OK;
    });
}

} // extern "C"
