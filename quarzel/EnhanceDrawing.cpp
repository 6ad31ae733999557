// Drawing aids on a bitmap's canvas: the red measuring grid (QRZL_ShowGrid) and
// the calibration line with its two offset companions (QRZL_ShowCalLine). Both
// draw with the canvas's current pen width and style, changing only its colour.
#include "quarzel/EnhancePixels.h"
#include "quarzel/Numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarzel {
namespace {

constexpr uint32_t kGridColour = 0x000000FF; // red, as 0x00BBGGRR
// Steps beyond this cannot bring a second line onto any bitmap.
constexpr int64_t kLargestStep = int64_t{1} << 40;
// Drawn end points stay within this distance of the origin (bitmaps are far smaller).
constexpr double kWindow = 1 << 30;
// Grid coordinates beyond this are refused (they would overflow the stepping).
constexpr double kLargestCoordinate = 1e15;

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

// One family of parallel grid lines. A line runs from (start, 0) to (end, extent) along
// the family's direction; `limit` is the bitmap size across it. Stepping goes from the
// base line down while either end is >= 0 and up while either end is <= limit; lines
// that cannot touch the bitmap are skipped without being walked.
struct LineFamily {
    int64_t start;
    int64_t end;
    int64_t limit;
    bool across; // lines across the picture: (0, start) to (width, end)

    // Near-vertical or near-horizontal lines can reach far beyond 32-bit coordinates;
    // such a line is cut, along itself, to a window far larger than any bitmap first.
    void draw(Bitmap& bitmap, int64_t offset) const {
        const double extent = across ? bitmap.width() : bitmap.height();
        const double a = static_cast<double>(start + offset);
        const double b = static_cast<double>(end + offset);
        double t0 = 0.0;
        double t1 = 1.0;
        if (std::fabs(a) > kWindow || std::fabs(b) > kWindow) {
            // a + (b - a) t stays inside [-kWindow, kWindow] for t in [t0, t1].
            const double ta = (-kWindow - a) / (b - a);
            const double tb = (kWindow - a) / (b - a);
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
            if (!(t0 <= t1))
                return;
        }
        const auto along = [&](double t) { return static_cast<int32_t>(std::nearbyint(extent * t)); };
        const auto acrossAt = [&](double t) { return static_cast<int32_t>(std::nearbyint(a + (b - a) * t)); };
        if (across) {
            bitmap.moveTo(along(t0), acrossAt(t0));
            bitmap.lineTo(along(t1), acrossAt(t1));
        } else {
            bitmap.moveTo(acrossAt(t0), along(t0));
            bitmap.lineTo(acrossAt(t1), along(t1));
        }
    }

