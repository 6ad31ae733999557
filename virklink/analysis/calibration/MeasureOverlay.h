#pragma once
// The measuring overlays drawn over the shown frame in the image control: the grid, the centre
// reticule, the distance line and the manual-tracking markers. Each draws with the painter of
// the control in screen coordinates through a TViewMapping; nothing is drawn while the zoom
// factor is below 0.1 (the overlay would hide the picture).

#include "virklink/analysis/calibration/AnalysisRecords.h"
#include "virklink/analysis/calibration/ImageMapping.h"

#include <QColor>
#include <QLineF>
#include <QPainter>

#include <vector>

namespace calibration {

constexpr double kMinimumOverlayZoom = 0.1;

// The lines of a grid over an image of `imageSize` (display image pixels) shown through
// `view`, in screen coordinates, clipped to the frame. Spacing on screen: frequency / scale x z,
// the straight families spaced along the frame edges by that over cos(rotation), rounded, at
// least 1 pixel. Types 0 "X", 1 "Y", 2 "X and Y"; Polar (3) has no lines (see GridCircles).
std::vector<QLineF> GridLines(const TGridSettings& grid, double scale, const TViewMapping& view,
                              QSize imageSize);
// Polar grid: centre on screen and the radii 0, p, 2p, ... below the frame's screen width and
// height.
struct TPolarGrid {
    QPointF centre;
    std::vector<double> radii;
};
TPolarGrid GridCircles(const TGridSettings& grid, double scale, const TViewMapping& view, QSize imageSize);

void DrawGrid(QPainter& painter, const TGridSettings& grid, double scale, const TViewMapping& view,
              QSize imageSize, const QColor& colour);
// A cross of two 20-pixel lines through the centre of the frame.
void DrawReticule(QPainter& painter, const TViewMapping& view, QSize imageSize, const QColor& colour);
// The measuring line between two image points.
void DrawMeasureLine(QPainter& painter, const TViewMapping& view, QPointF start, QPointF end,
                     const QColor& colour);
// The reticle markers of one frame: a 10 x 10 cross of diagonals centred on each set point, its
// number in white on the marker colour 5 pixels right of and above it; the selected point in
// `current`, the others in `point`.
void DrawReticleMarkers(QPainter& painter, const TViewMapping& view, const RetFrame& record, int selected,
                        const QColor& point, const QColor& current);

} // namespace calibration
