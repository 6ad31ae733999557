// Wiener restoration of straight-line motion blur (QRZL_Wiener).
//
// The blurred picture G is divided by the blur's spectrum H through the Wiener
// filter conj(H) / (|H|^2 + K); the restored colours are then rescaled so that the
// picture keeps the total HSV value (brightness) of its input.
#include "quarzel/ColourConversion.h"
#include "quarzel/EnhancePixels.h"
#include "quarzel/Faults.h"
#include "quarzel/FreqFltr.h"
#include "quarzel/Numeric.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace quarzel {
namespace {

constexpr int32_t kShortestBlur = 1;
constexpr int32_t kLongestBlur = 50;
constexpr float kLargestNoiseConstant = 50.0f;
constexpr int32_t kHorizontal = 0;
constexpr int32_t kVertical = 1;

// 1 on the blur line from the top-left pixel, `length` + 1 pixels long, 0 elsewhere.
ImagePtr blurImage(int32_t rows, int32_t cols, int32_t length, int32_t direction) {
    ImagePtr blur = makeImage(rows, cols);
    const bool horizontal = direction == kHorizontal;
    if (rows == 0 || (horizontal ? cols : rows) <= length)
        throw RangeFault("blur line longer than the bitmap");
    for (int32_t n = 0; n <= length; ++n) {
        const int32_t r = horizontal ? 0 : n;
        const int32_t c = horizontal ? n : 0;
        blur->red[r][c] = 1;
        blur->green[r][c] = 1;
        blur->blue[r][c] = 1;
    }
    return blur;
}

// T = W * G with W = conj(H) / (K + |H|^2) at every place of the spectrum. The last row
// and column hold the frequency -1 of each direction, the partner of frequency +1: left
// out, the restored picture is no longer real and comes out worse than its blurred
// input. A zero denominator takes the largest float as its filter.
void wienerQuotient(const complex_imagerec& g, const complex_imagerec& h, float k, complex_imagerec& t) {
    const int32_t rows = rowsOf(g);
    const int32_t cols = colsOf(g);
    struct Colour {
        float** gRe;
        float** gIm;
        float** hRe;
        float** hIm;
        float** tRe;
        float** tIm;
    };
    const Colour colours[] = {{g.redRe, g.redIm, h.redRe, h.redIm, t.redRe, t.redIm},
                              {g.greenRe, g.greenIm, h.greenRe, h.greenIm, t.greenRe, t.greenIm},
                              {g.blueRe, g.blueIm, h.blueRe, h.blueIm, t.blueRe, t.blueIm}};
    for (const Colour& colour : colours) {
        for (int32_t u = 0; u < rows; ++u) {
            for (int32_t v = 0; v < cols; ++v) {
                const float hRe = colour.hRe[u][v];
                const float hIm = colour.hIm[u][v];
                const float d = k + (hRe * hRe + hIm * hIm);
                float wRe = FLT_MAX;
                float wIm = 0.0f;
                if (d != 0.0f) {
                    wRe = hRe / d;
                    wIm = -hIm / d;
                }
                const float gRe = colour.gRe[u][v];
                const float gIm = colour.gIm[u][v];
                colour.tRe[u][v] = wRe * gRe - wIm * gIm;
                colour.tIm[u][v] = wRe * gIm + wIm * gRe;
            }
        }
    }
}

float magnitude(const float* const* re, const float* const* im, int32_t row, int32_t col) {
    const float value = std::sqrt(re[row][col] * re[row][col] + im[row][col] * im[row][col]);
    if (!std::isfinite(value))
        throw RangeFault("restoration does not come out finite");
    return value;
}

// Restored colours in HSV, rescaled to the input's total value, back into `output`.
void restoreBrightness(const imagerec& input, const complex_imagerec& t, imagerec& output) {
    const int32_t rows = rowsOf(input);
    const int32_t cols = colsOf(input);
    std::vector<hsvvalue> restored(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    double sumIn = 0.0;
    double sumOut = 0.0;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            sumIn += rgbToHsv(input.red[r][c], input.green[r][c], input.blue[r][c]).v;
            const hsvvalue out =
                rgbToHsv(magnitude(t.redRe, t.redIm, r, c), magnitude(t.greenRe, t.greenIm, r, c),
                         magnitude(t.blueRe, t.blueIm, r, c));
            restored[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = out;
            sumOut += out.v;
        }
    }
    // An all-black restoration (sumOut = 0) gives a factor that is not finite; the
    // value guard below then keeps it black.
    const float factor = static_cast<float>(sumIn / sumOut);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const hsvvalue& out =
                restored[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
            double value = out.v * factor;
            if (value > 1.0)
                value = 1.0;
            if (!(value >= 0.0))
                value = 0.0;
            const rgbvalue pixel = hsvToRgb(out.h, out.s, value);
            output.red[r][c] = pixel.r;
            output.green[r][c] = pixel.g;
            output.blue[r][c] = pixel.b;
        }
    }
}

int32_t wiener(QRZL_Bitmap* target, int32_t blurLength, float noiseK, int32_t direction) {
    Bitmap& bitmap = bitmapArgument(target);
    if (blurLength < kShortestBlur || blurLength > kLongestBlur)
        return QRZL_NOT_APPLIED;
    if (!(noiseK >= 0.0f && noiseK <= kLargestNoiseConstant))
        return QRZL_NOT_APPLIED;
    if (direction != kHorizontal && direction != kVertical)
        return QRZL_NOT_APPLIED;

    ImagePtr input = workingImageOf(bitmap);
    ImagePtr blur = blurImage(bitmap.height(), bitmap.width(), blurLength, direction);
    // Both spectra are centred at the same offset; the shift cancels in the quotient,
    // so the restored picture starts at [0][0].
    ComplexPtr g = imageToComplex(*input);
    ComplexPtr h = imageToComplex(*blur);
    fft2D(*g, -1);
    fft2D(*h, -1);
    ComplexPtr t = makeComplex(rowsOf(*g), colsOf(*g));
    wienerQuotient(*g, *h, noiseK, *t);
    fft2D(*t, 1);

    ImagePtr output = makeImage(bitmap.height(), bitmap.width());
    restoreBrightness(*input, *t, *output);

    // The last row and column were never part of the input: they keep their pixels.
    for (int32_t r = 0; r + 1 < bitmap.height(); ++r) {
        uint8_t* pixel = bitmap.row(r);
        for (int32_t c = 0; c + 1 < bitmap.width(); ++c, pixel += 3) {
            pixel[0] = output->blue[r][c];
            pixel[1] = output->green[r][c];
            pixel[2] = output->red[r][c];
        }
    }
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Wiener(QRZL_Bitmap* bitmap, int32_t blurLength, float noiseK, int32_t direction) {
    return quarzel::runGuarded([&] { return quarzel::wiener(bitmap, blurLength, noiseK, direction); });
}

} // extern "C"