    void drawAll(Bitmap& bitmap, int64_t step, bool stepping) const {
        draw(bitmap, 0);
        if (!stepping)
            return;
        const int64_t highest = std::max(start, end);
        const int64_t lowest = std::min(start, end);
        const int64_t stepsDown = highest >= 0 ? highest / step + 1 : 0;
        const int64_t stepsUp = lowest <= limit ? (limit - lowest) / step + 1 : 0;
        const int64_t margin = bitmap.penWidth() + 1;
        const int64_t firstVisible = ceilDiv(-margin - highest, step);
        const int64_t lastVisible = floorDiv(limit + margin - lowest, step);
        for (int64_t n = std::max(-stepsDown, firstVisible); n <= std::min(stepsUp, lastVisible); ++n) {
            if (n != 0)
                draw(bitmap, n * step);
        }
    }
};

int64_t roundedCoordinate(double value) {
    const double rounded = std::nearbyint(value);
    if (!(std::fabs(rounded) <= kLargestCoordinate))
        throw RangeFault("grid line coordinates out of range");
    return static_cast<int64_t>(rounded);
}

int32_t showGrid(Bitmap& bitmap, int32_t spacing, int32_t angle, int32_t centreX, int32_t centreY,
                 double scale) {
    const int64_t w = bitmap.width();
    const int64_t h = bitmap.height();
    const auto theta = static_cast<float>(angle * std::numbers::pi / 180.0);
    const double t = std::tan(static_cast<double>(theta));
    const double cosTheta = std::cos(static_cast<double>(theta));
    const double spacingPixels = spacing * scale;
    const double rawStep = std::nearbyint(spacingPixels / cosTheta);

    const LineFamily across{roundedCoordinate(centreY - t * centreX),
                            roundedCoordinate(centreY + t * (w - centreX)), h, true};
    const LineFamily down{roundedCoordinate(centreX + centreY * t),
                          roundedCoordinate(centreX - t * (h - centreY)), w, false};
    // Lines closer than a pixel cannot form a grid, and a step below 1 would never
    // leave the bitmap: then only the two base lines are drawn.
    const bool stepping = rawStep >= 1.0 && std::fabs(spacingPixels) >= 1.0;
    const int64_t step =
        stepping ? static_cast<int64_t>(std::min(rawStep, static_cast<double>(kLargestStep))) : 1;

    bitmap.setPenColor(kGridColour);
    across.drawAll(bitmap, step, stepping);
    down.drawAll(bitmap, step, stepping);
    return QRZL_OK;
}

struct Shift {
    int32_t dx;
    int32_t dy;
};

int32_t showCalLine(Bitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gapBefore,
                    int32_t gapAfter, uint32_t lineColour, uint32_t colourBefore, uint32_t colourAfter) {
    // The vertical test comes first, so a single point counts as vertical.
    Shift before{};
    Shift after{};
    if (x1 == x2) {
        before = {checkedSub(0, gapBefore), 0};
        after = {gapAfter, 0};
    } else if (y1 == y2) {
        before = {0, checkedSub(0, gapBefore)};
        after = {0, gapAfter};
    } else if (y1 < y2) {
        before = {checkedSub(0, gapBefore), gapBefore};
        after = {gapAfter, checkedSub(0, gapAfter)};
    } else {
        before = {checkedSub(0, gapBefore), checkedSub(0, gapBefore)};
        after = {gapAfter, gapAfter};
    }
    // Every end point is computed before anything is drawn, so an overflow draws nothing.
    struct Segment {
        int32_t xa, ya, xb, yb;
        uint32_t colour;
    };
    const auto shifted = [&](Shift shift, uint32_t colour) {
        return Segment{checkedAdd(x1, shift.dx), checkedAdd(y1, shift.dy), checkedAdd(x2, shift.dx),
                       checkedAdd(y2, shift.dy), colour};
    };
    const Segment segments[] = {
        {x1, y1, x2, y2, lineColour}, shifted(before, colourBefore), shifted(after, colourAfter)};
    for (const Segment& segment : segments) {
        bitmap.setPenColor(segment.colour);
        bitmap.moveTo(segment.xa, segment.ya);
        bitmap.lineTo(segment.xb, segment.yb);
    }
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_ShowGrid(int32_t spacing, int32_t angle, int32_t centreX, int32_t centreY, double scale,
                               QRZL_Bitmap* bitmap) {
    return quarzel::runGuarded([&] {
        return quarzel::showGrid(quarzel::bitmapArgument(bitmap), spacing, angle, centreX, centreY, scale);
    });
}

QRZL_API int32_t QRZL_ShowCalLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gapBefore,
                                  int32_t gapAfter, int32_t lineColour, int32_t colourBefore,
                                  int32_t colourAfter, QRZL_Bitmap* bitmap) {
    return quarzel::runGuarded([&] {
        return quarzel::showCalLine(quarzel::bitmapArgument(bitmap), x1, y1, x2, y2, gapBefore, gapAfter,
                                    static_cast<uint32_t>(lineColour), static_cast<uint32_t>(colourBefore),
                                    static_cast<uint32_t>(colourAfter));
    });
}

} // extern "C"
