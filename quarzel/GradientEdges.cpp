// 3 x 3 gradient edge detectors: QRZL_SobelPrewittEdge (per channel) and
// QRZL_EdgeDetect (grey Sobel through the convolution engine).
#include "quarzel/ColourConversion.h"
#include "quarzel/Convolution.h"
#include "quarzel/Luminance.h"
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quarzel {
namespace {

int32_t sobelPrewitt(Bitmap& bitmap, int32_t kind) {
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    // Centre weight of the 1-2-1 (Sobel) or 1-1-1 (Prewitt) gradient: 2 only when kind is 1, and 1
    // for any other kind, including 3.
    const int32_t a = kind == 1 ? 2 : 1;
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    // Bitmaps with fewer than three rows or columns skip the gradient loop, so they come back all
    // black.
    Bitmap result(cols, rows, 24); // border rows and columns stay black

    // Channel bytes are interleaved, so the left and right neighbours of any byte of
    // a pixel are 3 bytes away and one loop over bytes serves all three channels.
    const int64_t endByte = 3 * (static_cast<int64_t>(cols) - 1);
    for (int32_t r = 1; r + 1 < rows; ++r) {
        const uint8_t* up = bitmap.row(r - 1);
        const uint8_t* mid = bitmap.row(r);
        const uint8_t* down = bitmap.row(r + 1);
        uint8_t* out = result.row(r);
        // x covers the bytes of pixels 1 .. cols - 2, so x - 3 and x + 3 stay inside the row; the
        // first and last pixel keep the black of result.
        for (int64_t x = 3; x < endByte; ++x) {
            const int32_t tl = up[x - 3], t = up[x], tr = up[x + 3];
            const int32_t l = mid[x - 3], rr = mid[x + 3];
            const int32_t bl = down[x - 3], b = down[x], br = down[x + 3];
            // Example with a = 2: left neighbours 0 and right neighbours 100 give gx = 400 and gy
            // = 0, so the byte becomes min(255, 400) = 255.
            const int32_t gx = (tr + a * rr + br) - (tl + a * l + bl);
            const int32_t gy = (bl + a * b + br) - (tl + a * t + tr);
            // The magnitude is |gx| + |gy| rather than the Euclidean length. Clamping keeps strong
            // edges from wrapping in the byte store.
            out[x] = static_cast<uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
        }
    }
    if (kind == 3) {
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* p = result.row(r);
            for (int32_t c = 0; c < cols; ++c, p += 3) {
                // Bytes are stored blue, green, red, so p[2] is red. Grey is the rounded luminance
                // of the three channel gradients, and a half goes to even.
                const uint8_t grey = static_cast<uint8_t>(roundedLuminance(p[2], p[1], p[0]));
                p[0] = p[1] = p[2] = grey;
            }
        }
    }
    // The source is overwritten only after every gradient was read from unchanged neighbours;
    // writing into bitmap directly would feed earlier outputs into later windows.
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

int32_t edgeDetect(Bitmap& bitmap) {
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    // Grey by way of HSV with the saturation removed: every channel becomes the value.
    ImagePtr grey = makeImage(rows, cols);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = bitmap.row(r);
        for (int32_t c = 0; c < cols; ++c, p += 3) {
            const hsvvalue hsv = rgbToHsv(p[2], p[1], p[0]);
            const rgbvalue g = hsvToRgb(hsv.h, 0.0, hsv.v);
            grey->red[r][c] = g.r;
            grey->green[r][c] = g.g;
            grey->blue[r][c] = g.b;
        }
    }
    ImagePtr vertical = makeImage(rows, cols);
    ImagePtr horizontal = makeImage(rows, cols);
    convolve2D(*vertical, *grey, *makeKernel(kSobelY), 1.0f);
    convolve2D(*horizontal, *grey, *makeKernel(kSobelX), 1.0f);
    uint8_t** y[] = {vertical->red, vertical->green, vertical->blue};
    uint8_t** x[] = {horizontal->red, horizontal->green, horizontal->blue};
    uint8_t** out[] = {grey->red, grey->green, grey->blue};
    for (int p = 0; p < 3; ++p) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c)
                out[p][r][c] = static_cast<uint8_t>((y[p][r][c] + x[p][r][c]) / 2.0);
        }
    }
    // grey doubles as the output buffer, since its values are no longer needed once the averages
    // are written.
    imageToBitmap(*grey, bitmap);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_SobelPrewittEdge(QRZL_Bitmap* bitmap, int32_t kind) {
    return quarzel::bitmapOperation(bitmap,
                                    [&](quarzel::Bitmap& b) { return quarzel::sobelPrewitt(b, kind); });
}

QRZL_API int32_t QRZL_EdgeDetect(QRZL_Bitmap* bitmap) {
    return quarzel::bitmapOperation(bitmap, [&](quarzel::Bitmap& b) { return quarzel::edgeDetect(b); });
}

} // extern "C"
