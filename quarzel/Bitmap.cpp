/*
 * Keeps a bitmap of 8 or 24 bits per pixel that either owns its rows or views rows that belong to
 * the caller, and draws lines on it with a pen. Rows are padded to 4-byte multiples. Resizing and
 * conversion to 24 bits build a new buffer, copy the kept pixels and swap it in. A view refuses to
 * change size. lineTo walks the line one step at a time along its longer axis, asks the dash
 * pattern whether each step draws, and hands each point to stamp and then plot, which clip each
 * pixel to the bitmap. moveTo restarts the dash pattern, and lines that follow one another carry
 * it on.
 */
#include "quarzel/Bitmap.h"

#include "quarzel/Faults.h"
#include "quarzel/Numeric.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>

using quarzel::PenStyle;

namespace {

std::vector<uint32_t> greyPalette() {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = i | (i << 8) | (i << 16);
    return palette;
}

// Dash patterns of one-pixel pens: lengths of alternating drawn and skipped runs.
std::span<const int32_t> dashPattern(PenStyle style) {
    static constexpr std::array<int32_t, 2> dash{18, 6};
    static constexpr std::array<int32_t, 2> dot{3, 3};
    static constexpr std::array<int32_t, 4> dashDot{9, 6, 3, 6};
    static constexpr std::array<int32_t, 6> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PenStyle::Dash:
        return dash;
    case PenStyle::Dot:
        return dot;
    case PenStyle::DashDot:
        return dashDot;
    case PenStyle::DashDotDot:
        return dashDotDot;
    default:
        // Solid and any other style get an empty pattern, which patternDraws treats as always
        // drawing.
        return {};
    }
}

bool patternDraws(std::span<const int32_t> pattern, int64_t step) {
    if (pattern.empty())
        return true;
    int64_t period = 0;
    for (int32_t run : pattern)
        period += run;
    // With dashDot (period 24) and step 20, the position is 20. Subtracting 9, 6 and 3 leaves 2,
    // which falls in the fourth run, a skipped one (odd index), so nothing is drawn.
    int64_t position = step % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (position < pattern[i])
            return i % 2 == 0;
        position -= pattern[i];
    }
    return true;
}

// Wide enough for products of two 33-bit coordinate differences.
__extension__ typedef __int128 Wide;

// Floor division for a positive divisor.
int64_t floorDiv(Wide a, Wide b) {
    Wide q = a / b;
    // C++ division truncates toward zero: -7/2 gives -3 with a remainder of -1, so q becomes -4,
    // the floor of -3.5.
    if ((a % b != 0) && (a < 0))
        --q;
    return static_cast<int64_t>(q);
}

} // namespace

QRZL_Bitmap::QRZL_Bitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
    : width_(width), height_(height), bitsPerPixel_(bitsPerPixel) {
    if (width < 0 || height < 0)
        throw quarzel::RangeFault("negative bitmap size");
    // The stride is derived before allocating. Every byte starts at zero, which is black in 24-bit
    // and palette index 0 in 8-bit.
    stride_ = strideFor(width, bitsPerPixel);
    owned_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0);
    if (bitsPerPixel_ == 8)
        palette_ = greyPalette();
}

QRZL_Bitmap::QRZL_Bitmap(uint8_t* bits, int32_t width, int32_t height, int32_t stride)
    : width_(width), height_(height), bitsPerPixel_(24), stride_(stride), external_(bits) {}

int32_t QRZL_Bitmap::strideFor(int32_t width, int32_t bitsPerPixel) {
    const int32_t bytes = quarzel::checkedMul(width, bitsPerPixel / 8);
    // Rows are padded to whole 32-bit words, as device-independent bitmaps are.
    return quarzel::checkedAdd(bytes, 3) & ~3;
}

