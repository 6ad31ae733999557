/*
 * Locates one tracked point frame by frame. A normalised cross-correlation search of the stored
 * template around the reference position gives a match. The point's method then refines it: a
 * rigid turn fit, the crossing of a quadrant target's edges on a circle, or the centroid of a
 * light or dark spot. Each result goes into a per-frame sample array indexed from firstFrame.
 * Place and Accept set the reference position, and GrabTemplate takes the template that the next
 * CorrelationSearch compares against. Judge classifies the outcome from score, corrThreshold and
 * centreFound.
 */
#include "virklink/analysis/tracking/TTrackingPoint.h"

#include "virklink/analysis/tracking/RigidAlign.h"

#include "virklink/analysis/tracking/RegionLabels.h"
#include "virklink/camera/CameraRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tracking {
namespace {

// Colours as 0x00BBGGRR.
constexpr std::array<uint32_t, 16> kPointColours = {
    0x0000FF, 0xFF0000, 0x008000, 0xFFFFFF, 0xFFFF00, 0x808080, 0xFF00FF, 0xC0C0C0,
    0x000080, 0x008080, 0x800000, 0x800080, 0xC0C0C0, 0x808000, 0x00FF00, 0x00FFFF};

// Every pixel-boundary test and search size in this file rounds through here.
int Round(double v) {
    return RoundHalfEven(v);
}

// Truncates toward zero, so -1.5 gives -1, not -2.
int Trunc(double v) {
    return static_cast<int>(std::trunc(v));
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

// The double modulo keeps negative ids in range: id -1 gives (-1 % 16 + 16) % 16 = 15. The table
// holds red in its low byte, so the bytes are unpacked low to high as red, green, blue.
QColor PointColour(int id) {
    const uint32_t c = kPointColours[static_cast<size_t>(((id % 16) + 16) % 16)];
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Sample k holds frame first + k and the time frame / fps, or 0 when fps is not positive. A last
// before first leaves no samples, so every SampleAt then returns nullptr.
TTrackingPoint::TTrackingPoint(int pointId, TrackMethod pointMethod, int first, int last, double fps)
    : name(QStringLiteral("Point %1").arg(pointId)), id(pointId), colour(PointColour(pointId)),
      method(pointMethod), firstFrame(first), currentFrame(first) {
    // Search size follows the template defaults: 9 x 180 / 100 = 16.2 rounds to 16, which gives a
    // margin of 7.
    RecomputeSearchArea();
    const int count = std::max(0, last - first + 1);
    samples.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        TrackSample& s = samples[static_cast<size_t>(k)];
        s.frame = first + k;
        s.time = fps > 0 ? s.frame / fps : 0.0;
        s.method = pointMethod;
    }
}

// Search sides are the template sides scaled by searchPercent, and the margin is how far the
// template can slide inside them. A percent below 100 gives a negative margin.
void TTrackingPoint::RecomputeSearchArea() {
    searchWidth = Round(templateWidth * searchPercent / 100.0);
    searchHeight = Round(templateHeight * searchPercent / 100.0);
    searchMarginX = searchWidth - templateWidth;
    searchMarginY = searchHeight - templateHeight;
}

// The offset from firstFrame is computed in long before the range check.
TrackSample* TTrackingPoint::SampleAt(int frame) {
    const long k = static_cast<long>(frame) - firstFrame;
    return k >= 0 && k < static_cast<long>(samples.size()) ? &samples[static_cast<size_t>(k)] : nullptr;
}

// Shares the range check of the non-const overload.
const TrackSample* TTrackingPoint::SampleAt(int frame) const {
    return const_cast<TTrackingPoint*>(this)->SampleAt(frame);
}

bool TTrackingPoint::HasData(int frame) const {
    const TrackSample* s = SampleAt(frame);
    return s != nullptr && s->hasData != 0;
}

// Frames outside the range are ignored. The sample records the point's current method.
void TTrackingPoint::SetSample(int frame, double sx, double sy) {
    if (TrackSample* s = SampleAt(frame)) {
        s->x = sx;
        s->y = sy;
        s->hasData = 1;
        s->method = method;
    }
}

// Only position and hasData change; frame, time and method stay.
void TTrackingPoint::ClearSample(int frame) {
    if (TrackSample* s = SampleAt(frame)) {
        s->x = kNoPosition;
        s->y = kNoPosition;
        s->hasData = 0;
    }
}

// Fails with score 0 when the template, centred on the reference, would cross a frame edge, or
// when pixelarray is not tw x th. x and y then keep their values.
bool TTrackingPoint::CorrelationSearch(const LumaImage& image, int frame) {
    const int tw = templateWidth, th = templateHeight;
    const double rx = static_cast<double>(refX), ry = static_cast<double>(refY);
    const int fw = image.Width(), fh = image.Height();
    if (Round(rx - tw / 2.0) < 0 || Round(rx + tw / 2.0) > fw || Round(ry - th / 2.0) < 0 ||
        Round(ry + th / 2.0) > fh || pixelarray.size() != static_cast<size_t>(tw) * static_cast<size_t>(th)) {
        score = 0.0;
        return false;
    }
    // Search rectangle, clipped at the frame's edges.
    const int cx = Round(rx), cy = Round(ry);
    // Left edge example: cx 5 with searchWidth 16 gives left Trunc(-3) = -3. That is clipped to 0
    // with width Trunc(13) = 13, so the window keeps only the part inside the frame.
    int left = Trunc(cx - searchWidth / 2.0), sw = searchWidth;
    if (left < 0) {
        left = 0;
        sw = Trunc(cx + searchWidth / 2.0);
    }
    // Right edge example: frame width 100, cx 95, searchWidth 16. Since 95 + 8 > 100, sw becomes
    // Trunc(8 + 100 - 95) = 13.
    if (cx + searchWidth / 2.0 > fw)
        sw = Trunc(searchWidth / 2.0 + fw - cx);
    int top = Trunc(cy - searchHeight / 2.0), sh = searchHeight;
    if (top < 0) {
        top = 0;
        sh = Trunc(cy + searchHeight / 2.0);
    }
    if (cy + searchHeight / 2.0 > fh)
        sh = Trunc(searchHeight / 2.0 + fh - cy);
    // A final clamp keeps the window inside the frame after the half-pixel truncations above.
    sw = std::min(sw, fw - left);
    sh = std::min(sh, fh - top);
    // Negative sizes are passed as 0, which leaves an empty window and no offsets to score.
    image.CopyWindow(left, top, std::max(sw, 0), std::max(sh, 0), window_);

    // Template mean and population variance, which every offset's normalisation uses.
    const int n = tw * th;
    double mT = 0.0;
    for (double v : pixelarray)
        mT += v;
    mT /= n;
    double vT = 0.0;
    for (double v : pixelarray)
        vT += (v - mT) * (v - mT);
    vT /= n;

    // Σ(T − mT)(W − mW) = Σ(T − mT)·W, so the centred template serves every offset.
    std::array<double, 64 * 64> centredSmall; // only the first n entries are written and read
    std::vector<double> centredLarge;
    double* centred = centredSmall.data();
    // Templates up to 64 x 64 use the stack buffer; larger ones allocate.
    if (n > static_cast<int>(centredSmall.size())) {
        centredLarge.resize(static_cast<size_t>(n));
        centred = centredLarge.data();
    }
    for (int k = 0; k < n; ++k)
        centred[k] = pixelarray[static_cast<size_t>(k)] - mT;

    // Offsets tried run from 0 to sw - tw - 1 in each direction: sw 16 and tw 9 give 7 across.
    const int ni = sw - tw, nj = sh - th;
    scores_.assign(static_cast<size_t>(std::max(ni, 0)) * static_cast<size_t>(std::max(nj, 0)), 0.0);
    // Starts below any score, so the first offset becomes the best. With no offsets at all, best
    // stays -999, below any threshold, and the window corner becomes the result.
    double best = -999.0;
    int bi = 0, bj = 0;
    for (int j = 0; j < nj; ++j) {
        for (int i = 0; i < ni; ++i) {
            double sum = 0.0, sum2 = 0.0, cross = 0.0;
            const double* t = centred;
            for (int r = 0; r < th; ++r) {
                const double* w = window_.data() + static_cast<size_t>(j + r) * static_cast<size_t>(sw) + i;
                for (int c = 0; c < tw; ++c) {
                    const double v = w[c];
                    sum += v;
                    sum2 += v * v;
                    cross += t[c] * v;
                }
                t += tw;
            }
            // Window variance is floored at 1 so near-flat windows cannot blow up the score. A
            // flat template (vT 0) gives a zero denominator and a score of 0.
            const double mW = sum / n;
            double vW = sum2 / n - mW * mW;
            vW = std::max(vW, 1.0);
            const double denominator = n * std::sqrt(vT * vW);
            const double s = denominator != 0.0 ? cross / denominator : 0.0;
            // Scores are kept row-major by offset for the sub-pixel step below.
            scores_[static_cast<size_t>(j) * static_cast<size_t>(ni) + static_cast<size_t>(i)] = s;
            if (s > best) {
                best = s;
                bi = i;
                bj = j;
            }
        }
    }

    // Sub-pixel: a parabola through the best score and its two neighbours, in each direction.
    // (A score-weighted centroid of the whole region of good scores drifts: along an edge or a
    // bar that region is long, the search window's border cuts it on one side only, and a
    // still bar end walked a pixel in ten frames.)
    double ci = bi, cj = bj;
    // Sub-pixel refinement happens only for a match at or above the threshold. In each direction
    // it needs the peak to have neighbours on both sides.
    if (best >= corrThreshold) {
        const auto at = [&](int i, int j) {
            return scores_[static_cast<size_t>(j) * static_cast<size_t>(ni) + static_cast<size_t>(i)];
        };
        // Vertex of the parabola through three equally spaced scores, clamped to half a pixel; a
        // flat or upward-curving triple gives no shift. Example: scores 0.8, 0.9, 0.7 give
        // curvature -0.3 and an offset of 0.5 x 0.1 / -0.3 = -0.167, toward the higher neighbour.
        const auto vertex = [](double before, double peak, double after) {
            const double curvature = before - 2.0 * peak + after;
            return curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        };
        if (bi > 0 && bi + 1 < ni)
            ci += vertex(at(bi - 1, bj), best, at(bi + 1, bj));
        if (bj > 0 && bj + 1 < nj)
            cj += vertex(at(bi, bj - 1), best, at(bi, bj + 1));
    }
    // An odd template width puts the template's centre pixel half a pixel left of (and above)
    // tw / 2; the width decides for both coordinates.
    const double h = (tw % 2) != 0 ? 0.5 : 0.0;
    // The position is the offset's corner in the window plus half the template, plus the fraction
    // the reference had when the template was grabbed. Example: tw 9, left 40, ci 3.2, fracX 0.3
    // gives 4.5 + 40 + 3.2 + 0.3 - 0.5 = 47.5.
    x = tw / 2.0 + left + ci + fracX - h;
    y = th / 2.0 + top + cj + fracY - h;
    score = best;
    // The match is stored even below threshold; Judge decides afterwards whether the session
    // accepts it.
    SetSample(frame, static_cast<double>(x), static_cast<double>(y));
    return true;
}

// Samples 270 points on the circle, 2 degrees apart from -90 degrees, so indices 180 to 269 repeat
// the first 90. That lets the scan over 45..224, one full turn, look 21 samples back and 20 ahead
// without wrapping.
bool TTrackingPoint::QuadrantCircle(const LumaImage& image, double cx, double cy, double r, double& ox,
                                    double& oy, int* risingCount, int* fallingCount) {
    // Fails when the circle's bounding square, on the pixel-centre grid, leaves the image.
    const double rc = std::ceil(r);
    if (cx - 0.5 - rc < 0 || cy - 0.5 - rc < 0 || cx - 0.5 + rc > image.Width() ||
        cy - 0.5 + rc > image.Height())
        return false;
    std::array<double, 270> s{};
    for (int k = 0; k < 270; ++k) {
        // The -0.5 moves to the pixel-centre grid that Bilinear samples on; sin gives x and cos
        // gives y.
        const double theta = Radians(2.0 * k - 90.0);
        s[static_cast<size_t>(k)] =
            image.Bilinear(cx + r * std::sin(theta) - 0.5, cy + r * std::cos(theta) - 0.5);
    }
    // The crossing level is the mean over one full turn, indices 45 to 224.
    double level = 0.0;
    for (int k = 45; k <= 224; ++k)
        level += s[static_cast<size_t>(k)];
    level /= 180.0;
    std::vector<std::array<double, 2>> rising, falling;
    for (int k = 45; k <= 224; ++k) {
        const double sk = s[static_cast<size_t>(k)], sp = s[static_cast<size_t>(k - 1)];
        const double ahead = s[static_cast<size_t>(k + 20)], behind = s[static_cast<size_t>(k - 21)];
        // A rising crossing goes from below the level to at or above it, and must still be above
        // it 20 samples (40 degrees) ahead and below it 21 behind; falling is the mirror. The
        // look-ahead and look-behind reject short noisy crossings.
        const bool up = sk > sp && sk >= level && sp < level && ahead > level && behind <= level;
        const bool down = sk <= sp && sk < level && sp >= level && ahead <= level && behind > level;
        if (!up && !down)
            continue;
        // The crossing angle is interpolated linearly between samples k - 1 and k. Example: sp
        // 100, sk 140 and level 120 put it halfway, one degree before sample k.
        const double phi = Radians(2.0 * k - 90.0 - 2.0 + 2.0 * (level - sp) / (sk - sp));
        const std::array<double, 2> p{cx + r * std::sin(phi), cy + r * std::cos(phi)};
        if (up && rising.size() < 90)
            rising.push_back(p);
        if (down && falling.size() < 90)
            falling.push_back(p);
    }
    // Counts are reported before the two-and-two test, so callers can see why a circle failed.
    if (risingCount)
        *risingCount = static_cast<int>(rising.size());
    if (fallingCount)
        *fallingCount = static_cast<int>(falling.size());
    if (rising.size() != 2 || falling.size() != 2)
        return false;
    // Intersection of the line through the rising points with the line through the falling ones.
    const double x1 = rising[0][0], y1 = rising[0][1], x2 = rising[1][0], y2 = rising[1][1];
    const double x3 = falling[0][0], y3 = falling[0][1], x4 = falling[1][0], y4 = falling[1][1];
    // Two-line intersection; a d near zero means the lines are parallel and give no centre.
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (std::abs(d) < 1e-12)
        return false;
    const double a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
    ox = (a * (x3 - x4) - (x1 - x2) * b) / d;
    oy = (a * (y3 - y4) - (y1 - y2) * b) / d;
    return std::isfinite(ox) && std::isfinite(oy);
}

bool TTrackingPoint::QuadrantCentre(const LumaImage& image, bool placing) {
    // Example: template 9 at 80% gives a radius of 4.5 x 0.8 = 3.6.
    const double r = (templateWidth / 2.0) * circlePercent / 100.0;
    const double sx = static_cast<double>(x), sy = static_cast<double>(y);
    double cx = 0.0, cy = 0.0;
    bool found = false;
    // Tracking makes one circle test at the current position.
    if (!placing) {
        found = QuadrantCircle(image, sx, sy, r, cx, cy);
    } else {
        struct Ring {
            double radius, step;
        };
        // Placing tries the click point, then 10 points on a ring at 1.2r, then 15 on a ring at
        // 2.4r. Each candidate makes a coarse test at radius 1.2r and then a test at r around that
        // result; the first success ends the search.
        const Ring rings[] = {{0.0, 45.0}, {1.2 * r, 36.0}, {2.4 * r, 24.0}};
        for (const Ring& ring : rings) {
            // The 1e-9 keeps accumulated steps from adding an extra angle at 360.
            for (double a = 0.0; a < 360.0 - 1e-9 && !found; a += ring.step) {
                const double px = sx + ring.radius * std::cos(Radians(a));
                const double py = sy + ring.radius * std::sin(Radians(a));
                double fx = 0.0, fy = 0.0;
                if (QuadrantCircle(image, px, py, 1.2 * r, fx, fy) &&
                    QuadrantCircle(image, fx, fy, r, cx, cy))
                    found = true;
            }
            if (found)
                break;
        }
    }
    // A centre farther than maxCentreMove from the start counts as not found, and x, y keep the
    // start.
    if (found && std::hypot(cx - sx, cy - sy) <= maxCentreMove) {
        x = cx;
        y = cy;
        centreFound = true;
    } else {
        centreFound = false;
    }
    return centreFound;
}

// Centre of gravity of the in-range region holding a seed near (cx, cy), within a template-sized
// window cut at (cx, cy). Fails when that window leaves the image.
bool TTrackingPoint::SpotPass(const LumaImage& image, double cx, double cy, double& ox, double& oy) const {
    const int tw = templateWidth, th = templateHeight;
    const int left = Trunc(cx - tw / 2.0), top = Trunc(cy - th / 2.0);
    if (left < 0 || top < 0 || left + tw > image.Width() || top + th > image.Height())
        return false;
    std::vector<double> window;
    image.CopyWindow(left, top, tw, th, window);
    // The grey range comes from spotMin..spotMax when fixed. For a dark spot it is everything up
    // to spotPercent of the way from 255 down to the darkest pixel: minimum 40 at 60% gives hi =
    // 255 - 215 x 0.6 = 126. For a light spot it is everything from spotPercent of the brightest:
    // maximum 200 at 75% gives lo 150.
    int lo = 0, hi = 255;
    if (spotFixed) {
        lo = spotMin;
        hi = spotMax;
    } else if (method == tmDarkSpot) {
        const double mn = *std::min_element(window.begin(), window.end());
        hi = Round(255.0 - (255.0 - mn) * spotPercent / 100.0);
    } else {
        const double mx = *std::max_element(window.begin(), window.end());
        lo = Round(mx * spotPercent / 100.0);
    }
    const auto inRange = [&](double v) { return v >= lo && v <= hi; };
    // Seed: a square spiral out from the rounded position, up to the window's reach (a fixed
    // range that matches nothing must not search the whole frame).
    int sx = Round(cx), sy = Round(cy);
    bool seeded = image.Contains(sx, sy) && inRange(image.At(sx, sy));
    const int reach = 2 * std::max(tw, th) + 2;
    static constexpr int kDx[4] = {0, -1, 0, 1}, kDy[4] = {-1, 0, 1, 0}; // up, left, down, right
    // Spiral runs of 1, 1, 2, 2, 3, 3... steps, turning after each run, go until an in-range pixel
    // is met or the run length passes reach; tw 9 gives a reach of 20.
    for (int run = 1, dir = 0; !seeded && run <= reach; ++run) {
        for (int twice = 0; twice < 2 && !seeded; ++twice, dir = (dir + 1) % 4) {
            for (int step = 0; step < run && !seeded; ++step) {
                sx += kDx[dir];
                sy += kDy[dir];
                seeded = image.Contains(sx, sy) && inRange(image.At(sx, sy));
            }
        }
    }
    // The seed must fall inside the window, since only the window is labelled; a seed found beyond
    // it fails the pass.
    if (!seeded || sx < left || sy < top || sx >= left + tw || sy >= top + th)
        return false;
    std::vector<uint8_t> mask(window.size());
    for (size_t k = 0; k < window.size(); ++k)
        mask[k] = inRange(window[k]) ? 1 : 0;
    int count = 0;
    // Only the labelled region containing the seed counts; a seed label of 0 fails the pass.
    const std::vector<int32_t> labels = LabelRegions(mask, tw, th, count);
    const int32_t label =
        labels[static_cast<size_t>(sy - top) * static_cast<size_t>(tw) + static_cast<size_t>(sx - left)];
    if (label == 0)
        return false;
    double sum = 0.0, sumX = 0.0, sumY = 0.0;
    for (int r = 0; r < th; ++r) {
        const int32_t* row = labels.data() + static_cast<size_t>(r) * static_cast<size_t>(tw);
        // Weighted: each pixel weighs its grey value for a light range, or 255 minus it for a dark
        // one. The range counts as light when lo lies farther above 0 than hi lies below 255.
        if (weightedCog) {
            const bool light = lo > 255 - hi;
            for (int c = 0; c < tw; ++c) {
                if (row[c] != label)
                    continue;
                const double v =
                    window[static_cast<size_t>(r) * static_cast<size_t>(tw) + static_cast<size_t>(c)];
                const double w = light ? v : 255.0 - v;
                sum += w;
                sumX += w * c;
                sumY += w * r;
            }
        } else {
            // Unweighted: each row adds its span from the first to the last labelled column,
            // weighted at the span's middle, so gaps inside a row count as filled.
            int first = -1, last = -1;
            for (int c = 0; c < tw; ++c) {
                if (row[c] == label) {
                    first = first < 0 ? c : first;
                    last = c;
                }
            }
            if (first < 0)
                continue;
            const double n = last - first + 1;
            sum += n;
            sumX += n * (first + last) / 2.0;
            sumY += n * r;
        }
    }
    if (sum <= 0.0)
        return false;
    // The +0.5 turns a pixel index into that pixel's centre in position coordinates.
    ox = left + sumX / sum + 0.5;
    oy = top + sumY / sum + 0.5;
    return true;
}

// Placing repeats the pass up to 5 times, each centred on the last result, and stops once the
// result no longer moves; tracking makes one pass. A later failing pass keeps the earlier result.
bool TTrackingPoint::SpotCentre(const LumaImage& image, bool placing) {
    double cx = static_cast<double>(x), cy = static_cast<double>(y);
    bool found = false;
    for (int pass = 0; pass < (placing ? 5 : 1); ++pass) {
        double nx = 0.0, ny = 0.0;
        if (!SpotPass(image, cx, cy, nx, ny))
            break;
        found = true;
        const bool moved = nx != cx || ny != cy;
        cx = nx;
        cy = ny;
        if (!moved)
            break;
    }
    centreFound = found;
    if (found) {
        x = cx;
        y = cy;
    }
    return found;
}

// Correlation counts as centred by the match itself; the turn fit may then move x, y, but its
// failure leaves centreFound true. Only a found centre overwrites the sample the search stored.
void TTrackingPoint::RefineCentre(const LumaImage& image, int frame) {
    switch (method) {
    case tmCorrelation:
        centreFound = true;
        if (fitTurn && score >= corrThreshold)
            FitTurn(image);
        break;
    default:
        break;
    case tmQuadrant:
        QuadrantCentre(image, false);
        break;
    case tmLightSpot:
    case tmDarkSpot:
        SpotCentre(image, false);
        break;
    }
    if (centreFound)
        SetSample(frame, static_cast<double>(x), static_cast<double>(y));
}

// Every method starts with the correlation search, which stores a sample. Place-each points stop
// there, since Judge gives them jcPlaceEach whatever the result.
void TTrackingPoint::Locate(const LumaImage& image, int frame) {
    const bool searched = CorrelationSearch(image, frame);
    if (targetType == ttPlaceEach)
        return;
    // A correlation point whose template window has left the frame was not located at all:
    // keeping its old position as this frame's result would report a feature that is gone.
    if (method == tmCorrelation && !searched) {
        centreFound = false;
        return;
    }
    RefineCentre(image, frame);
}

// Example: score 0.7 with threshold 0.8 and a found centre gives jcLowScoreFound, which the
// session accepts like jcGood.
int TTrackingPoint::Judge(bool processed) const {
    if (targetType == ttPlaceEach)
        return jcPlaceEach;
    if (targetType == ttConfirmEach)
        return jcConfirmEach;
    if (!processed)
        return jcNotProcessed;
    const bool good = score >= corrThreshold;
    if (good && centreFound)
        return jcGood;
    if (!good && !centreFound)
        return jcLostScore;
    if (good)
        return jcLostCentre;
    return jcLowScoreFound;
}

// The current position becomes the reference that CorrelationSearch centres on and GrabTemplate
// cuts around.
void TTrackingPoint::Accept() {
    refX = x;
    refY = y;
    centreFound = true;
    markState = msConfirmed;
}

// The template is cut with its corner at the truncated reference minus half the size. The dropped
// fraction is kept in fracX, fracY and added back by the search. Example: refX 50.3 and width 9
// give left 46, fracX 0.3 and a grab point of 4.3.
void TTrackingPoint::GrabTemplate(const LumaImage& image) {
    const int left = Trunc(static_cast<double>(refX)) - templateWidth / 2;
    const int top = Trunc(static_cast<double>(refY)) - templateHeight / 2;
    pixelarray.assign(static_cast<size_t>(templateWidth) * static_cast<size_t>(templateHeight), 0.0);
    // Pixels beyond the frame read as the nearest border pixel; such a template is never used
    // for a search (the search fails first), but must not read outside the image.
    size_t k = 0;
    for (int r = 0; r < templateHeight; ++r)
        for (int c = 0; c < templateWidth; ++c)
            pixelarray[k++] = image.IsNull() ? 0.0
                                             : image.At(std::clamp(left + c, 0, image.Width() - 1),
                                                        std::clamp(top + r, 0, image.Height() - 1));
    fracX = static_cast<double>(refX - std::trunc(refX));
    fracY = static_cast<double>(refY - std::trunc(refY));
    grabPointX_ = static_cast<double>(refX) - left;
    grabPointY_ = static_cast<double>(refY) - top;
    // Records the turn at which this template was taken, so FitTurn can fit the current template
    // relative to it. The update counter restarts with each grab.
    turnAtGrab_ = turn_;
    updateCounter = 0;
}

void TTrackingPoint::GrabPlacedTemplate(const LumaImage& image) {
    // Zeroing the turn first makes the placed template the turn's zero.
    turn_ = 0.0;
    lastTurnStep_ = 0.0;
    GrabTemplate(image);
    placedTemplate_ = pixelarray;
    placedWidth_ = templateWidth;
    placedHeight_ = templateHeight;
    placedPointX_ = grabPointX_;
    placedPointY_ = grabPointY_;
}

bool TTrackingPoint::FitTurn(const LumaImage& image) {
    // The correlation peak is trusted to a pixel or so; a fit that wanders farther found
    // something else.
    constexpr double kMaxCorrection = 1.5;
    const double startX = static_cast<double>(x), startY = static_cast<double>(y);
    // A fit counts only if it converged, correlates at least corrThreshold and stays within 1.5 px
    // of the match.
    const auto accept = [&](const RigidFit& fit, double turnOffset) {
        if (!fit.converged || fit.correlation < corrThreshold ||
            std::hypot(fit.pose.x - startX, fit.pose.y - startY) > kMaxCorrection)
            return false;
        // The turn is stored absolute: a fit against the current template is relative to
        // turnAtGrab_, which is added back. lastTurnStep_ then predicts the next frame's starting
        // angle.
        const double turn = turnOffset + fit.pose.angle;
        lastTurnStep_ = turn - turn_;
        turn_ = turn;
        x = fit.pose.x;
        y = fit.pose.y;
        return true;
    };
    // The placed template first: measuring against it every frame hands on no error from one
    // template grab to the next.
    if (placedTemplate_.size() == static_cast<size_t>(placedWidth_) * static_cast<size_t>(placedHeight_) &&
        !placedTemplate_.empty()) {
        const TemplatePatch placed{placedTemplate_.data(), placedWidth_, placedHeight_, placedPointX_,
                                   placedPointY_};
        // The starting angle extrapolates the last step: turn_ 10 with a last step of 2 starts the
        // fit at 12.
        if (accept(AlignRigid(image, placed, {startX, startY, turn_ + lastTurnStep_}), 0.0))
            return true;
    }
    // The feature no longer looks as it did (light, perspective): the evolving template.
    if (pixelarray.size() != static_cast<size_t>(templateWidth) * static_cast<size_t>(templateHeight))
        return false;
    const TemplatePatch current{pixelarray.data(), templateWidth, templateHeight, grabPointX_, grabPointY_};
    return accept(AlignRigid(image, current, {startX, startY, turn_ + lastTurnStep_ - turnAtGrab_}),
                  turnAtGrab_);
}

// Correlation points keep the click as found, while quadrant and spot points move onto the target.
// Accept makes the position the reference before the template is grabbed there.
bool TTrackingPoint::Place(const LumaImage& image, int frame, double px, double py) {
    x = px;
    y = py;
    bool found = true;
    if (method == tmQuadrant)
        found = QuadrantCentre(image, true);
    else if (method == tmLightSpot || method == tmDarkSpot)
        found = SpotCentre(image, true);
    // Not found: the point stays where the user put it, for the user to correct.
    SetSample(frame, static_cast<double>(x), static_cast<double>(y));
    Accept();
    GrabPlacedTemplate(image);
    // Set after Accept, which always sets it true.
    centreFound = found;
    currentFrame = frame;
    return found;
}

// Without data, position and reference become kNoPosition; outside the range nothing changes.
void TTrackingPoint::ShowFrame(int frame) {
    currentFrame = frame;
    if (const TrackSample* s = SampleAt(frame)) {
        refX = x = s->hasData ? s->x : kNoPosition;
        refY = y = s->hasData ? s->y : kNoPosition;
    }
}

} // namespace tracking
