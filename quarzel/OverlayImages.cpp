// Two-image overlays: QRZL_Overlay (seven blend modes, the overlay read with
// reflection at its top and left edges and wrap-around at its bottom and right
// edges) and the in-place paste QRZL_OverlayEarImage.
//
// Neither keeps state between calls: the offsets travel as arguments, so calls on
// different bitmaps may run in parallel.
#include "quarzel/EnhancePixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

// A packed copy of a bitmap's pixels, so that an output or base that is also the
// overlay is never read after it was written.
struct PixelCopy {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;

    // Each bitmap row contributes width * 3 bytes to one buffer with that fixed stride, so
    // pixel(row, col) is plain arithmetic whatever the bitmap's own row layout.
    explicit PixelCopy(const Bitmap& bitmap)
        : width(bitmap.width()), height(bitmap.height()),
          bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        for (int32_t r = 0; r < height; ++r) {
            std::memcpy(pixel(r, 0), bitmap.row(r), static_cast<size_t>(width) * 3);
        }
    }
    uint8_t* pixel(int32_t row, int32_t col) {
        return bytes.data() +
               (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
    }
    const uint8_t* pixel(int32_t row, int32_t col) const {
        return bytes.data() +
               (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
    }
};

// Position inside an overlay of `size` (> 0): a negative position reads as its mirror
// image (-k reads k), then the position wraps round the overlay.
int32_t reflectWrap(int64_t position, int32_t size) {
    // -k becomes size + k. With size 10, -3 gives 13 and then 3; 25 gives 5.
    if (position < 0)
        position = size - position;
    // position is non-negative here, so the result lies in 0 .. size - 1. size > 0 is ensured by
    // the callers' empty-overlay checks, which also prevent a division by zero.
    return static_cast<int32_t>(position % size);
}

// Blend modes 0..6 shared with QRZL_Overlay_Mk2.
void blendPixel(int32_t mode, int64_t x, int64_t y, const uint8_t* b, const uint8_t* o, uint8_t* out) {
    // x and y are output (base) coordinates, so the stripe and checker patterns follow the base,
    // not the overlay.
    switch (mode) {
    case 0:
        // Mode 0 takes odd rows from the base and even rows from the overlay.
        std::memcpy(out, (y % 2 != 0) ? b : o, 3);
        break;
    case 1:
        // Mode 1 is a checkerboard that takes the overlay where x + y is odd.
        std::memcpy(out, ((x + y) % 2 != 0) ? o : b, 3);
        break;
    case 2:
        // Mode 2 keeps base red and overlay green and zeroes blue.
        out[kRed] = b[kRed];
        out[kGreen] = o[kGreen];
        out[kBlue] = 0;
        break;
    case 3:
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>((b[i] + o[i]) / 2);
        break;
    case 4:
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(b[i], o[i]);
        break;
    case 5:
        for (int i = 0; i < 3; ++i)
            out[i] = std::max(b[i], o[i]);
        break;
    default: { // 6: channels crossed over
        // Output red averages base green with overlay blue, green averages base blue with overlay
        // red, and blue averages base red with overlay green, each truncated.
        const uint8_t red = static_cast<uint8_t>((b[kGreen] + o[kBlue]) / 2);
        const uint8_t green = static_cast<uint8_t>((b[kBlue] + o[kRed]) / 2);
        const uint8_t blue = static_cast<uint8_t>((b[kRed] + o[kGreen]) / 2);
        out[kRed] = red;
        out[kGreen] = green;
        out[kBlue] = blue;
        break;
    }
    }
}

constexpr int32_t kLastOverlayMode = 6;
constexpr int32_t kLastPasteMode = 4;

int32_t overlay(int32_t mode, int32_t columnOffset, int32_t rowOffset, Bitmap& base, Bitmap& over,
                Bitmap& output) {
    // Modes are checked before any bitmap is touched, so a rejected call leaves the formats
    // unchanged.
    if (mode < 0 || mode > kLastOverlayMode)
        return QRZL_NOT_APPLIED;
    if (over.width() <= 0 || over.height() <= 0)
        return QRZL_NOT_APPLIED; // nothing to read from
    base.setPixelFormat24();
    over.setPixelFormat24();
    base.requireRgb24();
    over.requireRgb24();

    // All three copies are taken before output is written, so output may be the same bitmap as
    // base or over. result starts as base but every pixel is overwritten.
    const PixelCopy overlayPixels(over);
    const PixelCopy basePixels(base);
    PixelCopy result(base);
    for (int32_t y = 0; y < result.height; ++y) {
        // The overlay row depends only on y, so it is computed once per output row.
        const int32_t overlayRow = reflectWrap(static_cast<int64_t>(y) + rowOffset, overlayPixels.height);
        for (int32_t x = 0; x < result.width; ++x) {
            const int32_t overlayCol =
                reflectWrap(static_cast<int64_t>(x) + columnOffset, overlayPixels.width);
            blendPixel(mode, x, y, basePixels.pixel(y, x), overlayPixels.pixel(overlayRow, overlayCol),
                       result.pixel(y, x));
        }
    }

    // output takes the base's size and palette and is written only after every blend has finished.
    output.setPixelFormat24();
    output.setPalette(base.palette());
    output.setSize(result.width, result.height);
    for (int32_t r = 0; r < result.height; ++r) {
        std::memcpy(output.row(r), result.pixel(r, 0), static_cast<size_t>(result.width) * 3);
    }
    return QRZL_OK;
}

int32_t overlayEarImage(Bitmap& base, Bitmap& over, int32_t startColumn, int32_t startRow, int32_t mode) {
    if (mode < 0 || mode > kLastPasteMode)
        return QRZL_NOT_APPLIED;
    if (over.width() <= 0 || over.height() <= 0)
        return QRZL_NOT_APPLIED;
    base.setPixelFormat24();
    over.setPixelFormat24();
    base.requireRgb24();
    over.requireRgb24();

    // Reads come from this copy, so pasting a bitmap onto itself sees unchanged overlay pixels.
    const PixelCopy overlayPixels(over);
    // Only base pixels that exist and lie under the overlay change.
    const int64_t firstRow = std::max<int64_t>(startRow, 0);
    // Example: base height 100, startRow 90, overlay height 20 gives lastRow min(100, 110) - 1 =
    // 99. startRow -5 gives firstRow 0, which reads overlay row 5 first.
    const int64_t lastRow =
        std::min<int64_t>(base.height(), static_cast<int64_t>(startRow) + over.height()) - 1;
    const int64_t firstCol = std::max<int64_t>(startColumn, 0);
    const int64_t lastCol =
        std::min<int64_t>(base.width(), static_cast<int64_t>(startColumn) + over.width()) - 1;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        uint8_t* pixel = base.row(static_cast<int32_t>(row)) + firstCol * 3;
        for (int64_t col = firstCol; col <= lastCol; ++col, pixel += 3) {
            // The clamps keep row - startRow and col - startColumn inside the overlay.
            const uint8_t* o = overlayPixels.pixel(static_cast<int32_t>(row - startRow),
                                                   static_cast<int32_t>(col - startColumn));
            switch (mode) {
            case 0:
                // Mode 0 pastes only where row + col is odd in base coordinates and leaves the
                // other base pixels as they are.
                if ((row + col) % 2 != 0)
                    std::memcpy(pixel, o, 3);
                break;
            case 1:
                std::memcpy(pixel, o, 3);
                break;
            case 2:
                for (int i = 0; i < 3; ++i)
                    pixel[i] = static_cast<uint8_t>((pixel[i] + o[i]) / 2);
                break;
            case 3:
                for (int i = 0; i < 3; ++i)
                    pixel[i] = std::min(pixel[i], o[i]);
                break;
            // Mode 4 keeps the larger channel; modes above 4 were already rejected.
            default:
                for (int i = 0; i < 3; ++i)
                    pixel[i] = std::max(pixel[i], o[i]);
                break;
            }
        }
    }
    // With no overlap, firstRow > lastRow or firstCol > lastCol, nothing changes, and the call
    // still reports success.
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Overlay(int32_t mode, int32_t columnOffset, int32_t rowOffset, QRZL_Bitmap* base,
                              QRZL_Bitmap* overlay, QRZL_Bitmap* output) {
    return quarzel::runGuarded([&] {
        return quarzel::overlay(mode, columnOffset, rowOffset, quarzel::bitmapArgument(base),
                                quarzel::bitmapArgument(overlay), quarzel::bitmapArgument(output));
    });
}

QRZL_API int32_t QRZL_OverlayEarImage(QRZL_Bitmap* base, QRZL_Bitmap* overlay, int32_t startColumn,
                                      int32_t startRow, int32_t mode) {
    return quarzel::runGuarded([&] {
        return quarzel::overlayEarImage(quarzel::bitmapArgument(base), quarzel::bitmapArgument(overlay),
                                        startColumn, startRow, mode);
    });
}

} // extern "C"
