// White balance tables, chroma, gamma, histograms and detail enhancement.
#include "TestImages.h"
#include "virklink/display/Chroma.h"
#include "virklink/display/DetailEnhancement.h"
#include "virklink/display/GammaTable.h"
#include "virklink/display/HistogramCounter.h"
#include "virklink/display/WhiteBalance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace display {
namespace {

TEST(DisplayWhiteBalance, TablesScaleEachLevelToTheLargest) {
    WhiteBalanceState wb;
    wb.setMode(1); // (222, 127, 80)
    buildWhiteBalanceTables(wb);
    EXPECT_TRUE(wb.tablesValid);
    EXPECT_EQ(wb.referenceLevels, (std::array<int16_t, 3>{222, 127, 80}));
    EXPECT_EQ(wb.tables[0][200], 200); // the largest level is the identity
    EXPECT_EQ(wb.tables[1][127], 222);
    EXPECT_EQ(wb.tables[2][80], 222);
    EXPECT_EQ(wb.tables[2][20], 56);   // 55.5 rounds half to even
    EXPECT_EQ(wb.tables[2][60], 166);  // 166.5 rounds half to even
    EXPECT_EQ(wb.tables[2][100], 255); // capped

    wb.setMode(5);
    wb.customLevels = {0, -3, 100}; // not positive counts as 1
    EXPECT_FALSE(wb.tablesValid);
    buildWhiteBalanceTables(wb);
    EXPECT_EQ(wb.referenceLevels, (std::array<int16_t, 3>{1, 1, 100}));
    EXPECT_EQ(wb.tables[0][1], 100);
    EXPECT_EQ(wb.tables[0][3], 255);
    EXPECT_EQ(wb.tables[2][77], 77);

    wb.setMode(0);
    buildWhiteBalanceTables(wb);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(wb.tables[0][static_cast<std::size_t>(i)], i);
    }
}

TEST(DisplayChroma, ScalesColourDifferencesAndTruncates) {
    struct Case {
        int32_t percent;
        std::array<int32_t, 3> in;
        std::array<int32_t, 3> out;
    };
    const Case cases[] = {
        {100, {200, 100, 50}, {200, 100, 50}},
        {30, {200, 100, 50}, {200, 100, 50}}, // off the 25-step scale: unchanged
        {0, {200, 100, 50}, {124, 124, 124}}, // Y = 124.2, grey
        {200, {200, 100, 50}, {255, 75, 0}},  // R' 275.8 and B' -24.2 clamp; G' from unclamped values
        {50, {200, 100, 50}, {162, 112, 87}},
    };
    for (const Case& c : cases) {
        int32_t r = c.in[0], g = c.in[1], b = c.in[2];
        ChromaAdjust(c.percent).apply(r, g, b);
        EXPECT_EQ((std::array<int32_t, 3>{r, g, b}), c.out) << c.percent << "%";
    }
    EXPECT_TRUE(ChromaAdjust(100).isIdentity());
    EXPECT_TRUE(ChromaAdjust(30).isIdentity());
    EXPECT_FALSE(ChromaAdjust(0).isIdentity());
}

TEST(DisplayGamma, TablesTruncateThePowerCurve) {
    struct Case {
        int32_t gamma;
        int at64;
    };
    // 255 (64 / 255)^e truncated: e 0.7 -> 96.9, 0.45 -> 136.9, 0.25 -> 180.5.
    const Case cases[] = {{1, 96}, {2, 136}, {3, 180}};
    for (const Case& c : cases) {
        const ToneTable t = gammaTable(c.gamma);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
        EXPECT_EQ(t[64], c.at64) << c.gamma;
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    }
    const ToneTable off = gammaTable(0);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(off[static_cast<std::size_t>(i)], i);
    }
}

TEST(DisplayHistograms, CountChannelsAndRoundedLuminance) {
    QImage image(6, 1, QImage::Format_BGR888);
    // blue, green, red; the last two have luminance 28.5 and 21.5 exactly: halves go to even.
    const uint8_t pixels[6][3] = {{0, 0, 0}, {255, 255, 255}, {10, 20, 30},
                                  {0, 0, 1}, {250, 0, 0},     {168, 4, 0}};
    for (int x = 0; x < 6; ++x) {
        std::copy(pixels[x], pixels[x] + 3, image.scanLine(0) + 3 * x);
    }
    Histograms h;
    h.red[7] = 99; // cleared first
    computeHistograms(image, h);
    EXPECT_EQ(h.red[7], 0);
    EXPECT_EQ(h.red[30], 1);
    EXPECT_EQ(h.green[20], 1);
    EXPECT_EQ(h.blue[10], 1);
    EXPECT_EQ(h.luminance[0], 2);   // 0 and 0.299 rounds to 0
    EXPECT_EQ(h.luminance[255], 1); // 255.0 stays within range
    EXPECT_EQ(h.luminance[22], 2);  // 8.97 + 11.74 + 1.14 = 21.85, and 21.5
    EXPECT_EQ(h.luminance[28], 1);  // 28.5
    EXPECT_EQ(h.luminance[21], 0);
    EXPECT_EQ(h.luminance[29], 0);
    for (const auto* hist : {&h.red, &h.green, &h.blue, &h.luminance}) {
        EXPECT_EQ(std::accumulate(hist->begin(), hist->end(), 0), 6);
    }
}

