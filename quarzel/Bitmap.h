// The library's bitmap: 24-bit blue-green-red rows (top row first, rows padded
// to 4 bytes) or 8-bit palette-indexed rows, owned or viewing caller memory,
// with a palette and a canvas (pen colour, width and style, move-to/line-to).
//
// Threading: a bitmap is not synchronised; one thread uses it at a time.
#pragma once

#include "quarzel/Quarzel.h"

#include <cstdint>
#include <vector>

namespace quarzel {

enum class PenStyle : int32_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Clear = 5 };

} // namespace quarzel

struct QRZL_Bitmap {
public:
    // An owned bitmap; bitsPerPixel is 24 or 8. Throws std::bad_alloc.
    QRZL_Bitmap(int32_t width, int32_t height, int32_t bitsPerPixel = 24);
    // A 24-bit view over caller memory (stride >= 3 * width, checked by the caller).
    QRZL_Bitmap(uint8_t* bits, int32_t width, int32_t height, int32_t stride);

    QRZL_Bitmap(const QRZL_Bitmap&) = delete;
    QRZL_Bitmap& operator=(const QRZL_Bitmap&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    int32_t bitsPerPixel() const { return bitsPerPixel_; }
    bool isView() const { return external_ != nullptr; }

    // Resizes keeping the overlapping top-left part; new pixels are black (index 0).
    // Throws FixedSizeFault for a view whose size would change.
    void setSize(int32_t width, int32_t height);
    // Converts 8-bit indexed pixels to 24-bit through the palette.
    void setPixelFormat24();
    // Throws RangeFault when the bitmap is not 24-bit or wider than QRZL_MAX_BITMAP_WIDTH;
    // the pixel operations call it before touching a pixel.
    void requireRgb24() const;

    // Row `row` (0 = top), unchecked: callers validate row ranges up front.
    uint8_t* row(int32_t row) { return bits() + static_cast<std::ptrdiff_t>(row) * stride_; }
    const uint8_t* row(int32_t row) const { return bits() + static_cast<std::ptrdiff_t>(row) * stride_; }
    // Row with a range check (RangeFault).
    uint8_t* checkedRow(int32_t row);

    // Palette entries are 0x00BBGGRR colours.
    const std::vector<uint32_t>& palette() const { return palette_; }
    void setPalette(const std::vector<uint32_t>& palette);

    // Gives this bitmap the other's size and copies its pixels row by row (both 24-bit).
    void copyPixelsFrom(const QRZL_Bitmap& other);

    // Canvas.
    void setPenColor(uint32_t colour) { penColour_ = colour; }
    uint32_t penColor() const { return penColour_; }
    void setPenWidth(int32_t width) { penWidth_ = width < 1 ? 1 : width; }
    int32_t penWidth() const { return penWidth_; }
    void setPenStyle(quarzel::PenStyle style) { penStyle_ = style; }
    quarzel::PenStyle penStyle() const { return penStyle_; }
    void moveTo(int32_t x, int32_t y);
    // Draws from the pen position to (x, y), end point excluded, then moves the pen there.
    void lineTo(int32_t x, int32_t y);
    int32_t penX() const { return penX_; }
    int32_t penY() const { return penY_; }

private:
    uint8_t* bits() { return external_ != nullptr ? external_ : owned_.data(); }
    const uint8_t* bits() const { return external_ != nullptr ? external_ : owned_.data(); }
    static int32_t strideFor(int32_t width, int32_t bitsPerPixel);
    void plot(int64_t x, int64_t y);
    void stamp(int64_t x, int64_t y);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 24;
    int32_t stride_ = 0;
    std::vector<uint8_t> owned_;
    uint8_t* external_ = nullptr;
    std::vector<uint32_t> palette_;

    uint32_t penColour_ = 0; // black, as a fresh canvas
    int32_t penWidth_ = 1;
    quarzel::PenStyle penStyle_ = quarzel::PenStyle::Solid;
    int32_t penX_ = 0;
    int32_t penY_ = 0;
    int64_t styleStep_ = 0; // position in the dash pattern, carried across connected lines
};

namespace quarzel {

using Bitmap = QRZL_Bitmap;

// Private work bitmap of another's size (24-bit, black).
inline Bitmap makeWorkBitmap(const Bitmap& like) {
    return Bitmap(like.width(), like.height(), 24);
}

} // namespace quarzel
