#include "virklink/analysis/tracking/RigidAlign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tracking {

namespace {

constexpr int kParameters = 5; // x, y, angle, contrast, brightness
constexpr int kMaxIterations = 10;
constexpr double kSettledShift = 1e-2; // pixels, at the patch's farthest corner for the turn

// The luminance of the part of the frame a fit can reach, read once: the fit samples each pixel
// many times. Reads beyond the window repeat its border, as reads beyond the frame do.
class LumaWindow {
public:
    LumaWindow(const LumaImage& image, double cx, double cy, double radius) {
        left_ = std::max(0, static_cast<int>(std::floor(cx - radius)) - 2);
        top_ = std::max(0, static_cast<int>(std::floor(cy - radius)) - 2);
        const int right = std::min(image.Width() - 1, static_cast<int>(std::ceil(cx + radius)) + 2);
        const int bottom = std::min(image.Height() - 1, static_cast<int>(std::ceil(cy + radius)) + 2);
        width_ = std::max(1, right - left_ + 1);
        height_ = std::max(1, bottom - top_ + 1);
        if (right < left_ || bottom < top_) { // wholly outside: the nearest border pixel
            left_ = std::clamp(left_, 0, image.Width() - 1);
            top_ = std::clamp(top_, 0, image.Height() - 1);
            pixels_.assign(1, image.At(left_, top_));
            width_ = height_ = 1;
            return;
        }
        image.CopyWindow(left_, top_, width_, height_, pixels_);
    }
    double At(int x, int y) const {
        const int c = std::clamp(x - left_, 0, width_ - 1), r = std::clamp(y - top_, 0, height_ - 1);
        return pixels_[static_cast<size_t>(r) * static_cast<size_t>(width_) + static_cast<size_t>(c)];
    }
    // The 2 x 2 pixels from (x, y): p00, p10, p01, p11.
    void Quad(int x, int y, double& p00, double& p10, double& p01, double& p11) const {
        const int c = x - left_, r = y - top_;
        if (c >= 0 && r >= 0 && c + 1 < width_ && r + 1 < height_) {
            const double* p = pixels_.data() + static_cast<size_t>(r) * static_cast<size_t>(width_) +
                              static_cast<size_t>(c);
            p00 = p[0];
            p10 = p[1];
            p01 = p[width_];
            p11 = p[width_ + 1];
            return;
        }
        p00 = At(x, y);
        p10 = At(x + 1, y);
        p01 = At(x, y + 1);
        p11 = At(x + 1, y + 1);
    }

private:
    std::vector<double> pixels_;
    int left_ = 0, top_ = 0, width_ = 1, height_ = 1;
};

struct Sampled {
    double value, gx, gy;
};

// Luminance and its gradient at tracking coordinates (pixel centres at i + 0.5), bilinear, the
// gradient that of the same four pixels.
inline Sampled Sample(const LumaWindow& image, double x, double y) {
    const double fx = x - 0.5, fy = y - 0.5;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const double tx = fx - ix, ty = fy - iy;
    const int x0 = static_cast<int>(ix), y0 = static_cast<int>(iy);
    double p00 = 0.0, p10 = 0.0, p01 = 0.0, p11 = 0.0;
    image.Quad(x0, y0, p00, p10, p01, p11);
    const double top = p00 + tx * (p10 - p00), bottom = p01 + tx * (p11 - p01);
    return {top + ty * (bottom - top), (1.0 - ty) * (p10 - p00) + ty * (p11 - p01), bottom - top};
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

double Correlation(const double* t, const std::vector<double>& w) {
    const size_t n = w.size();
    double mt = 0.0, mw = 0.0;
    for (size_t k = 0; k < n; ++k) {
        mt += t[k];
        mw += w[k];
    }
    mt /= static_cast<double>(n);
    mw /= static_cast<double>(n);
    double cross = 0.0, vt = 0.0, vw = 0.0;
    for (size_t k = 0; k < n; ++k) {
        cross += (t[k] - mt) * (w[k] - mw);
        vt += (t[k] - mt) * (t[k] - mt);
        vw += (w[k] - mw) * (w[k] - mw);
    }
    return vt > 0.0 && vw > 0.0 ? cross / std::sqrt(vt * vw) : 0.0;
}

} // namespace

RigidFit AlignRigid(const LumaImage& frame, const TemplatePatch& patch, const RigidPose& start) {
    RigidFit fit;
    fit.pose = start;
    const int n = patch.width * patch.height;
    if (frame.IsNull() || patch.pixels == nullptr || n <= kParameters)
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
            reach = std::max(reach, dx[k] * dx[k] + dy[k] * dy[k]);
        }
    }
    reach = std::sqrt(reach);

    // A fit that wanders farther than this from its start is not one to trust anyway (reads
    // beyond the window repeat its border).
    const LumaWindow image(frame, start.x, start.y, reach + 1.5);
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
            const auto [v, gx, gy] = Sample(image, px, py);
            seen[u] = v;
            const double t = patch.pixels[u];
            const double residual = v - (contrast * t + brightness);
            // d(position)/d(angle) is the offset turned a further quarter turn.
            const std::array<double, kParameters> j = {
                gx, gy, gx * (-s * dx[u] - c * dy[u]) + gy * (c * dx[u] - s * dy[u]), -t, -1.0};
            for (size_t a = 0; a < kParameters; ++a) {
                rhs[a] -= j[a] * residual;
                for (size_t b = a; b < kParameters; ++b)
                    normal[a][b] += j[a] * j[b];
            }
        }
        for (size_t a = 1; a < kParameters; ++a)
            for (size_t b = 0; b < a; ++b)
                normal[a][b] = normal[b][a];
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

    // The correlation of the last iteration's samples: the step after them was below a
    // hundredth of a pixel when the fit settled.
    fit.pose = {x, y, angle};
    fit.correlation = Correlation(patch.pixels, seen);
    // A fit whose contrast flipped or vanished matched the negative of the patch, not the patch.
    fit.converged = fit.converged && contrast > 0.0;
    return fit;
}

} // namespace tracking
