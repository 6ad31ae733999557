#pragma once
// Luminance reads of a displayed frame for the tracking points. Only the few windows a point
// looks at are converted, so a run over a large frame costs what the points read, not the frame.

#include <QImage>

#include <vector>

namespace tracking {

class LumaImage {
public:
    LumaImage() = default;
    // Keeps a shallow copy of `image` (Qt shares the pixels); any 24- or 32-bit format.
    explicit LumaImage(const QImage& image);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsNull() const { return width_ <= 0 || height_ <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // 0.299 R + 0.587 G + 0.114 B of pixel (x, y), which must lie in the image.
    double At(int x, int y) const {
        const uchar* p = bits_ + static_cast<qsizetype>(y) * stride_ + static_cast<qsizetype>(x) * step_;
        return 0.299 * p[red_] + 0.587 * p[green_] + 0.114 * p[blue_];
    }
    // Bilinear luminance at (x, y) in pixel-index coordinates (pixel (i, j) at (i, j));
    // positions beyond the last pixel read the border pixel.
    double Bilinear(double x, double y) const;
    // Copies the w x h window with top-left (left, top), row-major; the window must lie inside.
    void CopyWindow(int left, int top, int w, int h, std::vector<double>& out) const;

private:
    QImage image_;
    const uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int step_ = 3, red_ = 0, green_ = 1, blue_ = 2;
    int width_ = 0, height_ = 0;
};

} // namespace tracking
