// Helpers shared by the per-pixel colour, tone and geometry operations.
#pragma once

#include "quarzel/Bitmap.h"
#include "quarzel/Faults.h"

#include <cstdint>

namespace quarzel {

// Byte positions inside a 3-byte pixel.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Throws InvalidArgument for a null bitmap.
inline Bitmap& bitmapArgument(QRZL_Bitmap* bitmap) {
    if (bitmap == nullptr)
        throw InvalidArgument("null bitmap");
    return *bitmap;
}

// Calls pixelFn(uint8_t* pixel) for every pixel, top row first. The bitmap must be 24-bit.
template <typename PixelFn> void forEachPixel(Bitmap& bitmap, PixelFn pixelFn) {
    bitmap.requireRgb24();
    for (int32_t r = 0; r < bitmap.height(); ++r) {
        uint8_t* pixel = bitmap.row(r);
        for (int32_t c = 0; c < bitmap.width(); ++c, pixel += 3)
            pixelFn(pixel);
    }
}

inline uint8_t clampToByte(int64_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void setGrey(uint8_t* pixel, uint8_t grey) {
    pixel[kBlue] = grey;
    pixel[kGreen] = grey;
    pixel[kRed] = grey;
}

} // namespace quarzel
