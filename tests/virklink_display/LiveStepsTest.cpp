// Steps on finished images: auto exposure, image trigger, double-exposure blend, 2x playback
// upscale and the 8-bit grey image of the AVI export.
#include "TestImages.h"
#include "virklink/display/AutoExposure.h"
#include "virklink/display/FrameBlend.h"
#include "virklink/display/ImageTrigger.h"
#include "virklink/display/PixelHelpers.h"

#include <gtest/gtest.h>

namespace display {
namespace {

// Checks the steps that run on finished BGR888 images: auto exposure, the image trigger, two-frame
// blending, the 2x playback upscale and the 8-bit grey image for AVI export. Each test builds
// small images with known bytes, calls one step and compares the output with values worked out by
// hand. Most tests loop over a table of cases and stream the case into each failure message. The
// helper at this line returns a solid-colour BGR888 image, so every pixel in a region has the same
// value and the measured means are exact.
QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

TEST(DisplayAutoExposure, MovesTheShutterTowardTheTarget) {
    struct Case {
        const char* what;
        int grey;
        Region region;
        int32_t target, applied, last;
        int32_t newShutter;
        bool set;
    };
    const Region whole{0, 0, 40, 30};
    // Expected shutters follow applied x target / measured mean: 1000 x 100 / 50 = 2000 and 1000 x
    // 100 / 200 = 500. Grey 99 gives 1010, which is within 25 us of last, so last is used, and
    // setShutter is true only when last differs from applied. A mean of 0, or an empty region,
    // counts as 1, so 1000 x 150 = 150000. Region {20,0,60,30} has 20 x 30 pixels inside the image
    // but divides by 40 x 30: 600 x 50 / 1200 = 25, which gives 4000.
    const Case cases[] = {
        {"too dark: double the shutter", 50, whole, 100, 1000, 1000, 2000, true},
        {"too bright: halve it", 200, whole, 100, 1000, 1000, 500, true},
        {"within 25 us keeps the last shutter", 99, whole, 100, 1000, 1000, 1000, false},
        {"within 25 us goes back to the last one", 99, whole, 100, 1000, 990, 990, true},
        {"black counts as 1", 0, whole, 150, 1000, 1000, 150000, true},
        {"empty region counts as 1", 50, Region{5, 5, 5, 9}, 100, 1000, 1000, 100000, true},
        {"region past the image divides by its full area", 50, Region{20, 0, 60, 30}, 100, 1000, 1000, 4000,
         true},
    };
    for (const Case& c : cases) {
        const QImage display = filled(40, 30, QColor(c.grey, c.grey, c.grey));
        const AutoExposureStep step =
            autoExposureStep(display, AutoExposureInput{c.region, c.target, c.applied, c.last});
        EXPECT_EQ(step.newShutterUs, c.newShutter) << c.what;
        EXPECT_EQ(step.setShutter, c.set) << c.what;
        // measured stays positive even for black or empty regions, which matches the floor of 1.
        EXPECT_GT(step.measured, 0.0f) << c.what;
    }
}

TEST(DisplayImageTrigger, MeasuresRegionChangeAndTriggersOnlyWhenArmed) {
    const QImage mosaic = filled(20, 20, QColor(100, 100, 100));
    const Region region{5, 5, 15, 15};
    // The reference is cut from the same mosaic, so the first call must measure no change. The 10
    // x 10 size shows that {5,5,15,15} spans from 5 up to but not including 15 on each axis.
    const QImage reference = copyRegion(mosaic, region);
    ASSERT_EQ(reference.size(), QSize(10, 10));
    EXPECT_EQ(imageTriggerStep(mosaic, reference, {region, true, 1, kStateArm}).measured, 0);

    QImage changed = mosaic.copy();
    for (int y = 5; y < 15; ++y) {
        changed.scanLine(y)[3 * 7 + 1] = 140; // one pixel per row, green +40: largest byte difference 40
        changed.scanLine(y)[3 * 9 + 0] = 70;  // blue -30
    }
    // (10 x 40 + 10 x 30) / 100 x 0.39 = 2.73 -> 3
    struct Case {
        bool enabled;
        int32_t threshold;
        int32_t state;
        bool trigger;
    };
    // Threshold 3 triggers and 4 does not, so a trigger needs measured >= threshold. No trigger
    // fires while disabled, in the view state or in state 3, even with threshold 0.
    const Case cases[] = {
        {true, 3, kStateArm, true},   {true, 4, kStateArm, false}, {false, 3, kStateArm, false},
        {true, 3, kStateView, false}, {true, 0, 3, false},
    };
    for (const Case& c : cases) {
        const ImageTriggerStep step =
            imageTriggerStep(changed, reference, {region, c.enabled, c.threshold, c.state});
        EXPECT_EQ(step.measured, 3);
        EXPECT_EQ(step.trigger, c.trigger) << c.enabled << " " << c.threshold << " " << c.state;
    }
    // No region: nothing measured; a reference smaller than the region is never read past its end.
    EXPECT_EQ(imageTriggerStep(changed, reference, {Region{}, true, 0, kStateArm}).measured, 0);
    // A 3 x 3 reference cannot cover the 10 x 10 region, so the step reports 0 instead of
    // comparing.
    const ImageTriggerStep small =
        imageTriggerStep(changed, reference.copy(0, 0, 3, 3), {region, true, 0, kStateArm});
    EXPECT_EQ(small.measured, 0);
}

TEST(DisplayFrameBlend, BlendModesCombineBothFramesThroughTheLibrary) {
    QImage first(4, 3, QImage::Format_BGR888);
    QImage second(4, 3, QImage::Format_BGR888);
    // Along each row, first rises from 0 to 222 and second falls from 250 to 35, all within a
    // byte. They cross between x = 6 (120 vs 136) and x = 7 (140 vs 117), so min and max each take
    // bytes from both frames.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 12; ++x) {
            first.scanLine(y)[x] = static_cast<uint8_t>(20 * x + y);
            second.scanLine(y)[x] = static_cast<uint8_t>(250 - 19 * x - 3 * y);
        }
    }
    struct Case {
        int32_t mode;
        std::function<std::array<int, 3>(std::array<int, 3> b, std::array<int, 3> o)>
            expected; // blue, green, red
    };
    const Case cases[] = {
        {1,
         [](auto b, auto o) {
             return std::array<int, 3>{std::min(b[0], o[0]), std::min(b[1], o[1]), std::min(b[2], o[2])};
         }},
        {2,
         [](auto b, auto o) {
             return std::array<int, 3>{std::max(b[0], o[0]), std::max(b[1], o[1]), std::max(b[2], o[2])};
         }},
        {3,
         [](auto b, auto o) {
             return std::array<int, 3>{(b[0] + o[0]) / 2, (b[1] + o[1]) / 2, (b[2] + o[2]) / 2};
         }},
        {4,
         [](auto b, auto o) {
             // Mode 4 zeroes blue, takes green from the second frame and red from the first.
             return std::array<int, 3>{0, o[1], b[2]};
         }},
    };
    for (const Case& c : cases) {
        QImage display;
        ASSERT_EQ(blendFrames(first, second, c.mode, display), 0) << c.mode;
        ASSERT_EQ(display.size(), first.size());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const uint8_t* b = first.constScanLine(y) + 3 * x;
                const uint8_t* o = second.constScanLine(y) + 3 * x;
                const uint8_t* t = display.constScanLine(y) + 3 * x;
                const auto want = c.expected({b[0], b[1], b[2]}, {o[0], o[1], o[2]});
                EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), want)
                    << "mode " << c.mode << " at " << x << "," << y;
            }
        }
    }
    // Mode 0 must succeed without writing the output, so a target already filled red stays red.
    QImage untouched = filled(2, 2, Qt::red);
    const QImage before = untouched.copy();
    EXPECT_EQ(blendFrames(first, second, 0, untouched), 0);
    EXPECT_EQ(untouched, before);
}

