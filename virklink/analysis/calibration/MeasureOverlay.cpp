/*
 * Computes and paints the measuring overlays in screen coordinates over the image: the
 * straight-line grid families, the polar grid's circles, the centre reticule, the measure line and
 * the numbered reticle markers. Each draw function returns at once below kMinimumOverlayZoom,
 * saves and restores the painter's state, and maps image points through the TViewMapping. The grid
 * functions first turn the grid's spacing in scale units into screen pixels.
 */
#include "virklink/analysis/calibration/MeasureOverlay.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace calibration {

namespace {

// Screen pixels between neighbouring grid lines, measured square to the lines.
double GridPitch(const TGridSettings& grid, double scale, const TViewMapping& view) {
    // Frequency in scale units, divided by scale in units per image pixel, gives image pixels;
    // times zoom, it gives screen pixels. Frequency 10, scale 0.5 and zoom 2 give 40. A
    // non-positive scale counts as 1, and a Frequency below 1 counts as 1.
    const double s = scale > 0.0 ? scale : 1.0;
    return std::max(1, grid.Frequency) / s * view.Zoom;
}

// Lines y = y0 + k s - t (x - x0) across [left, right], for every k whose segment meets the rows
// [top, bottom]; `swap` turns the family by 90 degrees (x and y exchanged).
void AddFamily(std::vector<QLineF>& lines, QPointF origin, double spacing, double slope, QRectF frame,
               bool swap) {
    const double left = swap ? frame.top() : frame.left();
    const double right = swap ? frame.bottom() : frame.right();
    const double top = swap ? frame.left() : frame.top();
    const double bottom = swap ? frame.right() : frame.bottom();
    const double x0 = swap ? origin.y() : origin.x();
    const double y0 = swap ? origin.x() : origin.y();
    const double yl0 = y0 - slope * (left - x0);
    const double yr0 = y0 - slope * (right - x0);
    // k range whose segment [min(yl, yr), max(yl, yr)] overlaps [top, bottom].
    const double lo = std::min(yl0, yr0);
    const double hi = std::max(yl0, yr0);
    // Line k spans [lo + k s, hi + k s] vertically, so it meets the rows when hi + k s ≥ top and
    // lo + k s ≤ bottom. Example: slope 0, y0 15, rows 0 to 100, spacing 40 give kFirst =
    // ceil(−15/40) = 0 and kLast = floor(85/40) = 2, so lines at 15, 55 and 95.
    const long kFirst = static_cast<long>(std::ceil((top - hi) / spacing));
    const long kLast = static_cast<long>(std::floor((bottom - lo) / spacing));
    if (kLast - kFirst > 100000)
        return; // a spacing this fine paints the frame solid; nothing to measure with
    for (long k = kFirst; k <= kLast; ++k) {
        const double yl = yl0 + static_cast<double>(k) * spacing;
        const double yr = yr0 + static_cast<double>(k) * spacing;
        lines.push_back(swap ? QLineF(yl, left, yr, right) : QLineF(left, yl, right, yr));
    }
}

} // namespace

std::vector<QLineF> GridLines(const TGridSettings& grid, double scale, const TViewMapping& view,
                              QSize imageSize) {
    std::vector<QLineF> lines;
    // Only types 0 to 2 are line grids; type 3 and unknown types give no lines.
    if (grid.Type < 0 || grid.Type > 2 || view.Zoom < kMinimumOverlayZoom)
        return lines;
    const double angle = grid.Rotation * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    // When the cosine is under 1e-6, as near 90 degrees, the lines have no usable slope and
    // nothing is returned, so the division below never sees a zero cosine.
    if (std::fabs(c) < 1e-6)
        return lines;
    // Lines a perpendicular pitch p apart are p / |cos| apart vertically, so pitch 40 at 60
    // degrees gives 80. The result is rounded to whole screen pixels and kept at least 1, so the k
    // range below never divides by zero.
    const double spacing = std::max(1.0, std::round(GridPitch(grid, scale, view) / std::fabs(c)));
    const double slope = std::tan(angle);
    const QRectF frame = view.ScreenRect(imageSize);
    const QPointF origin = view.ImageToScreen(QPointF(grid.OriginX, grid.OriginY));
    if (grid.Type == 0 || grid.Type == 2)
        AddFamily(lines, origin, spacing, slope, frame, false);
    // Turned by 90 degrees: x = x0 + t (y - y0) + k s, perpendicular to the first family.
    if (grid.Type == 1 || grid.Type == 2)
        AddFamily(lines, origin, spacing, -slope, frame, true);
    return lines;
}

