#pragma once
// Where an image point lies in the image control and back.
//
// The control shows the display image scaled by the zoom factor z and scrolled by an offset
// (ox, oy) in image pixels, its top-left corner at `Origin` in the control (the margin when the
// image is centred). An image point (x, y) is drawn at Origin + ((x - ox) z, (y - oy) z); a
// mouse position m is the image point (m - Origin) / z + (ox, oy). Negative offsets count as 0.
//
// The display image is the recorded frame turned by the item's rotation (0, 90 clockwise, 180,
// 270 = 90 counter-clockwise, as display/Rotation.h turns it). Positions the tools show and keep
// (reticle, grid, calibration) are display-image points; DisplayToFrame gives the point of the
// frame as recorded, for work on the frame's own pixels.

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstdint>

namespace calibration {

struct TViewMapping {
    double Zoom = 1.0;
    QPointF Scroll; // (ox, oy)
    QPointF Origin;

    QPointF ScreenToImage(QPointF mouse) const;
    QPointF ImageToScreen(QPointF image) const;
    // The screen rectangle of an image of `size`.
    QRectF ScreenRect(QSize size) const;
    QPointF EffectiveScroll() const;
};

// `frameSize` is the recorded frame's size (before rotation).
QPointF DisplayToFrame(QPointF display, int32_t rotation, QSize frameSize);
QPointF FrameToDisplay(QPointF frame, int32_t rotation, QSize frameSize);
// The display image size of a frame of `frameSize`.
QSize DisplaySize(QSize frameSize, int32_t rotation);

} // namespace calibration
