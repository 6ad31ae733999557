#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brisa/board/sim/sensor/SimScene.h"

using namespace brisa::sim;

namespace {

SceneFrame frame(uint32_t number, uint64_t timeUs) {
    SceneFrame f;
    f.frameNumber = number;
    f.timeMicros = timeUs;
    return f;
}

std::vector<uint8_t> render(const SceneFrame& f) {
    std::vector<uint8_t> pixels(f.pixelCount());
    renderScenePixels(f, 0, pixels.size(), pixels.data());
    return pixels;
}

} // namespace

TEST(SimScene, FrameCodeSurvivesEveryPixelPathAndRejectsDamage) {
    for (uint32_t number : {0u, 1u, 12345u, 0x80000001u, 0xFFFFFFFFu}) {
        for (int path : {0, 1, 2, 3, 4, 6}) {
            SceneFrame f = frame(number, 1000);
            f.pixelPath = path;
            f.testValueA = 0x55;
            f.testValueB = 0xAA;
            const auto pixels = render(f);
            uint32_t decoded = 0;
            ASSERT_TRUE(decodeFrameCode(pixels.data(), pixels.size(), decoded)) << number << " path " << path;
            EXPECT_EQ(decoded, number);
        }
    }
    SceneFrame f = frame(77, 0);
    auto pixels = render(f);
    pixels[3] = uint8_t(255 - pixels[3]);
    uint32_t decoded = 0;
    EXPECT_FALSE(decodeFrameCode(pixels.data(), pixels.size(), decoded));
    const std::vector<uint8_t> blank(1024, 0);
    EXPECT_FALSE(decodeFrameCode(blank.data(), blank.size(), decoded));
}

TEST(SimScene, PiecewiseRenderingMatchesTheWholeFrame) {
    SceneFrame f = frame(4242, 250'000);
    f.top = 64;
    f.left = 16;
    f.bottom = 64 + 255;
    f.right = 16 + 255;
    const auto whole = render(f);
    // Read the frame back in odd pieces, as DMA steps and header-only reads do.
    std::vector<uint8_t> pieces(whole.size());
    const size_t steps[] = {1, 63, 512, 1000, 7, 4096, 33333};
    size_t at = 0;
    for (size_t i = 0; at < pieces.size(); ++i) {
        const size_t n = std::min(steps[i % 7], pieces.size() - at);
        renderScenePixels(f, at, n, pieces.data() + at);
        at += n;
    }
    EXPECT_EQ(pieces, whole);
}

TEST(SimScene, GroundTruthFromTheDocumentedFormulas) {
    const uint64_t t = 400'000; // 0.4 s into the motion cycle
    SceneFrame f = frame(99, t);
    const auto pixels = render(f);
    const auto at = [&](int x, int y) { return int(pixels[size_t(y) * 512 + size_t(x)]); };

    // Background: (black + noise) >> 2 on the normal pixel path.
    for (int y : {300, 400, 500}) {
        for (int x : {10, 200, 311}) {
            const int v10 = std::clamp(sceneBlackLevel(x, y) + sceneNoise(99, 512, x, y), 0, 1023);
            EXPECT_EQ(at(x, y), v10 >> 2) << x << "," << y;
        }
    }
    // The spot: x = 48 + 160 t + 120 t^2, y = 96 + 320 t, peak 900 at unity gain.
    double sx = 0, sy = 0;
    sceneSpotCentre(t, 512, 512, sx, sy);
    EXPECT_NEAR(sx, 48 + 160 * 0.4 + 120 * 0.16, 1e-9);
    EXPECT_NEAR(sy, 96 + 320 * 0.4, 1e-9);
    const int cx = int(std::lround(sx)), cy = int(std::lround(sy));
    EXPECT_GE(at(cx, cy), 200);
    EXPECT_LT(at(cx + 12, cy), 20) << "outside the spot radius";
    // The marker: a bar through (384, 128) at 36 degrees after 0.4 s (90 degrees per second).
    EXPECT_NEAR(sceneMarkerAngle(t), 2 * 3.14159265358979 * 0.1, 1e-9);
    const double a = sceneMarkerAngle(t);
    const int mx = int(std::lround(384 + 30 * std::cos(a))), my = int(std::lround(128 - 30 * std::sin(a)));
    EXPECT_GE(at(mx, my), 150);

    // Gain scales only the scene, not the black level.
    SceneFrame dark = f;
    dark.gain = 0;
    const auto dim = render(dark);
    EXPECT_LT(dim[size_t(cy) * 512 + size_t(cx)], pixels[size_t(cy) * 512 + size_t(cx)]);
    EXPECT_EQ(dim[size_t(300) * 512 + 10], pixels[size_t(300) * 512 + 10]);
}

TEST(SimScene, ColourMosaicWeightsTheMarkerByChannel) {
    SceneFrame f = frame(5, 0); // marker horizontal at t = 0
    f.colour = true;
    const auto pixels = render(f);
    // Along the marker row 128: red sites (even row, even column) are brighter than green sites.
    const int red = pixels[size_t(128) * 512 + 400], green = pixels[size_t(128) * 512 + 401];
    const int blue = pixels[size_t(129) * 512 + 401];
    EXPECT_GT(red, green);
    EXPECT_GT(green, blue);
}
