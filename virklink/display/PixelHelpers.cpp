/*
 * Pixel loops over 24-bit images shared by the camera objects: a 2x upscale, a paletted grey
 * export image, and two sums over a rectangle. Regions are half-open, with right and bottom
 * excluded. clip intersects a region with the image, so each sum covers only pixels that exist.
 * sumRegionDifference also bounds the region by the reference image, whose origin is the region's
 * top-left, which is how copyRegion lays out its copy.
 */
#include "virklink/display/PixelHelpers.h"

#include "virklink/display/LumaTables.h"

#include <algorithm>
#include <cstdlib>

namespace display {

namespace {

// A half-open span; an inverted or zero-width span counts as empty.
struct Span {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

Span clip(const QImage& image, const Region& region) {
    Span s;
    s.left = std::max(0, region.left);
    s.top = std::max(0, region.top);
    s.right = std::min(image.width(), region.right);
    s.bottom = std::min(image.height(), region.bottom);
    return s;
}

} // namespace

QImage upscale2x(const QImage& source) {
    const int32_t w = source.width();
    const int32_t h = source.height();
    QImage out(2 * w, 2 * h, QImage::Format_BGR888);
    out.fill(Qt::black);
    // Both loops skip two output rows and columns at each edge, so x / 2 + 1 and y / 2 + 1 never
    // pass the last source column or row. For w = 4 the largest odd x is 5, which reads source
    // columns 2 and 3.
    for (int32_t y = 2; y + 2 < 2 * h; ++y) {
        const uint8_t* row = source.constScanLine(y / 2);
        // Even rows read no lower neighbour, so next simply aliases row.
        const uint8_t* next = (y & 1) ? source.constScanLine(y / 2 + 1) : row;
        uint8_t* o = out.scanLine(y);
        for (int32_t x = 2; x + 2 < 2 * w; ++x) {
            const int32_t sx = x / 2;
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t a = row[3 * sx + k];
                int32_t v = a;
                if ((x & 1) && (y & 1)) {
                    v = (a + row[3 * sx + 3 + k] + next[3 * sx + k] + next[3 * sx + 3 + k]) / 4;
                } else if (x & 1) {
                    v = (a + row[3 * sx + 3 + k]) / 2;
                } else if (y & 1) {
                    v = (a + next[3 * sx + k]) / 2;
                }
                o[3 * x + k] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

QImage greyForAvi(const QImage& source) {
    QImage out(source.width(), source.height(), QImage::Format_Indexed8);
    QList<QRgb> palette;
    // The palette has only 255 entries, so 255 has no colour; pixels are clamped to 254 below.
    for (int i = 0; i < 255; ++i) {
        palette.append(qRgb(i, i, i));
    }
    out.setColorTable(palette);
    for (int32_t y = 0; y < source.height(); ++y) {
        const uint8_t* in = source.constScanLine(y);
        uint8_t* o = out.scanLine(y);
        for (int32_t x = 0; x < source.width(); ++x) {
            o[x] = std::min<uint8_t>(in[3 * x + 1], 254);
        }
    }
    return out;
}

double sumLuminance(const QImage& image, const Region& region, int64_t* pixels) {
    const Span s = clip(image, region);
    double sum = 0.0;
    int64_t n = 0;
    if (!s.empty()) {
        const LumaTables& t = lumaTables();
        for (int32_t y = s.top; y < s.bottom; ++y) {
            const uint8_t* row = image.constScanLine(y);
            for (int32_t x = s.left; x < s.right; ++x) {
                const uint8_t* p = row + 3 * x;
                // Bytes are stored blue, green, red, so the call receives them in reverse memory
                // order.
                sum += luma(t, p[2], p[1], p[0]);
            }
        }
        // The count comes from the clipped span and is 0 when the span is empty.
        n = static_cast<int64_t>(s.right - s.left) * (s.bottom - s.top);
    }
    if (pixels != nullptr) {
        *pixels = n;
    }
    return sum;
}

int64_t sumRegionDifference(const QImage& image, const QImage& reference, const Region& region) {
    Span s = clip(image, region);
    // Only where the reference (which has the region's size) has a pixel too.
    s.right = std::min(s.right, region.left + reference.width());
    s.bottom = std::min(s.bottom, region.top + reference.height());
    if (s.empty()) {
        return 0;
    }
    int64_t sum = 0;
    for (int32_t y = s.top; y < s.bottom; ++y) {
        const uint8_t* a = image.constScanLine(y);
        const uint8_t* b = reference.constScanLine(y - region.top);
        for (int32_t x = s.left; x < s.right; ++x) {
            const uint8_t* p = a + 3 * x;
            const uint8_t* q = b + 3 * (x - region.left);
            // Each pixel adds the largest of its three byte differences: (10, 20, 30) against (12,
            // 25, 29) adds 5.
            sum += std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
        }
    }
    return sum;
}

QImage copyRegion(const QImage& image, const Region& region) {
    if (!region.isSet() || region.right <= region.left || region.bottom <= region.top) {
        return {};
    }
    // The copy has the region's full size. Where the region overhangs the image edge, the black
    // fill stays, and each clipped row goes to the offset of the clipped span.
    QImage out(region.right - region.left, region.bottom - region.top, QImage::Format_BGR888);
    out.fill(Qt::black);
    const Span s = clip(image, region);
    for (int32_t y = s.top; y < s.bottom; ++y) {
        const uint8_t* in = image.constScanLine(y) + 3 * s.left;
        std::copy(in, in + 3 * (s.right - s.left), out.scanLine(y - region.top) + 3 * (s.left - region.left));
    }
    return out;
}

} // namespace display
