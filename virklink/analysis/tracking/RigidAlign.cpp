#include "virklink/analysis/tracking/RigidAlign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tracking {

namespace {

constexpr int kParameters = 5; // x, y, angle, contrast, brightness
constexpr int kMaxIterations = 30;
constexpr double kSettledShift = 1e-3; // pixels, at the patch's farthest corner for the turn
constexpr double kGradientStep = 0.5;  // central differences over one pixel

// Catmull-Rom weights of the four pixels around a position t in [0, 1) past the second.
std::array<double, 4> CubicWeights(double t) {
    const double t2 = t * t, t3 = t2 * t;
    return {0.5 * (-t3 + 2.0 * t2 - t), 0.5 * (3.0 * t3 - 5.0 * t2 + 2.0), 0.5 * (-3.0 * t3 + 4.0 * t2 + t),
            0.5 * (t3 - t2)};
}

// Luminance at tracking coordinates (pixel centres at i + 0.5), interpolated bicubically:
// linear interpolation moves a sharp edge by up to a tenth of a pixel depending on where it
// falls between two pixel centres, which a fit turns into a bias of its angle.
double Sample(const LumaImage& image, double x, double y) {
    const double fx = x - 0.5, fy = y - 0.5;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const std::array<double, 4> wx = CubicWeights(fx - ix), wy = CubicWeights(fy - iy);
    const int x0 = static_cast<int>(ix) - 1, y0 = static_cast<int>(iy) - 1;
    const int lastX = image.Width() - 1, lastY = image.Height() - 1;
    double v = 0.0;
    for (int r = 0; r < 4; ++r) {
        const int py = std::clamp(y0 + r, 0, lastY);
        double row = 0.0;
        for (int c = 0; c < 4; ++c)
            row += wx[static_cast<size_t>(c)] * image.At(std::clamp(x0 + c, 0, lastX), py);
        v += wy[static_cast<size_t>(r)] * row;
    }
    return v;
}

// Solves the symmetric system a · s = b in place (Gaussian elimination with partial pivoting);
// false when it is singular.
bool Solve(std::array<std::array<double, kParameters>, kParameters>& a, std::array<double, kParameters>& b) {
    for (int p = 0; p < kParameters; ++p) {
        int pivot = p;
        for (int r = p + 1; r < kParameters; ++r)
            if (std::abs(a[r][p]) > std::abs(a[pivot][p]))
                pivot = r;
        if (std::abs(a[pivot][p]) < 1e-300)
            return false;
        std::swap(a[p], a[pivot]);
        std::swap(b[p], b[pivot]);
        for (int r = p + 1; r < kParameters; ++r) {
            const double f = a[r][p] / a[p][p];
            for (int c = p; c < kParameters; ++c)
                a[r][c] -= f * a[p][c];
            b[r] -= f * b[p];
        }
    }
    for (int p = kParameters - 1; p >= 0; --p) {
        double v = b[p];
        for (int c = p + 1; c < kParameters; ++c)
            v -= a[p][c] * b[c];
        b[p] = v / a[p][p];
    }
    return true;
}

double Correlation(const std::vector<double>& t, const std::vector<double>& w) {
    const double n = static_cast<double>(t.size());
    double mt = 0.0, mw = 0.0;
    for (size_t k = 0; k < t.size(); ++k) {
        mt += t[k];
        mw += w[k];
    }
    mt /= n;
    mw /= n;
    double cross = 0.0, vt = 0.0, vw = 0.0;
    for (size_t k = 0; k < t.size(); ++k) {
        cross += (t[k] - mt) * (w[k] - mw);
        vt += (t[k] - mt) * (t[k] - mt);
        vw += (w[k] - mw) * (w[k] - mw);
    }
    return vt > 0.0 && vw > 0.0 ? cross / std::sqrt(vt * vw) : 0.0;
}

} // namespace