// Every 24-bit colour once: the luminance counts match 0.299 R + 0.587 G + 0.114 B rounded half
// to even, computed here in double precision (a half is exact there, and nothing else comes
// close enough to one to round the other way).
TEST(DisplayHistograms, LuminanceOfEveryColour) {
    QImage image(4096, 4096, QImage::Format_BGR888);
    std::array<int32_t, 256> expected{};
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int colour = y * image.width() + x;
            const int red = colour >> 16, green = (colour >> 8) & 255, blue = colour & 255;
            row[3 * x] = static_cast<uint8_t>(blue);
            row[3 * x + 1] = static_cast<uint8_t>(green);
            row[3 * x + 2] = static_cast<uint8_t>(red);
            const double luminance = std::nearbyint((299.0 * red + 587.0 * green + 114.0 * blue) / 1000.0);
            ++expected[static_cast<std::size_t>(std::min(255.0, luminance))];
        }
    }
    Histograms h;
    computeHistograms(image, h);
    EXPECT_EQ(h.luminance, expected);
    for (const auto* channel : {&h.red, &h.green, &h.blue}) {
        EXPECT_TRUE(std::all_of(channel->begin(), channel->end(), [](int32_t n) { return n == 65536; }));
    }
}

// A grey 17 x 17 image at 100 with one bright column at 200 (x = 8): the detail filter is
// zero-sum, so only the column and its neighbours change, by hand-computed amounts.
TEST(DisplayDetailEnhancement, SharpensALineAndKeepsTheBorder) {
    QImage image(17, 17, QImage::Format_BGR888);
    image.fill(QColor(100, 100, 100));
    for (int y = 0; y < 17; ++y) {
        std::fill_n(image.scanLine(y) + 3 * 8, 3, uint8_t{200});
    }
    std::vector<float> scratch;
    QImage mono = image.copy();
    enhanceDetail(mono, 2, true, scratch);

    // Horizontal detail at distance d from the line is 100 x tap(d), times gain 2, cored by 4.
    struct Expect {
        int x;
        int value;
    };
    const Expect row8[] = {
        {8, 252}, // 200 + 56.25 - 4
        {6, 60},  // 100 - 43.75 + 4
        {5, 98},  // 100 - 6.25 + 4
        {4, 106}, // 100 + 9.375 - 4 = 105.375; green = round((105.375 - 0.413 x 105) x 1.704)
        {10, 60}, {11, 98}, {12, 106}, {2, 100}, // no detail reaches it
    };
    for (const Expect& e : row8) {
        const uint8_t* px = mono.constScanLine(8) + 3 * e.x;
        EXPECT_EQ(px[1], e.value) << "x = " << e.x;
        EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]) << "mono pixels stay grey";
    }
    // Rows within 4 pixels of the border keep their values.
    EXPECT_EQ(mono.constScanLine(2)[3 * 8], 200);
    EXPECT_EQ(mono.constScanLine(16)[3 * 6], 100);

    QImage off = image.copy();
    enhanceDetail(off, 0, true, scratch);
    EXPECT_EQ(off, image);

    // A flat colour image has no detail: unchanged.
    QImage flat(12, 12, QImage::Format_BGR888);
    flat.fill(QColor(200, 60, 30));
    QImage enhanced = flat.copy();
    enhanceDetail(enhanced, 4, false, scratch);
    EXPECT_EQ(enhanced, flat);
}

// Mono frames are enhanced on one byte per pixel; the result must be the 24-bit result.
TEST(DisplayDetailEnhancement, GreyPlaneGivesTheSameBytesAsTheImage) {
    const cv::Mat photo = test::loadPhoto("camera.png");
    const std::vector<uint8_t> grey = test::greyFromPhoto(photo);
    for (int32_t level : {1, 2, 3, 4}) {
        Plane8 plane;
        plane.resize(photo.cols, photo.rows);
        plane.values = grey;
        QImage image(photo.cols, photo.rows, QImage::Format_BGR888);
        for (int y = 0; y < photo.rows; ++y)
            for (int x = 0; x < photo.cols; ++x)
                std::fill_n(image.scanLine(y) + 3 * x, 3, grey[static_cast<std::size_t>(y * photo.cols + x)]);
        std::vector<float> scratch;
        enhanceDetail(image, level, true, scratch);
        enhanceDetailGrey(plane, level, scratch);
        int mismatches = 0;
        for (int y = 0; y < photo.rows; ++y)
            for (int x = 0; x < photo.cols; ++x)
                mismatches += image.constScanLine(y)[3 * x] !=
                              plane.values[static_cast<std::size_t>(y * photo.cols + x)];
        EXPECT_EQ(mismatches, 0) << "level " << level;
        EXPECT_NE(plane.values, grey) << "level " << level << " changes the photograph";
    }
}

} // namespace
} // namespace display