TEST(DisplayPixelHelpers, Upscale2xAveragesNeighboursAndLeavesTheBorder) {
    QImage source(3, 3, QImage::Format_BGR888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            std::fill_n(source.scanLine(y) + 3 * x, 3, static_cast<uint8_t>(10 + 40 * y + 9 * x));
    const QImage big = upscale2x(source);
    ASSERT_EQ(big.size(), QSize(6, 6));
    const auto at = [&](int x, int y) { return static_cast<int>(big.constScanLine(y)[3 * x]); };
    const auto src = [&](int x, int y) { return 10 + 40 * y + 9 * x; };
    // Output (2,2) copies source (1,1) = 59. The odd neighbours average the right, lower or all
    // four source pixels, for example at(3,3) = (59 + 68 + 99 + 108) / 4 = 83. For a 3 x 3 source
    // only this 2 x 2 block is filled; rows and columns 0, 1, 4 and 5 stay zero.
    EXPECT_EQ(at(2, 2), src(1, 1));
    EXPECT_EQ(at(3, 2), (src(1, 1) + src(2, 1)) / 2);
    EXPECT_EQ(at(2, 3), (src(1, 1) + src(1, 2)) / 2);
    EXPECT_EQ(at(3, 3), (src(1, 1) + src(2, 1) + src(1, 2) + src(2, 2)) / 4);
    for (int i = 0; i < 6; ++i) {
        for (int k : {0, 1, 4, 5}) {
            EXPECT_EQ(at(i, k), 0);
            EXPECT_EQ(at(k, i), 0);
        }
    }
}

TEST(DisplayPixelHelpers, AviGreyTakesGreenAndAvoids255) {
    QImage source(3, 1, QImage::Format_BGR888);
    // Three pixels in B, G, R byte order with greens 255, 254 and 17. Only green is kept and 255
    // becomes 254, so the palette needs just 255 grey entries.
    const uint8_t bytes[9] = {1, 255, 3, 9, 254, 7, 200, 17, 100};
    std::copy(bytes, bytes + 9, source.scanLine(0));
    const QImage grey = greyForAvi(source);
    ASSERT_EQ(grey.format(), QImage::Format_Indexed8);
    EXPECT_EQ(grey.colorCount(), 255);
    EXPECT_EQ(grey.color(254), qRgb(254, 254, 254));
    EXPECT_EQ(grey.constScanLine(0)[0], 254);
    EXPECT_EQ(grey.constScanLine(0)[1], 254);
    EXPECT_EQ(grey.constScanLine(0)[2], 17);
}

} // namespace
} // namespace display
