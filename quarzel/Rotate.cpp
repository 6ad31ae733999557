// Geometry: quarter turns and the top-to-bottom flip (QRZL_Rotate), and
// nearest-neighbour rotation by any angle about the centre (QRZL_RotateAngle).
#include "quarzel/EnhancePixels.h"
#include "quarzel/Numeric.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace quarzel {
namespace {

enum RotateKind : int32_t { kClockwise = 1, kAnticlockwise = 2, kFlip = 3 };

// A packed picture of 3-byte pixels, filled before the caller's bitmap is touched.
struct PixelBuffer {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;

    PixelBuffer(int32_t w, int32_t h)
        : width(w), height(h), bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0) {}
    uint8_t* pixel(int32_t row, int32_t col) {
        return bytes.data() +
               (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
    }
    uint8_t* row(int32_t r) { return pixel(r, 0); }

    // Gives the bitmap this buffer's size, then copies every row.
    void copyInto(Bitmap& bitmap) {
        bitmap.setSize(width, height);
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(bitmap.row(r), row(r), static_cast<size_t>(width) * 3);
    }
};

int32_t rotateQuarter(Bitmap& bitmap, int32_t kind) {
    if (kind != kClockwise && kind != kAnticlockwise && kind != kFlip)
        return QRZL_NOT_APPLIED;
    bitmap.requireRgb24();
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    // Quarter turns swap width and height: the buffer has W rows of H pixels.
    PixelBuffer turned = kind == kFlip ? PixelBuffer(w, h) : PixelBuffer(h, w);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* source = bitmap.row(y);
        for (int32_t x = 0; x < w; ++x, source += 3) {
            uint8_t* target = kind == kClockwise       ? turned.pixel(x, h - 1 - y)
                              : kind == kAnticlockwise ? turned.pixel(w - 1 - x, y)
                                                       : turned.pixel(h - 1 - y, x);
            std::memcpy(target, source, 3);
        }
    }
    turned.copyInto(bitmap);
    return QRZL_OK;
}

// Round to nearest with ties to even, exact for |value| < 2^51: adding and removing
// 1.5 * 2^52 leaves the value rounded by the FPU's default mode. Much cheaper per pixel
// than a library call.
inline int64_t roundHalfEven(double value) {
    constexpr double kShifter = 6755399441055744.0;
    // Without -ffast-math the compiler must not fold (value + k) - k back to value.
    const double shifted = value + kShifter;
    return static_cast<int64_t>(shifted - kShifter);
}

int32_t rotateByAngle(Bitmap& bitmap, double angle) {
    if (!std::isfinite(angle))
        return QRZL_NOT_APPLIED;
    bitmap.requireRgb24();
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    const double theta = -angle * std::numbers::pi / 180.0;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const int32_t cx = w / 2;
    const int32_t cy = h / 2;

    std::vector<const uint8_t*> sourceRows(static_cast<size_t>(h));
    for (int32_t r = 0; r < h; ++r)
        sourceRows[static_cast<size_t>(r)] = bitmap.row(r);
    PixelBuffer rotated(w, h); // pixels with no source stay black
    for (int32_t row = 0; row < h; ++row) {
        // Doubled coordinates put pixel centres on odd integers, so the centre of an even
        // size is a pixel corner, as it should be.
        const double yy = 2.0 * (static_cast<int64_t>(row) - cy) + 1.0;
        const double sinY = s * yy;
        const double cosY = c * yy;
        uint8_t* target = rotated.row(row);
        for (int32_t col = 0; col < w; ++col, target += 3) {
            const double xx = 2.0 * (static_cast<int64_t>(col) - cx) + 1.0;
            const int64_t sx = roundHalfEven(c * xx - sinY);
            const int64_t sy = roundHalfEven(s * xx + cosY);
            const int64_t sourceCol = cx + (sx - 1) / 2; // integer division truncates toward zero
            const int64_t sourceRow = cy + (sy - 1) / 2;
            if (static_cast<uint64_t>(sourceCol) < static_cast<uint64_t>(w) &&
                static_cast<uint64_t>(sourceRow) < static_cast<uint64_t>(h)) {
                const uint8_t* source = sourceRows[static_cast<size_t>(sourceRow)] + sourceCol * 3;
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            }
        }
    }
    rotated.copyInto(bitmap);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Rotate(QRZL_Bitmap* bitmap, int32_t kind) {
    return quarzel::runGuarded([&] { return quarzel::rotateQuarter(quarzel::bitmapArgument(bitmap), kind); });
}

QRZL_API int32_t QRZL_RotateAngle(QRZL_Bitmap* bitmap, double angle) {
    return quarzel::runGuarded(
        [&] { return quarzel::rotateByAngle(quarzel::bitmapArgument(bitmap), angle); });
}

} // extern "C"
