#include "virklink/analysis/calibration/ImageMapping.h"

#include <algorithm>

namespace calibration {

QPointF TViewMapping::EffectiveScroll() const {
    return {std::max(0.0, Scroll.x()), std::max(0.0, Scroll.y())};
}

QPointF TViewMapping::ScreenToImage(QPointF mouse) const {
    const double z = Zoom > 0.0 ? Zoom : 1.0;
    return (mouse - Origin) / z + EffectiveScroll();
}

QPointF TViewMapping::ImageToScreen(QPointF image) const {
    return (image - EffectiveScroll()) * Zoom + Origin;
}

QRectF TViewMapping::ScreenRect(QSize size) const {
    return QRectF(ImageToScreen(QPointF(0, 0)), ImageToScreen(QPointF(size.width(), size.height())));
}

// Pixel (i, j) covers the square [i, i + 1) x [j, j + 1); the mappings below turn those squares
// exactly as the display rotation moves the pixels.
QPointF DisplayToFrame(QPointF d, int32_t rotation, QSize frameSize) {
    const double w = frameSize.width();
    const double h = frameSize.height();
    switch (rotation) {
    case 90: // display (x, y) shows frame (column y, row h - 1 - x)
        return {d.y(), h - d.x()};
    case 180:
        return {w - d.x(), h - d.y()};
    case 270: // display (x, y) shows frame (column w - 1 - y, row x)
        return {w - d.y(), d.x()};
    default:
        return d;
    }
}

QPointF FrameToDisplay(QPointF f, int32_t rotation, QSize frameSize) {
    const double w = frameSize.width();
    const double h = frameSize.height();
    switch (rotation) {
    case 90:
        return {h - f.y(), f.x()};
    case 180:
        return {w - f.x(), h - f.y()};
    case 270:
        return {f.y(), w - f.x()};
    default:
        return f;
    }
}

QSize DisplaySize(QSize frameSize, int32_t rotation) {
    return rotation == 90 || rotation == 270 ? frameSize.transposed() : frameSize;
}

} // namespace calibration
