/*
 * Turns a tracking point's samples into float series, each as long as the sample list. Position
 * calibrates pixel positions against the origin and scale. Displacement subtracts the first
 * present position from it, and Acceleration applies Velocity's central difference twice. Angle
 * measures, at a centre, the angle between the point and the rightward horizontal, and Rpm
 * differentiates that angle. kMissing marks a missing value and passes through each step, and each
 * series keeps the sample times in T.
 */
#include "virklink/analysis/tracking/TrackResults.h"

#include "virklink/camera/CameraRecords.h"

#include <algorithm>
#include <cmath>

namespace tracking {

PositionSeries Position(const TTrackingPoint& point, const ResultSettings& settings) {
    PositionSeries out;
    const size_t n = point.samples.size();
    out.T.resize(n);
    out.X.assign(n, kMissing);
    out.Y.assign(n, kMissing);
    out.rawX.assign(n, kMissing);
    out.rawY.assign(n, kMissing);
    const float s = static_cast<float>(settings.scale);
    // With Y upwards, Y = s·(H − (y − originY)): with H 480, origin (0, 0), scale 0.5 and y 100, Y
    // is 190. Otherwise d is 0 and Y = −s·(y − originY).
    const double d = settings.yFromBottom ? settings.imageHeight : 0.0;
    for (size_t k = 0; k < n; ++k) {
        const TrackSample& sample = point.samples[k];
        out.T[k] = static_cast<float>(sample.time);
        // Such a sample keeps its time but stays kMissing in all four position columns.
        if (!sample.hasData || (sample.x == kNoPosition && sample.y == kNoPosition))
            continue;
        out.X[k] = s * static_cast<float>(sample.x - settings.originX);
        out.Y[k] = s * static_cast<float>(d - (sample.y - settings.originY));
        out.rawX[k] = static_cast<float>(sample.x);
        out.rawY[k] = static_cast<float>(sample.y);
    }
    return out;
}

XYSeries Displacement(const PositionSeries& position) {
    XYSeries out{position.T, position.X, position.Y};
    // Only X is searched; Position sets X and Y present or missing together.
    const auto first = std::find_if(position.X.begin(), position.X.end(), Present);
    if (first == position.X.end())
        return out;
    const size_t k0 = static_cast<size_t>(first - position.X.begin());
    const float x0 = position.X[k0], y0 = position.Y[k0];
    for (size_t k = 0; k < out.X.size(); ++k) {
        if (Present(out.X[k])) {
            out.X[k] -= x0;
            out.Y[k] -= y0;
        }
    }
    return out;
}

XYSeries Velocity(const XYSeries& in) {
    const size_t n = in.X.size();
    // Times are copied and then marked missing at the ends and beside gaps. Acceleration's second
    // pass reads those times, so it loses one more entry at each side: with 5 samples, velocity is
    // present at 1..3 and acceleration only at 2.
    XYSeries out{in.T, std::vector<float>(n, kMissing), std::vector<float>(n, kMissing)};
    if (n > 0) {
        out.T.front() = kMissing;
        out.T.back() = kMissing;
    }
    for (size_t k = 1; k + 1 < n; ++k) {
        // The difference spans two intervals: at 30 fps, X going from 1 to 3 over 2/30 s gives 30
        // units/s.
        const float dt = in.T[k + 1] - in.T[k - 1];
        // Only X is checked for presence, relying on X and Y being missing together.
        if (Present(in.X[k - 1]) && Present(in.X[k + 1]) && Present(in.T[k - 1]) && Present(in.T[k + 1]) &&
            dt != 0.0f) {
            out.X[k] = (in.X[k + 1] - in.X[k - 1]) / dt;
            out.Y[k] = (in.Y[k + 1] - in.Y[k - 1]) / dt;
        } else {
            out.T[k] = kMissing;
        }
    }
    return out;
}

XYSeries Acceleration(const XYSeries& position) {
    return Velocity(Velocity(position));
}

AngleSeries Angle(const TTrackingPoint& point, const ResultSettings& settings) {
    AngleSeries out;
    const size_t n = point.samples.size();
    out.T.resize(n);
    out.A.assign(n, kMissing);
    // Centre and points keep their sub-pixel positions: rounded to whole pixels, a centre placed
    // on a pixel's middle lands half a pixel off, which bends the angle series enough to misread a
    // steady turn of radius 40 by about 1 % of its RPM.
    const bool origin = settings.originX != 0.0 || settings.originY != 0.0;
    const double cx = origin ? settings.originX : settings.imageWidth / 2;
    const double cy = origin ? settings.originY : settings.imageHeight / 2;
    for (size_t k = 0; k < n; ++k) {
        const TrackSample& sample = point.samples[k];
        out.T[k] = static_cast<float>(sample.time);
        if (!sample.hasData || (sample.x == kNoPosition && sample.y == kNoPosition))
            continue;
        // u points from the right edge back to the centre and v from the point to the centre, so
        // their angle is that between rightward and the point's direction. With centre (320, 240)
        // and width 640, point (320, 100) gives 90° and (400, 240) gives 0°. Above and below give
        // the same angle.
        const double ux = cx - settings.imageWidth, uy = 0.0; // c - r, r to the right of c
        const double vx = cx - sample.x, vy = cy - sample.y;
        // A zero length (point on the centre, or centre on the right edge) leaves the angle at 0.
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        double a = 0.0;
        // Rounding can push the cosine just past ±1, where acos has no real result.
        if (lu > 0.0 && lv > 0.0)
            a = std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0)) * 57.29577951308232;
        out.A[k] = static_cast<float>(a);
    }
    return out;
}