void QRZL_Bitmap::setSize(int32_t width, int32_t height) {
    // An unchanged size returns before the view check, so a view may be set to its own size.
    if (width == width_ && height == height_)
        return;
    if (width < 0 || height < 0)
        throw quarzel::RangeFault("negative bitmap size");
    if (isView())
        throw quarzel::FixedSizeFault();
    const int32_t newStride = strideFor(width, bitsPerPixel_);
    std::vector<uint8_t> resized(static_cast<size_t>(newStride) * static_cast<size_t>(height), 0);
    // The overlapping top-left rectangle is copied from the old rows before the swap, and any new
    // area stays zero.
    const int32_t keepRows = std::min(height, height_);
    const size_t keepBytes =
        static_cast<size_t>(std::min(width, width_)) * static_cast<size_t>(bitsPerPixel_ / 8);
    for (int32_t r = 0; r < keepRows; ++r) {
        std::memcpy(resized.data() + static_cast<size_t>(r) * newStride, row(r), keepBytes);
    }
    owned_.swap(resized);
    width_ = width;
    height_ = height;
    stride_ = newStride;
}

void QRZL_Bitmap::setPixelFormat24() {
    if (bitsPerPixel_ == 24)
        return;
    const int32_t newStride = strideFor(width_, 24);
    std::vector<uint8_t> converted(static_cast<size_t>(newStride) * static_cast<size_t>(height_), 0);
    for (int32_t r = 0; r < height_; ++r) {
        const uint8_t* source = row(r);
        uint8_t* target = converted.data() + static_cast<size_t>(r) * newStride;
        for (int32_t c = 0; c < width_; ++c) {
            const uint8_t index = source[c];
            // Indices beyond the palette become black. The colour's bits 16 to 23 go into the
            // first byte of each pixel, the same order plot uses.
            const uint32_t colour = index < palette_.size() ? palette_[index] : 0;
            target[3 * c + 0] = static_cast<uint8_t>(colour >> 16);
            target[3 * c + 1] = static_cast<uint8_t>(colour >> 8);
            target[3 * c + 2] = static_cast<uint8_t>(colour);
        }
    }
    owned_.swap(converted);
    stride_ = newStride;
    bitsPerPixel_ = 24;
}

void QRZL_Bitmap::requireRgb24() const {
    if (bitsPerPixel_ != 24)
        throw quarzel::RangeFault("bitmap is not 24 bits per pixel");
    if (width_ > QRZL_MAX_BITMAP_WIDTH)
        throw quarzel::RangeFault("bitmap wider than 32768 pixels");
}

uint8_t* QRZL_Bitmap::checkedRow(int32_t r) {
    if (r < 0 || r >= height_)
        throw quarzel::RangeFault("row index out of range");
    return row(r);
}

void QRZL_Bitmap::setPalette(const std::vector<uint32_t>& palette) {
    if (palette.size() > 256)
        throw quarzel::RangeFault("palette longer than 256 entries");
    // Existing 8-bit pixels keep their indices; only later reads through the palette, or the
    // nearest-colour search in plot, see the new table.
    palette_ = palette;
}

void QRZL_Bitmap::copyPixelsFrom(const QRZL_Bitmap& other) {
    if (&other == this)
        return;
    // The source is checked before anything here changes, so a rejected source leaves this bitmap
    // as it was. The conversion comes before setSize so that the new stride is computed for 24
    // bits.
    other.requireRgb24();
    setPixelFormat24();
    setSize(other.width(), other.height());
    const size_t rowBytes = static_cast<size_t>(width_) * 3;
    for (int32_t r = 0; r < height_; ++r)
        std::memcpy(row(r), other.row(r), rowBytes);
}

void QRZL_Bitmap::moveTo(int32_t x, int32_t y) {
    penX_ = x;
    penY_ = y;
    // Resetting the step restarts the dash pattern at its first drawn run.
    styleStep_ = 0;
}

