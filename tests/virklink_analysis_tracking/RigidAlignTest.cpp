// The turn fit behind the correlation points: a bar end, shifted and turned, is found to a small
// fraction of a pixel; a patch without detail is never trusted.

#include "virklink/analysis/tracking/RigidAlign.h"
#include "tests/virklink_analysis_tracking/TrackingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tracking;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// A bright bar of half-width 2.5 ending at (ex, ey), running from there in direction `angle`
// (clockwise on screen) + 180 degrees, on a dark ground.
QImage BarEnd(double ex, double ey, double angle) {
    return GreyImage(48, 48, [=](double x, double y) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double u = c * (x - ex) + s * (y - ey);  // along the bar, 0 at its end
        const double v = -s * (x - ex) + c * (y - ey); // across it
        return u <= 0.0 && std::abs(v) <= 2.5 ? 200.0 : 30.0;
    });
}

// The size x size patch around (px, py) as a correlation point grabs it.
std::vector<double> Patch(const LumaImage& image, double px, double py, int size, TemplatePatch& patch) {
    const int left = static_cast<int>(px) - size / 2, top = static_cast<int>(py) - size / 2;
    std::vector<double> pixels;
    image.CopyWindow(left, top, size, size, pixels);
    patch = {nullptr, size, size, px - left, py - top};
    return pixels;
}

TEST(RigidAlignTest, FindsTheShiftAndTurnOfABarEnd) {
    const LumaImage placed(BarEnd(20.3, 20.6, 0.0));
    TemplatePatch patch;
    const std::vector<double> pixels = Patch(placed, 20.3, 20.6, 15, patch);
    patch.pixels = pixels.data();
    struct Case {
        double x, y, degrees;
        double startX, startY, startDegrees; // where the search left the point
    } cases[] = {
        {20.3, 20.6, 0.0, 20.0, 21.0, 0.0},   // unmoved
        {21.1, 19.8, 5.0, 21.0, 20.0, 0.0},   // shifted and turned, the turn not predicted
        {23.7, 22.2, -8.0, 23.0, 22.5, -6.0}, // the other way, a rough prediction
        {19.6, 24.9, 30.0, 19.5, 25.0, 27.0}, // far from the placed appearance, predicted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end at " << c.x << ", " << c.y << " turned " << c.degrees);
        const LumaImage frame(BarEnd(c.x, c.y, c.degrees * kDegree));
        const RigidFit fit = AlignRigid(frame, patch, {c.startX, c.startY, c.startDegrees * kDegree});
        EXPECT_TRUE(fit.converged);
        EXPECT_GT(fit.correlation, 0.95);
        // The point is what the fit is for; the turn of a patch a few pixels across is pinned
        // only to a few degrees (its pixels average axis-aligned squares, the turned frame's
        // pixels turned ones, read bilinearly), which moves the point by a small fraction of a
        // pixel.
        EXPECT_NEAR(fit.pose.x, c.x, 0.15);
        EXPECT_NEAR(fit.pose.y, c.y, 0.15);
        EXPECT_NEAR(fit.pose.angle / kDegree, c.degrees, 3.0);
    }
}

TEST(RigidAlignTest, APatchWithoutDetailIsNotTrusted) {
    const LumaImage flat(GreyImage(48, 48, [](double, double) { return 90.0; }));
    TemplatePatch patch;
    const std::vector<double> pixels = Patch(flat, 20.5, 20.5, 9, patch);
    patch.pixels = pixels.data();
    const RigidFit fit = AlignRigid(LumaImage(BarEnd(20.0, 20.0, 0.0)), patch, {20.5, 20.5, 0.0});
    EXPECT_FALSE(fit.converged && fit.correlation > 0.5);
}

} // namespace
