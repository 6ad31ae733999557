// QRZL_Overlay_Mk2: the double-exposure overlay the application uses to show
// two frames of a recording in one picture.
#include "quarzel/Bitmap.h"
#include "quarzel/Faults.h"
#include "quarzel/Luminance.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using quarzel::Bitmap;

namespace {

// Decides what stands in for overlay pixels that fall outside the overlay after the (dx, dy)
// shift. Wrap tiles the overlay, BaseOutside keeps the base pixel, and WhiteOutside blends against
// white. BlackOutside, and any other non-Wrap value, blends against black.
enum EdgeMode : int32_t { Wrap = 0, BaseOutside = 1, BlackOutside = 2, WhiteOutside = 3 };

// Byte order of a pixel as stored in 24-bit rows: blue, green, red.
struct Bgr {
    uint8_t b, g, r;
};

// Position inside the overlay for one coordinate, or nothing when it lies outside.
std::optional<int32_t> overlayIndex(int64_t position, int32_t size, int32_t edgeMode) {
    if (position >= 0 && position < size)
        return static_cast<int32_t>(position);
    if (edgeMode != Wrap)
        return std::nullopt;
    // Under Wrap the size is nonzero here, because overlayMk2 refuses an empty overlay whenever
    // the base has pixels. The % truncates toward zero, so position -1 with size 5 gives -1, and
    // adding size turns it into 4, the last index.
    int64_t wrapped = position % size;
    if (wrapped < 0)
        wrapped += size;
    return static_cast<int32_t>(wrapped);
}

// Truncated luminance; it never exceeds 255.
uint8_t luminanceByte(const Bgr& p) {
    return static_cast<uint8_t>(quarzel::truncatedLuminance(p.r, p.g, p.b));
}

// False for blend modes that leave the output pixel as it was.
bool blend(int32_t mode, int32_t x, int32_t y, const Bgr& b, const Bgr& o, Bgr& out) {
    // Mode 0 copies the overlay, 1 is a checkerboard, 2 takes red from the base and green from the
    // overlay, and 3 averages, e.g. (201 + 100) / 2 = 150. Modes 4 and 5 keep the darker or
    // lighter channel, 6 crosses channels, and 7 puts grey levels in green and red.
    switch (mode) {
    case 0:
        out = o;
        return true;
    case 1:
        // Pixels with an odd x + y show the overlay; even ones show the base.
        out = ((x + y) % 2 != 0) ? o : b;
        return true;
    case 2:
        out = Bgr{0, o.g, b.r};
        return true;
    case 3:
        out = Bgr{static_cast<uint8_t>((b.b + o.b) / 2), static_cast<uint8_t>((b.g + o.g) / 2),
                  static_cast<uint8_t>((b.r + o.r) / 2)};
        return true;
    case 4:
        out = Bgr{std::min(b.b, o.b), std::min(b.g, o.g), std::min(b.r, o.r)};
        return true;
    case 5:
        out = Bgr{std::max(b.b, o.b), std::max(b.g, o.g), std::max(b.r, o.r)};
        return true;
    case 6:
        // Crossed averages: new blue is (base red + overlay green) / 2, new green is (base blue +
        // overlay red) / 2, new red is (base green + overlay blue) / 2.
        out = Bgr{static_cast<uint8_t>((b.r + o.g) / 2), static_cast<uint8_t>((b.b + o.r) / 2),
                  static_cast<uint8_t>((b.g + o.b) / 2)};
        return true;
    case 7:
        // The overlay's grey goes to green and the base's grey to red, with blue zero.
        out = Bgr{0, luminanceByte(o), luminanceByte(b)};
        return true;
    default:
        return false;
    }
}

Bgr readPixel(const uint8_t* row, int32_t column) {
    // The column is widened before the multiply by 3, so a wide row's byte offset cannot overflow
    // 32 bits.
    const uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(column);
    return Bgr{p[0], p[1], p[2]};
}

void writePixel(uint8_t* row, int32_t column, const Bgr& colour) {
    uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(column);
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

// A private copy, used when the output is also an input so that reading never
// sees pixels already overwritten.
std::unique_ptr<Bitmap> privateCopy(const Bitmap& source) {
    auto copy = std::make_unique<Bitmap>(source.width(), source.height(), 24);
    copy->copyPixelsFrom(source);
    return copy;
}

int32_t overlayMk2(Bitmap& base, Bitmap& overlay, int32_t dx, int32_t dy, Bitmap& output, int32_t edgeMode,
                   int32_t blendMode) {
    // A view output cannot be resized by setSize below, so it must already match the base.
    if (output.isView() && (output.width() != base.width() || output.height() != base.height())) {
        throw quarzel::FixedSizeFault();
    }
    // With Wrap, an empty overlay leaves overlayIndex nothing to wrap onto. An empty base reads no
    // pixels, so it is let through.
    if (edgeMode == Wrap && (overlay.width() == 0 || overlay.height() == 0) && base.width() > 0 &&
        base.height() > 0) {
        throw quarzel::RangeFault("an empty overlay cannot be wrapped");
    }

    output.setPixelFormat24();
    // The palette is taken from base before base is converted to 24 bits.
    output.setPalette(base.palette());
    base.setPixelFormat24();
    overlay.setPixelFormat24();
    base.requireRgb24();
    overlay.requireRgb24();

    // When the output is also an input, that input is copied here, before setSize and before any
    // write.
    std::unique_ptr<Bitmap> baseCopy = &output == &base ? privateCopy(base) : nullptr;
    std::unique_ptr<Bitmap> overlayCopy = &output == &overlay ? privateCopy(overlay) : nullptr;
    const Bitmap& b = baseCopy ? *baseCopy : base;
    const Bitmap& o = overlayCopy ? *overlayCopy : overlay;

    output.setSize(b.width(), b.height());
    output.requireRgb24();

    const Bgr black{0, 0, 0};
    const Bgr white{255, 255, 255};
    const Bgr outsideColour = edgeMode == WhiteOutside ? white : black;
    for (int32_t y = 0; y < output.height(); ++y) {
        uint8_t* outRow = output.row(y);
        const uint8_t* baseRow = b.row(y);
        // With blend mode 0, odd rows copy the base row whole and even rows show the overlay,
        // interlacing the two frames.
        if (blendMode == 0 && y % 2 == 1) {
            std::memcpy(outRow, baseRow, static_cast<size_t>(output.width()) * 3);
            continue;
        }
        // Looked up once per row. When the row is outside the overlay, no column is looked up and
        // every pixel counts as outside.
        const std::optional<int32_t> overlayRow =
            overlayIndex(static_cast<int64_t>(y) + dy, o.height(), edgeMode);
        for (int32_t x = 0; x < output.width(); ++x) {
            const Bgr basePixel = readPixel(baseRow, x);
            std::optional<int32_t> overlayColumn;
            if (overlayRow)
                overlayColumn = overlayIndex(static_cast<int64_t>(x) + dx, o.width(), edgeMode);
            const bool inside = overlayRow && overlayColumn;
            if (!inside && edgeMode == BaseOutside) {
                writePixel(outRow, x, basePixel);
                continue;
            }
            // Outside pixels blend against the solid colour, so mode 4 with black outside turns
            // them black.
            const Bgr overlayPixel = inside ? readPixel(o.row(*overlayRow), *overlayColumn) : outsideColour;
            Bgr result{};
            // An unknown blend mode leaves the output pixel as it was.
            if (blend(blendMode, x, y, basePixel, overlayPixel, result))
                writePixel(outRow, x, result);
        }
    }
    return QRZL_OK;
}

} // namespace

extern "C" {

QRZL_API int32_t QRZL_Overlay_Mk2(QRZL_Bitmap* base, QRZL_Bitmap* overlay, int32_t dx, int32_t dy,
                                  QRZL_Bitmap* output, int32_t edgeMode, int32_t blendMode) {
    return quarzel::runGuarded([&] {
        // Null pointers are refused before any bitmap is converted or resized.
        if (base == nullptr || overlay == nullptr || output == nullptr) {
            throw quarzel::InvalidArgument("null bitmap");
        }
        return overlayMk2(*base, *overlay, dx, dy, *output, edgeMode, blendMode);
    });
}

} // extern "C"