TPolarGrid GridCircles(const TGridSettings& grid, double scale, const TViewMapping& view, QSize imageSize) {
    TPolarGrid polar;
    if (grid.Type != 3 || view.Zoom < kMinimumOverlayZoom)
        return polar;
    polar.centre = view.ImageToScreen(QPointF(grid.OriginX, grid.OriginY));
    const double p = std::max(1.0, std::round(GridPitch(grid, scale, view)));
    const QRectF frame = view.ScreenRect(imageSize);
    // Radii start at 0 and step by the pitch while they stay below both the image's screen width
    // and height, wherever the centre lies. A zero-size image gives no radii.
    for (double r = 0.0; r < frame.width() && r < frame.height(); r += p)
        polar.radii.push_back(r);
    return polar;
}

void DrawGrid(QPainter& painter, const TGridSettings& grid, double scale, const TViewMapping& view,
              QSize imageSize, const QColor& colour) {
    if (view.Zoom < kMinimumOverlayZoom)
        return;
    painter.save();
    // The clip keeps lines and circles inside the image's screen rectangle; line families span the
    // full frame and circles may reach past it.
    painter.setClipRect(view.ScreenRect(imageSize));
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    if (grid.Type == 3) {
        const TPolarGrid polar = GridCircles(grid, scale, view, imageSize);
        const QPointF c = polar.centre;
        // A 2-pixel dot marks the centre even when no circle is drawn.
        painter.drawEllipse(QRectF(c.x() - 1, c.y() - 1, 2, 2));
        for (const double r : polar.radii)
            painter.drawEllipse(c, r, r);
    } else {
        const std::vector<QLineF> lines = GridLines(grid, scale, view, imageSize);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    painter.restore();
}

void DrawReticule(QPainter& painter, const TViewMapping& view, QSize imageSize, const QColor& colour) {
    if (view.Zoom < kMinimumOverlayZoom)
        return;
    // A 20-pixel cross at the middle of the image as it is currently placed on screen.
    const QPointF c = view.ScreenRect(imageSize).center();
    painter.save();
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QLineF(c.x() - 10, c.y(), c.x() + 10, c.y()));
    painter.drawLine(QLineF(c.x(), c.y() - 10, c.x(), c.y() + 10));
    painter.restore();
}

void DrawMeasureLine(QPainter& painter, const TViewMapping& view, QPointF start, QPointF end,
                     const QColor& colour) {
    if (view.Zoom < kMinimumOverlayZoom)
        return;
    painter.save();
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QLineF(view.ImageToScreen(start), view.ImageToScreen(end)));
    painter.restore();
}

void DrawReticleMarkers(QPainter& painter, const TViewMapping& view, const RetFrame& record, int selected,
                        const QColor& point, const QColor& current) {
    if (view.Zoom < kMinimumOverlayZoom)
        return;
    painter.save();
    const QFontMetrics metrics(painter.font());
    for (int i = 0; i < RetFrame::kPoints; ++i) {
        const RetPoint& p = record.points[static_cast<size_t>(i)];
        // Unset (NaN) points are skipped. A selected index outside 0 to 9, such as -1, highlights
        // no point.
        if (std::isnan(p.x) || std::isnan(p.y))
            continue;
        const QColor colour = i == selected ? current : point;
        const QPointF c = view.ImageToScreen(QPointF(p.x, p.y));
        painter.setPen(QPen(colour, 1));
        painter.drawLine(QLineF(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5));
        painter.drawLine(QLineF(c.x() - 5, c.y() + 5, c.x() + 5, c.y() - 5));
        const QString number = QString::number(i);
        // The label box sits just above and to the right of the cross, two pixels wider than the
        // number, filled in the marker colour with the number in white.
        const QRectF label(c.x() + 5, c.y() - 5 - metrics.height(), metrics.horizontalAdvance(number) + 2,
                           metrics.height());
        painter.fillRect(label, colour);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, number);
    }
    painter.restore();
}

} // namespace calibration
