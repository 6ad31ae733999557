/*
 * Turns an image in quarter turns by copying three bytes per pixel into a new Format_BGR888 image,
 * so the source must hold three bytes per pixel. The 270 case reuses both helpers.
 */
#include "virklink/display/Rotation.h"

namespace display {

namespace {

QImage rotate180(const QImage& src) {
    const int32_t w = src.width();
    const int32_t h = src.height();
    QImage out(w, h, QImage::Format_BGR888);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = src.constScanLine(h - 1 - y);
        uint8_t* o = out.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // Reads row h - 1 - y and column w - 1 - x, so the last source pixel becomes the
            // first.
            const uint8_t* p = in + 3 * (w - 1 - x);
            o[3 * x] = p[0];
            o[3 * x + 1] = p[1];
            o[3 * x + 2] = p[2];
        }
    }
    return out;
}

// Clockwise: output (x, y) comes from source (column y, row h - 1 - x).
QImage rotate90(const QImage& src) {
    const int32_t w = src.width();
    const int32_t h = src.height();
    // Width and height swap: a 4 x 2 source gives 2 x 4, and output (0, 0) takes the source's
    // bottom-left pixel.
    QImage out(h, w, QImage::Format_BGR888);
    for (int32_t y = 0; y < w; ++y) {
        uint8_t* o = out.scanLine(y);
        for (int32_t x = 0; x < h; ++x) {
            const uint8_t* p = src.constScanLine(h - 1 - x) + 3 * y;
            o[3 * x] = p[0];
            o[3 * x + 1] = p[1];
            o[3 * x + 2] = p[2];
        }
    }
    return out;
}

} // namespace

QImage rotateDisplayImage(const QImage& image, int32_t rotation) {
    switch (rotation) {
    case 90:
        return rotate90(image);
    case 180:
        return rotate180(image);
    case 270:
        // Two passes, each allocating a full image.
        return rotate90(rotate180(image));
    default:
        return image;
    }
}

} // namespace display