void QRZL_Bitmap::plot(int64_t x, int64_t y) {
    // Points off the bitmap are dropped here. This lets stamp and lineTo pass coordinates outside
    // it.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* pixelRow = row(static_cast<int32_t>(y));
    if (bitsPerPixel_ == 24) {
        uint8_t* p = pixelRow + 3 * x;
        p[0] = static_cast<uint8_t>(penColour_ >> 16);
        p[1] = static_cast<uint8_t>(penColour_ >> 8);
        p[2] = static_cast<uint8_t>(penColour_);
        return;
    }
    // 8-bit: the nearest palette entry, as a palette device would pick it.
    int32_t best = 0;
    // -1 means no candidate yet. Because the comparison is strict, a tie keeps the lower index. An
    // empty palette writes index 0.
    int64_t bestDistance = -1;
    for (size_t i = 0; i < palette_.size(); ++i) {
        const auto channelDistance = [&](int shift) {
            const int64_t d =
                static_cast<int64_t>((palette_[i] >> shift) & 0xFF) - ((penColour_ >> shift) & 0xFF);
            return d * d;
        };
        const int64_t distance = channelDistance(0) + channelDistance(8) + channelDistance(16);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    pixelRow[x] = static_cast<uint8_t>(best);
}

void QRZL_Bitmap::stamp(int64_t x, int64_t y) {
    if (penWidth_ <= 1) {
        plot(x, y);
        return;
    }
    // Wide pens have round ends: a disc of the pen's diameter around each point.
    const int64_t w = penWidth_;
    const double radius = w / 2.0;
    // For a pen of width 3, the radius is 1.5 and the centre is 1, so corner squares (distance² 2
    // ≤ 2.25) are kept and all 9 pixels are drawn. For width 4, the corners (distance² 4.5 > 4)
    // are left out, giving 12 pixels from x-2 to x+1.
    const double centre = (w - 1) / 2.0;
    for (int64_t oy = 0; oy < w; ++oy) {
        for (int64_t ox = 0; ox < w; ++ox) {
            const double dx = ox - centre;
            const double dy = oy - centre;
            if (dx * dx + dy * dy <= radius * radius)
                plot(x + ox - w / 2, y + oy - w / 2);
        }
    }
}

void QRZL_Bitmap::lineTo(int32_t x, int32_t y) {
    const int64_t x0 = penX_;
    const int64_t y0 = penY_;
    const int64_t dx = static_cast<int64_t>(x) - x0;
    const int64_t dy = static_cast<int64_t>(y) - y0;
    penX_ = x;
    penY_ = y;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    // Zero-length lines and Clear pens only move the pen; the dash phase stays where it was.
    if (steps == 0 || penStyle_ == PenStyle::Clear)
        return;

    // Wide pens are always solid, as on the platform's pens; thin ones follow the pattern.
    const std::span<const int32_t> pattern =
        penWidth_ > 1 ? std::span<const int32_t>{} : dashPattern(penStyle_);
    const int64_t major = steps;
    const int64_t minorAbs = std::llabs(dx) >= std::llabs(dy) ? std::llabs(dy) : std::llabs(dx);
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorStart = xMajor ? x0 : y0;
    const int64_t minorStart = xMajor ? y0 : x0;
    const int64_t majorLimit = xMajor ? width_ : height_;

    // Only the steps whose major coordinate can touch the bitmap are walked, so very
    // long lines cost no more than the bitmap is wide. The end point is excluded.
    const int64_t margin = penWidth_;
    int64_t first = 0;
    int64_t last = major - 1;
    // With the major axis pointing forward, majorStart -1000, width 100 and margin 1, the loop
    // covers steps 999 to 1101, so it draws only x from -1 to 101.
    if (majorSign > 0) {
        first = std::max<int64_t>(first, -margin - majorStart);
        last = std::min<int64_t>(last, majorLimit + margin - majorStart);
    } else {
        first = std::max<int64_t>(first, majorStart - (majorLimit + margin));
        last = std::min<int64_t>(last, majorStart + margin);
    }
    for (int64_t i = first; i <= last; ++i) {
        if (!patternDraws(pattern, styleStep_ + i))
            continue;
        // Nearest minor coordinate, a tie staying on the side of the start point.
        const int64_t offset = floorDiv(Wide{2} * minorAbs * i + major - 1, Wide{2} * major);
        const int64_t a = majorStart + majorSign * i;
        const int64_t b = minorStart + minorSign * offset;
        if (xMajor) {
            stamp(a, b);
        } else {
            stamp(b, a);
        }
    }
    // The dash step advances by the whole length, not only by the steps walked, so dashes keep
    // their phase across clipped parts and into the next lineTo.
    styleStep_ += major;
}
