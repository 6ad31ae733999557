/*
 * Converts single pixels between RGB and HSV, and wraps each conversion as a C entry point that
 * runs it under runGuarded and writes the result through a caller pointer. rgbToHsv scales the
 * channels to 0..1 and derives hue from whichever channel is largest, marking grey with hue -1.
 * hsvToRgb reverses this by picking one of six 60-degree sextants.
 */
#include "quarzel/ColourConversion.h"

#include "quarzel/Faults.h"
#include "quarzel/Numeric.h"

#include <algorithm>

namespace quarzel {

hsvvalue rgbToHsv(float r, float g, float b) noexcept {
    const double rn = r / 255.0;
    const double gn = g / 255.0;
    const double bn = b / 255.0;
    const double maximum = std::max({rn, gn, bn});
    const double minimum = std::min({rn, gn, bn});
    const double delta = maximum - minimum;
    // With no spread between channels, or an all-black pixel, hue stays -1 and saturation stays 0.
    // For (255, 0, 0), delta is 1, so s = 1 and h = 0.
    hsvvalue out{-1.0, 0.0, maximum};
    if (delta > 0 && maximum > 0) {
        out.s = delta / maximum;
        if (maximum == rn) {
            out.h = 60.0 * ((gn - bn) / delta);
        } else if (maximum == gn) {
            out.h = 60.0 * ((bn - rn) / delta + 2.0);
        } else {
            out.h = 60.0 * ((rn - gn) / delta + 4.0);
        }
        // Only the red-maximum branch can go negative. For (255, 0, 128), h = 60 * (0 - 0.502) =
        // -30.1, which is stored as 329.9.
        if (out.h < 0)
            out.h += 360.0;
    }
    return out;
}

rgbvalue hsvToRgb(double h, double s, double v) {
    const auto channel = [](double value) { return toByte(truncToInt(value * 255.0)); };
    // This path is taken only when both markers are exact. Any other s == 0 falls through, where
    // p, q and t all equal v, so the three channels still match.
    if (s == 0 && h == -1) {
        const uint8_t grey = channel(v);
        return rgbvalue{grey, grey, grey};
    }
    const int32_t sextant = truncToInt(h / 60.0);
    const double f = h / 60.0 - sextant;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    // Sextant 5 uses these starting values. For h = 330, f = 0.5 and the result is (v, p, q).
    double r = v, g = p, b = q; // any sextant other than 0..4
    switch (sextant) {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    default:
        break;
    }
    return rgbvalue{channel(r), channel(g), channel(b)};
}

} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_RGBToHSV(hsvvalue* out, float r, float g, float b) {
    return quarzel::runGuarded([&] {
        if (out == nullptr)
            throw quarzel::InvalidArgument("null result");
        *out = quarzel::rgbToHsv(r, g, b);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_HSVToRGB(rgbvalue* out, double h, double s, double v) {
    return quarzel::runGuarded([&] {
        if (out == nullptr)
            throw quarzel::InvalidArgument("null result");
        *out = quarzel::hsvToRgb(h, s, v);
        return QRZL_OK;
    });
}

} // extern "C"
