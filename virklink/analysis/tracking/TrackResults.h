#pragma once
// Result series of one tracking point: calibrated position, displacement, velocity,
// acceleration, angle and rotational speed, one 32-bit entry per sample; kMissing marks an entry
// without a value and every step passes it through.

#include "virklink/analysis/tracking/TTrackingPoint.h"

#include <QString>

#include <vector>

namespace tracking {

inline constexpr float kMissing = -10000000.0f;
inline bool Present(float v) {
    return v != kMissing;
}

// What the results need from the camera and its calibration.
struct ResultSettings {
    double scale = 1.0; // length units per pixel
    QString unit = QStringLiteral("Pixels");
    double originX = 0.0, originY = 0.0; // image pixels; (0, 0) when no origin was placed
    int imageWidth = 0, imageHeight = 0; // the display image
    bool yFromBottom = true;             // first Y-direction button: Y grows upwards from the bottom
    QString nickname;
    int fps = 0;
};

struct XYSeries {
    std::vector<float> T, X, Y;
};

struct PositionSeries : XYSeries {
    std::vector<float> rawX, rawY; // pixels
};

PositionSeries Position(const TTrackingPoint& point, const ResultSettings& settings);
XYSeries Displacement(const PositionSeries& position);
// Central difference: first and last entries (and any entry next to a gap) are missing.
XYSeries Velocity(const XYSeries& series);
XYSeries Acceleration(const XYSeries& position);

struct AngleSeries {
    std::vector<float> T, A; // degrees, 0..180
};
AngleSeries Angle(const TTrackingPoint& point, const ResultSettings& settings);
AngleSeries Rpm(const AngleSeries& angle);

// n passes of (previous + 2 current + next) / 4 over present entries with present neighbours;
// entries missing before stay missing.
void Smooth(std::vector<float>& values, int passes);

} // namespace tracking
