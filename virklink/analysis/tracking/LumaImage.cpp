/*
 * Reads luminance straight from a frame's pixel bytes. The constructor records where each channel
 * sits for the frame's format, and `At`, `Bilinear` and `CopyWindow` weigh those bytes in place,
 * so only the pixels asked for are ever converted.
 */
#include "virklink/analysis/tracking/LumaImage.h"

#include <algorithm>
#include <cmath>

namespace tracking {

LumaImage::LumaImage(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_BGR888:
        image_ = image;
        step_ = 3;
        red_ = 2;
        green_ = 1;
        blue_ = 0;
        break;
    case QImage::Format_RGB888:
        image_ = image;
        step_ = 3;
        red_ = 0;
        green_ = 1;
        blue_ = 2;
        break;
    default:
        // 32-bit formats hold blue, green, red, alpha in memory on a little-endian machine.
        image_ = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                     ? image
                     : image.convertToFormat(QImage::Format_RGB32);
        step_ = 4;
        red_ = 2;
        green_ = 1;
        blue_ = 0;
        break;
    }
    // Taken from `image_` after it is assigned, so the pointer refers to pixels this object keeps
    // alive.
    bits_ = image_.constBits();
    stride_ = image_.bytesPerLine();
    width_ = image_.width();
    height_ = image_.height();
}

double LumaImage::Bilinear(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int x0 = std::clamp(static_cast<int>(fx), 0, width_ - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, height_ - 1);
    // At the last column or row the neighbour is the pixel itself; for example, width 10 and x =
    // 9.4 give x0 = x1 = 9, which reads the border value.
    const int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
    const double ax = std::clamp(x - fx, 0.0, 1.0), ay = std::clamp(y - fy, 0.0, 1.0);
    const double top = At(x0, y0) * (1 - ax) + At(x1, y0) * ax;
    const double bottom = At(x0, y1) * (1 - ax) + At(x1, y1) * ax;
    return top * (1 - ay) + bottom * ay;
}

void LumaImage::CopyWindow(int left, int top, int w, int h, std::vector<double>& out) const {
    // A negative w or h yields an empty output and the loops below do nothing.
    out.resize(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)));
    size_t k = 0;
    for (int y = top; y < top + h; ++y) {
        // The row start is computed once and then advanced by the pixel step.
        const uchar* p = bits_ + static_cast<qsizetype>(y) * stride_ + static_cast<qsizetype>(left) * step_;
        for (int x = 0; x < w; ++x, p += step_)
            out[k++] = 0.299 * p[red_] + 0.587 * p[green_] + 0.114 * p[blue_];
    }
}

} // namespace tracking