AngleSeries Rpm(const AngleSeries& angle) {
    const size_t n = angle.A.size();
    AngleSeries out{angle.T, std::vector<float>(n, kMissing)};
    if (n > 0) {
        out.T.front() = kMissing;
        out.T.back() = kMissing;
    }
    for (size_t k = 1; k + 1 < n; ++k) {
        // From 30° to 90° over 0.1 s is 600°/s, which times 60/360 gives 100 RPM.
        const float dt = angle.T[k + 1] - angle.T[k - 1];
        if (Present(angle.A[k - 1]) && Present(angle.A[k + 1]) && dt != 0.0f)
            out.A[k] = std::abs((angle.A[k + 1] - angle.A[k - 1]) / dt) * 60.0f / 360.0f;
        else
            out.T[k] = kMissing;
    }
    return out;
}

void Smooth(std::vector<float>& values, int passes) {
    const std::vector<float> original = values;
    const size_t n = values.size();
    // Neighbours beyond the ends are extrapolated (2 v[0] - v[1]), so an end entry with a
    // present neighbour is smoothed too.
    const auto at = [n](const std::vector<float>& v, long k) {
        if (k >= 0 && k < static_cast<long>(n))
            return v[static_cast<size_t>(k)];
        // The value beyond an end continues the slope of the first two entries: v[0] 4 and v[1] 6
        // give 2 at index −1.
        const size_t edge = k < 0 ? 0 : n - 1, inner = k < 0 ? 1 : n - 2;
        // n < 2 is tested first, so a one-entry series never reads index n − 2.
        if (n < 2 || !Present(v[edge]) || !Present(v[inner]))
            return kMissing;
        return 2.0f * v[edge] - v[inner];
    };
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads the previous pass's values, so an update never feeds the next entry
        // within one pass.
        const std::vector<float> previous = values;
        for (size_t k = 0; k < n; ++k) {
            const float p = at(previous, static_cast<long>(k) - 1), c = previous[k],
                        q = at(previous, static_cast<long>(k) + 1);
            // With p 1, c 2 and q 5 the value becomes (1 + 4 + 5) / 4 = 2.5; with zero passes
            // nothing changes.
            if (Present(p) && Present(c) && Present(q))
                values[k] = (p + 2.0f * c + q) / 4.0f;
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (!Present(original[k]))
            values[k] = kMissing;
}

} // namespace tracking
