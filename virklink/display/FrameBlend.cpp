/*
 * Blends two frames through the Quarzel library's overlay call. blendFrames maps the caller's
 * blend mode to a library mode, converts both frames to 24-bit BGR and wraps them and a new output
 * image as library bitmaps, each freed by BitmapDeleter. It then runs the overlay and copies the
 * output into display only on success.
 */
#include "virklink/display/FrameBlend.h"

#include "quarzel/Quarzel.h"

#include <memory>

namespace display {

namespace {

constexpr int32_t kEdgeBlack = 2;

struct BitmapDeleter {
    void operator()(QRZL_Bitmap* b) const { QRZL_BitmapFree(b); }
};
using BitmapView = std::unique_ptr<QRZL_Bitmap, BitmapDeleter>;

// The library never writes to the base and overlay pixels (24-bit views are only "set" to
// 24 bits), so wrapping the caller's const images is safe.
BitmapView wrap(const QImage& image) {
    auto* bits = const_cast<uint8_t*>(image.constBits());
    return BitmapView(
        QRZL_BitmapWrap(bits, image.width(), image.height(), static_cast<int32_t>(image.bytesPerLine())));
}

} // namespace

// Caller modes 1..4 map to library modes 4, 5, 3 and 2; any other value gives -1.
int32_t libraryBlendMode(int32_t blendMode) {
    switch (blendMode) {
    case 1:
        return 4;
    case 2:
        return 5;
    case 3:
        return 3;
    case 4:
        return 2;
    default:
        return -1;
    }
}

int32_t blendFrames(const QImage& first, const QImage& second, int32_t blendMode, QImage& display) {
    const int32_t mode = libraryBlendMode(blendMode);
    // An unknown mode returns 0 and leaves display untouched, the same status a successful blend
    // returns.
    if (mode < 0) {
        return 0;
    }
    const QImage base = first.convertToFormat(QImage::Format_BGR888);
    const QImage overlay = second.convertToFormat(QImage::Format_BGR888);
    // The output takes the base frame's size.
    QImage output(base.width(), base.height(), QImage::Format_BGR888);
    BitmapView b = wrap(base);
    BitmapView o = wrap(overlay);
    BitmapView t(QRZL_BitmapWrap(output.bits(), output.width(), output.height(),
                                 static_cast<int32_t>(output.bytesPerLine())));
    // Any failed wrap returns -1.
    if (!b || !o || !t) {
        return -1;
    }
    const int32_t status = QRZL_Overlay_Mk2(b.get(), o.get(), 0, 0, t.get(), kEdgeBlack, mode);
    if (status < 0) {
        return status;
    }
    // Reached only for a non-negative status, so a failed overlay keeps the previous display
    // image.
    display = output;
    return 0;
}

} // namespace display