RigidFit AlignRigid(const LumaImage& image, const TemplatePatch& patch, const RigidPose& start) {
    RigidFit fit;
    fit.pose = start;
    const int n = patch.width * patch.height;
    if (image.IsNull() || patch.pixels == nullptr || n <= kParameters)
        return fit;

    // Offsets of the patch's pixel centres from its point, and the farthest of them.
    std::vector<double> dx(static_cast<size_t>(n)), dy(static_cast<size_t>(n));
    double reach = 0.0;
    for (int r = 0; r < patch.height; ++r) {
        for (int c = 0; c < patch.width; ++c) {
            const size_t k =
                static_cast<size_t>(r) * static_cast<size_t>(patch.width) + static_cast<size_t>(c);
            dx[k] = c + 0.5 - patch.pointX;
            dy[k] = r + 0.5 - patch.pointY;
            reach = std::max(reach, std::hypot(dx[k], dy[k]));
        }
    }

    std::vector<double> seen(static_cast<size_t>(n));
    double contrast = 1.0, brightness = 0.0;
    double x = start.x, y = start.y, angle = start.angle;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        std::array<std::array<double, kParameters>, kParameters> normal{};
        std::array<double, kParameters> rhs{};
        const double c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < n; ++k) {
            const size_t u = static_cast<size_t>(k);
            const double px = x + c * dx[u] - s * dy[u];
            const double py = y + s * dx[u] + c * dy[u];
            const double v = Sample(image, px, py);
            const double gx =
                (Sample(image, px + kGradientStep, py) - Sample(image, px - kGradientStep, py)) /
                (2.0 * kGradientStep);
            const double gy =
                (Sample(image, px, py + kGradientStep) - Sample(image, px, py - kGradientStep)) /
                (2.0 * kGradientStep);
            const double t = patch.pixels[u];
            const double residual = v - (contrast * t + brightness);
            // d(position)/d(angle) is the offset turned a further quarter turn.
            const std::array<double, kParameters> j = {
                gx, gy, gx * (-s * dx[u] - c * dy[u]) + gy * (c * dx[u] - s * dy[u]), -t, -1.0};
            for (int a = 0; a < kParameters; ++a) {
                rhs[static_cast<size_t>(a)] -= j[static_cast<size_t>(a)] * residual;
                for (int b = 0; b < kParameters; ++b)
                    normal[static_cast<size_t>(a)][static_cast<size_t>(b)] +=
                        j[static_cast<size_t>(a)] * j[static_cast<size_t>(b)];
            }
        }
        // A little damping keeps a flat direction (a patch with no detail across it) from
        // throwing the point away.
        double largest = 0.0;
        for (int a = 0; a < kParameters; ++a)
            largest = std::max(largest, normal[static_cast<size_t>(a)][static_cast<size_t>(a)]);
        for (int a = 0; a < kParameters; ++a)
            normal[static_cast<size_t>(a)][static_cast<size_t>(a)] +=
                1e-3 * normal[static_cast<size_t>(a)][static_cast<size_t>(a)] + 1e-9 * largest;
        if (!Solve(normal, rhs))
            return fit;
        x += rhs[0];
        y += rhs[1];
        angle += rhs[2];
        contrast += rhs[3];
        brightness += rhs[4];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle))
            return fit;
        if (std::hypot(rhs[0], rhs[1]) + std::abs(rhs[2]) * reach < kSettledShift) {
            fit.converged = true;
            break;
        }
    }

    const double c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < n; ++k) {
        const size_t u = static_cast<size_t>(k);
        seen[u] = Sample(image, x + c * dx[u] - s * dy[u], y + s * dx[u] + c * dy[u]);
    }
    fit.pose = {x, y, angle};
    fit.correlation = Correlation(std::vector<double>(patch.pixels, patch.pixels + n), seen);
    // A fit whose contrast flipped or vanished matched the negative of the patch, not the patch.
    fit.converged = fit.converged && contrast > 0.0;
    return fit;
}

} // namespace tracking
