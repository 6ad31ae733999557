// Colour and tone operations: each per-pixel effect against its formula over a
// spread of pixel values, the range checks, and the histogram operations on
// pictures with known histograms.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace quarzel_test;

namespace {

// Every combination of these channel values, one pixel each (7^3 = 343 pixels).
cv::Mat pixelSpread() {
    // The seven levels cover both ends of the range, the 127/128 boundary used by solar and
    // threshold, and a few values in between.
    const int levels[] = {0, 1, 64, 127, 128, 200, 255};
    // 7 * 49 = 343 pixels, one for each blue, green, red combination.
    cv::Mat picture(7, 49, CV_8UC3);
    int i = 0;
    for (int b : levels) {
        for (int g : levels) {
            for (int r : levels) {
                // Blue is the outermost loop, so row i / 49 is the index of the blue level. For
                // example, i = 50 lands at row 1, column 1, which is blue 1, green 0, red 1.
                picture.at<cv::Vec3b>(i / 49, i % 49) = cv::Vec3b(uint8_t(b), uint8_t(g), uint8_t(r));
                ++i;
            }
        }
    }
    return picture;
}

using PixelFormula = std::function<cv::Vec3b(int r, int g, int b)>;

cv::Mat applyFormula(const cv::Mat& picture, const PixelFormula& formula) {
    cv::Mat result = picture.clone();
    // The formula receives red, green and blue, read from BGR positions 2, 1 and 0. forEach may
    // run on several threads, so a formula must keep no state between pixels.
    result.forEach<cv::Vec3b>([&](cv::Vec3b& p, const int*) { p = formula(p[2], p[1], p[0]); });
    return result;
}

// Because it takes an int, calls with int arguments choose this overload over
// quarzel_test::grey(uint8_t), and the result is a cv::Vec3b that can be compared with Mat pixels.
cv::Vec3b grey(int value) {
    return cv::Vec3b(uint8_t(value), uint8_t(value), uint8_t(value));
}
cv::Vec3b rgb(int r, int g, int b) {
    // Arguments come in red, green, blue order but are stored as blue, green, red to match
    // CV_8UC3.
    return cv::Vec3b(uint8_t(b), uint8_t(g), uint8_t(r));
}
int clamp255(double v) {
    // Clamps first and then truncates toward zero. For example, 191.0 gives 191, 96.5 gives 96 and
    // 301.5 gives 255.
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}
int roundEven(double v) {
    // nearbyint uses the current rounding mode, which by default rounds halves to even: 2.5 gives
    // 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}
// The weighted sums in thousandths: the weights are exact decimals, so these are exact.
int luminanceThousandths(int r, int g, int b) {
    // The result lies in 0..255000. White gives 255 * 1000.
    return 299 * r + 587 * g + 114 * b;
}
int roundEvenThousandths(int thousandths) {
    // For example, 127500 gives 127.5, which rounds to 128, while 128500 also gives 128.
    return roundEven(thousandths / 1000.0); // exact halves are representable, so ties are seen as ties
}

// run returns the library status code, and expected maps each original pixel to the pixel the
// effect must produce.
struct EffectCase {
    const char* name;
    std::function<int32_t(QRZL_Bitmap*)> run;
    PixelFormula expected;
};

} // namespace

// Every case runs on a fresh bitmap made from the same spread and must match its formula byte for
// byte. The effects are not chained.
TEST(ColourEffects, EveryPixelFollowsItsFormula) {
    const EffectCase cases[] = {
        {"greyscale mean", [](QRZL_Bitmap* b) { return QRZL_Greyscale(b, 0); },
         [](int r, int g, int b) { return grey((r + g + b) / 3); }},
        {"greyscale luminance", [](QRZL_Bitmap* b) { return QRZL_Greyscale(b, 1); },
         [](int r, int g, int b) { return grey(roundEvenThousandths(luminanceThousandths(r, g, b))); }},
        {"sepia", [](QRZL_Bitmap* b) { return QRZL_Sepia(0x204080, b); }, // red 0x80, green 0x40, blue 0x20
         [](int r, int g, int b) {
             // The mean is rounded to nearest here, while the greyscale mean case truncates. A sum
             // of 2 gives 0.667, which rounds to 1 here but gives 0 in that case. Sums divided by
             // 3 never land exactly on a half.
             const int m = roundEven((r + g + b) / 3.0);
             // Each channel lies halfway between m and the tint channel, with ties going to even.
             // For m = 127 and red 0x80, 127.5 gives 128.
             return rgb(roundEven((m + 0x80) / 2.0), roundEven((m + 0x40) / 2.0),
                        roundEven((m + 0x20) / 2.0));
         }},
        {"solar", QRZL_Solar,
         [](int r, int g, int b) {
             // 127 stays 127, 128 becomes 127 and 255 becomes 0, so no output channel exceeds 127.
             const auto s = [](int c) { return c >= 128 ? 255 - c : c; };
             return rgb(s(r), s(g), s(b));
         }},
        {"invert", QRZL_InvertColour, [](int r, int g, int b) { return rgb(255 - r, 255 - g, 255 - b); }},
        {"extract red", [](QRZL_Bitmap* b) { return QRZL_ExtractColour(b, 2); },
         [](int r, int, int) { return rgb(r, 0, 0); }},
        {"extract blue", [](QRZL_Bitmap* b) { return QRZL_ExtractColour(b, 0); },
         [](int, int, int b) { return rgb(0, 0, b); }},
        {"extract unknown", [](QRZL_Bitmap* b) { return QRZL_ExtractColour(b, 3); },
         [](int, int, int) { return grey(0); }},
        {"YIQ Y", [](QRZL_Bitmap* b) { return QRZL_ExtractYIQ(b, 0); },
         [](int r, int g, int b) { return grey(clamp255(luminanceThousandths(r, g, b) / 1000)); }},
        {"YIQ I", [](QRZL_Bitmap* b) { return QRZL_ExtractYIQ(b, 1); },
         [](int r, int g, int b) { return grey(clamp255((596 * r - 275 * g - 321 * b) / 1000)); }},
        {"YIQ Q", [](QRZL_Bitmap* b) { return QRZL_ExtractYIQ(b, 2); },
         [](int r, int g, int b) { return grey(clamp255((212 * r - 523 * g + 311 * b) / 1000)); }},
        {"YIQ unknown", [](QRZL_Bitmap* b) { return QRZL_ExtractYIQ(b, 3); },
         [](int, int, int) { return grey(0); }},
        {"brightness +150", [](QRZL_Bitmap* b) { return QRZL_Brightness(b, 150); },
         [](int r, int g, int b) { return rgb(clamp255(r + 150), clamp255(g + 150), clamp255(b + 150)); }},
        {"brightness -60", [](QRZL_Bitmap* b) { return QRZL_Brightness(b, -60); },
         [](int r, int g, int b) { return rgb(clamp255(r - 60), clamp255(g - 60), clamp255(b - 60)); }},
        {"contrast 0", [](QRZL_Bitmap* b) { return QRZL_Contrast(b, 0); },
         [](int r, int g, int b) { return rgb(r, g, b); }},
        {"contrast -150", [](QRZL_Bitmap* b) { return QRZL_Contrast(b, -150); },
         [](int, int, int) { return grey(0); }},
        {"contrast 150", [](QRZL_Bitmap* b) { return QRZL_Contrast(b, 150); },
         [](int r, int g, int b) {
             // Doubling with +0.5 is truncated by clamp255: 127 gives 254.5, which becomes 254,
             // and 128 gives 256.5, which becomes 255.
             return rgb(clamp255(2 * r + 0.5), clamp255(2 * g + 0.5), clamp255(2 * b + 0.5));
         }},
        {"contrast 75", [](QRZL_Bitmap* b) { return QRZL_Contrast(b, 75); },
         [](int r, int g, int b) {
             // 1.5f is exact in float. 64 gives 96.5, which becomes 96, and 127 gives 191.0, which
             // stays 191.
             const float f = 1.5f;
             return rgb(clamp255(f * r + 0.5), clamp255(f * g + 0.5), clamp255(f * b + 0.5));
         }},
        {"colour offsets", [](QRZL_Bitmap* b) { return QRZL_WorkOutColours(30, -100, 300, b); },
         [](int r, int g, int b) { return rgb(clamp255(r + 30), clamp255(g - 100), clamp255(b + 300)); }},
        {"limit all 64..200", [](QRZL_Bitmap* b) { return QRZL_HistUpdate(64, 200, 0, b); },
         [](int r, int g, int b) {
             // Channel 0 limits all three channels, each pulled into 64..200 on its own.
             const auto l = [](int c) { return std::clamp(c, 64, 200); };
             return rgb(l(r), l(g), l(b));
         }},
        {"limit green only", [](QRZL_Bitmap* b) { return QRZL_HistUpdate(100, 150, 2, b); },
         [](int r, int g, int b) { return rgb(r, std::clamp(g, 100, 150), b); }},
        {"limits crossed", [](QRZL_Bitmap* b) { return QRZL_HistUpdate(200, 100, 3, b); },
         // below 200 becomes 200, then the original value above 100 becomes 100
         [](int r, int g, int b) { return rgb(r, g, b > 100 ? 100 : 200); }},
        {"limit unknown channel", [](QRZL_Bitmap* b) { return QRZL_HistUpdate(100, 150, 4, b); },
         [](int r, int g, int b) { return rgb(r, g, b); }},
        {"binary 0", [](QRZL_Bitmap* b) { return QRZL_BinaryImg(b, 0); },
         [](int, int, int) { return grey(255); }},
        {"binary 256", [](QRZL_Bitmap* b) { return QRZL_BinaryImg(b, 256); },
         [](int, int, int) { return grey(0); }},
        {"binary 128", [](QRZL_Bitmap* b) { return QRZL_BinaryImg(b, 128); },
         [](int r, int g, int b) { return grey(128 * 1000 > luminanceThousandths(r, g, b) ? 0 : 255); }},
        {"threshold 255", [](QRZL_Bitmap* b) { return QRZL_Threshold(b, 255); },
         [](int, int, int) { return grey(0); }},
        {"threshold 127", [](QRZL_Bitmap* b) { return QRZL_Threshold(b, 127); },
         [](int r, int g, int b) {
             // A pixel turns white when any channel exceeds the threshold. For example, red 128
             // with green and blue 0 gives 255.
             return grey(std::max({r, g, b}) <= 127 ? 0 : 255);
         }},
        {"threshold 0", [](QRZL_Bitmap* b) { return QRZL_Threshold(b, 0); },
         [](int r, int g, int b) {
             // With threshold 0, only pure black stays black.
             return grey(std::max({r, g, b}) == 0 ? 0 : 255);
         }},
    };
    const cv::Mat picture = pixelSpread();
    for (const EffectCase& k : cases) {
        SCOPED_TRACE(k.name);
        BitmapPtr bitmap = fromMat(picture);
        // ASSERT stops the test at the first refused effect, because comparing the pixels
        // afterwards would say nothing.
        ASSERT_EQ(k.run(bitmap.get()), QRZL_OK);
        const cv::Mat actual = toMat(bitmap.get());
        const cv::Mat expected = applyFormula(picture, k.expected);
        // The largest channel difference is printed to show how far a failing effect strays.
        EXPECT_TRUE(samePixels(actual, expected)) << "max difference " << maxAbsDifference(actual, expected);
    }
}

// These are the edges of the spread: solar leaves 127 alone but maps 128 to 127, and brightness
// +150 clips 200 + 150 = 350 to 255.
TEST(ColourEffects, SolarAndBrightnessEdges) {
    cv::Mat picture(1, 3, CV_8UC3);
    picture.at<cv::Vec3b>(0, 0) = grey(127);
    picture.at<cv::Vec3b>(0, 1) = grey(128);
    picture.at<cv::Vec3b>(0, 2) = grey(200);
    BitmapPtr bitmap = fromMat(picture);
    ASSERT_EQ(QRZL_Solar(bitmap.get()), QRZL_OK);
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 0), grey(127));
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 1), grey(127));
    // Assigning a fresh copy releases the solarised bitmap through BitmapDeleter, so brightness
    // starts from the original pixels.
    bitmap = fromMat(picture);
    ASSERT_EQ(QRZL_Brightness(bitmap.get(), 150), QRZL_OK);
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 2), grey(255));
}

// Each value lies just beyond an end that other tests accept, for example brightness 150, contrast
// -150, thresholds 0 and 255, histogram 100, ramps -1 and 1, and greyscale modes 0 and 1. A
// refusal must return QRZL_NOT_APPLIED and leave every byte unchanged.
TEST(ColourEffects, ArgumentsOutsideTheirRangesChangeNothing) {
    const std::pair<const char*, std::function<int32_t(QRZL_Bitmap*)>> cases[] = {
        {"brightness 151", [](QRZL_Bitmap* b) { return QRZL_Brightness(b, 151); }},
        {"brightness -151", [](QRZL_Bitmap* b) { return QRZL_Brightness(b, -151); }},
        {"contrast 151", [](QRZL_Bitmap* b) { return QRZL_Contrast(b, 151); }},
        {"threshold 256", [](QRZL_Bitmap* b) { return QRZL_Threshold(b, 256); }},
        {"threshold -1", [](QRZL_Bitmap* b) { return QRZL_Threshold(b, -1); }},
        {"histogram 101", [](QRZL_Bitmap* b) { return QRZL_Histogram(b, 101); }},
        {"histogram -1", [](QRZL_Bitmap* b) { return QRZL_Histogram(b, -1); }},
        {"histogram NaN", [](QRZL_Bitmap* b) { return QRZL_Histogram(b, std::nan("")); }},
        {"ramp 1.5", [](QRZL_Bitmap* b) { return QRZL_HistoRamp(b, 1.5); }},
        {"ramp -1.01", [](QRZL_Bitmap* b) { return QRZL_HistoRamp(b, -1.01); }},
        {"greyscale mode 2", [](QRZL_Bitmap* b) { return QRZL_Greyscale(b, 2); }},
    };
    const cv::Mat picture = pixelSpread();
    for (const auto& [name, run] : cases) {
        BitmapPtr bitmap = fromMat(picture);
        EXPECT_EQ(run(bitmap.get()), QRZL_NOT_APPLIED) << name;
        // The bitmap is compared with the original spread byte for byte, so even a partial write
        // counts as a failure.
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), picture)) << name;
    }
}

TEST(ColourEffects, LimitsNoPixelCanTakeFailBeforeAnyChange) {
    const cv::Mat picture = pixelSpread();
    // A low limit of 256 and a high limit of -1 are values no channel can hold. The call returns
    // QRZL_E_RANGE, unlike the NOT_APPLIED refusals, and must fail before any pixel is written.
    for (auto [low, high] : {std::pair{256, 300}, std::pair{0, -1}}) {
        BitmapPtr bitmap = fromMat(picture);
        EXPECT_EQ(QRZL_HistUpdate(low, high, 1, bitmap.get()), QRZL_E_RANGE);
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), picture));
    }
    // Limits beyond the other ends are never needed and so are harmless.
    BitmapPtr bitmap = fromMat(picture);
    // Channel 0 checks all three channels, and no value lies below -20 or above 400, so nothing
    // moves.
    EXPECT_EQ(QRZL_HistUpdate(-20, 400, 0, bitmap.get()), QRZL_OK);
    EXPECT_TRUE(samePixels(toMat(bitmap.get()), picture));
}

// Hue in degrees is scaled to 240 levels, 40 per 60 degrees. Orange 255,128,0 is 30.1 degrees,
// which gives 20.07 and then 20. Pixel 255,0,4 is 359.06 degrees, which gives 239.37 and then 239.
// Grey and black have no hue and give 0.
TEST(ColourEffects, HueAsGrey) {
    struct Case {
        cv::Vec3b pixel;
        int expected;
    };
    const Case cases[] = {
        {rgb(255, 0, 0), 0},
        {rgb(255, 255, 0), 40},
        {rgb(0, 255, 0), 80},
        {rgb(0, 255, 255), 120},
        {rgb(0, 0, 255), 160},
        {rgb(255, 0, 255), 200},
        {rgb(255, 128, 0), 20},
        {rgb(90, 90, 90), 0},
        {rgb(0, 0, 0), 0},
        {rgb(255, 0, 128), 220}, // just below red: wraps to the top of the 240-level
                                 // circle
        {rgb(255, 0, 3), 0},     // -0.47 rounds to 0
        {rgb(255, 0, 4), 239},
    };
    // All cases share one row, one pixel each, and a single call processes them together.
    cv::Mat picture(1, static_cast<int>(std::size(cases)), CV_8UC3);
    for (size_t i = 0; i < std::size(cases); ++i)
        picture.at<cv::Vec3b>(0, static_cast<int>(i)) = cases[i].pixel;
    BitmapPtr bitmap = fromMat(picture);
    ASSERT_EQ(QRZL_GrayScaleHue(bitmap.get()), QRZL_OK);
    const cv::Mat actual = toMat(bitmap.get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(actual.at<cv::Vec3b>(0, static_cast<int>(i)), grey(cases[i].expected)) << i;
    }
}

// Hue is shifted in degrees, with saturation and value given as offsets. Red shifted by -1000
// lands at 80 degrees, where red is 255 * (1 - 20 / 60) = 170. Saturation -100 leaves the value
// 200 in all channels, and value -100 gives black.
TEST(ColourEffects, HsvShift) {
    struct Case {
        cv::Vec3b pixel;
        int hue, saturation, value;
        cv::Vec3b expected;
    };
    const Case cases[] = {
        {rgb(255, 0, 0), 120, 0, 0, rgb(0, 255, 0)},
        {rgb(255, 0, 0), -120, 0, 0, rgb(0, 0, 255)},
        {rgb(255, 0, 0), 360, 0, 0, rgb(255, 0, 0)}, // a full turn is no turn
        {rgb(255, 0, 0), 1080, 0, 0, rgb(255, 0, 0)},
        {rgb(255, 0, 0), -1000, 0, 0, rgb(170, 255, 0)}, // -1000 = -1080 + 80 degrees
        {rgb(200, 100, 100), 0, -100, 0, rgb(200, 200, 200)},
        {rgb(200, 100, 100), 0, 0, -100, rgb(0, 0, 0)},
        {rgb(200, 100, 100), 0, 0, 100, rgb(255, 127, 127)},
        {rgb(90, 90, 90), 45, 0, 0, rgb(90, 90, 90)},    // grey stays grey without saturation
        {rgb(100, 100, 100), 0, 100, 0, rgb(100, 0, 1)}, // grey takes hue 359
    };
    cv::Mat picture(1, static_cast<int>(std::size(cases)), CV_8UC3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own one-pixel bitmap, built from the case's blue, green and red
        // bytes.
        cv::Mat one(1, 1, CV_8UC3, cv::Scalar(cases[i].pixel[0], cases[i].pixel[1], cases[i].pixel[2]));
        BitmapPtr bitmap = fromMat(one);
        ASSERT_EQ(QRZL_RGBBitmapToHSV(bitmap.get(), cases[i].hue, cases[i].saturation, cases[i].value),
                  QRZL_OK);
        const cv::Vec3b actual = toMat(bitmap.get()).at<cv::Vec3b>(0, 0);
        // NORM_INF of at most 1 allows one level of rounding difference in any channel.
        EXPECT_LE(cv::norm(actual, cases[i].expected, cv::NORM_INF), 1) << i << ": " << actual;
    }
}

TEST(Histogram, StretchClipsTheSameCountOffEachEnd) {
    // A grey ramp 0..255, each level in 10 pixels.
    cv::Mat ramp(10, 256, CV_8UC3);
    // The ramp holds 10 * 256 = 2560 pixels. For p = 90, k = trunc(2560 * 10 / 200) = 128. Levels
    // 0..11 hold 120 pixels and level 12 brings the count to 130, so low is 12, and by symmetry
    // high is 243.
    for (int c = 0; c < 256; ++c)
        ramp.col(c).setTo(cv::Scalar::all(c));
    struct Case {
        double percent;
        int low, high;
    };
    // k = trunc(2560 * (100 - p) / 2 / 100); low is the first level whose running count
    // reaches k, high the same from the top.
    const Case cases[] = {{100, 0, 255}, {90, 12, 243}, {50, 63, 192}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.percent);
        BitmapPtr bitmap = fromMat(ramp);
        ASSERT_EQ(QRZL_Histogram(bitmap.get(), k.percent), QRZL_OK);
        const cv::Mat actual = toMat(bitmap.get());
        // For p = 90 the scale is 255 / 232, about 1.099.
        const float scale = static_cast<float>(255.0 / (k.high - k.low + 1));
        for (int level = 0; level < 256; ++level) {
            // The shifted level is scaled, clamped and truncated. For example, level 100 at p = 90
            // gives 88 * 1.099 = 96.7, which becomes 96. The tolerance of 1 below allows for float
            // against double rounding.
            const int expected =
                static_cast<int>(std::clamp((level - k.low) * double(scale), 0.0, 255.0) / 255.0 * 255.0);
            // Only green is read, since every channel of the grey ramp is equal.
            EXPECT_LE(std::abs(actual.at<cv::Vec3b>(0, level)[1] - expected), 1) << level;
        }
    }
    // p = 100 clips nothing but still scales by 255/256.
    BitmapPtr bitmap = fromMat(ramp);
    ASSERT_EQ(QRZL_Histogram(bitmap.get(), 100), QRZL_OK);
    // At p = 100 the scale is 255 / 256, so 200 gives 199.2, which becomes 199, and 255 gives
    // 254.0, which stays 254.
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 200), grey(199));
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 255), grey(254));
}

TEST(Histogram, RampModesMapThreeEqualLevels) {
    // Levels 50, 100 and 200 in equal counts: the cumulative table reaches half its
    // total at 100, which equalisation maps to 128, the rising ramp to
    // sqrt(65025 / 2) = 180 and the falling ramp to 255 - 180 = 75.
    cv::Mat picture(3, 20, CV_8UC3);
    // Scalar is in BGR order, so the largest channel, and with it the value, is 50, making this
    // row the darkest level.
    picture.row(0).setTo(cv::Scalar(10, 50, 30)); // value 50, with colour
    picture.row(1).setTo(cv::Scalar::all(100));
    picture.row(2).setTo(cv::Scalar::all(200));
    struct Case {
        double ramp;
        int middle;
    };
    // Ramps strictly between -1 and 1 all behave as plain equalisation here, and only the ends
    // bend the mapping.
    const Case cases[] = {{-1, 75}, {-0.5, 128}, {0, 128}, {0.5, 128}, {1, 180}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ramp);
        BitmapPtr bitmap = fromMat(picture);
        ASSERT_EQ(QRZL_HistoRamp(bitmap.get(), k.ramp), QRZL_OK);
        const cv::Mat actual = toMat(bitmap.get());
        EXPECT_EQ(actual.at<cv::Vec3b>(0, 0), grey(0)) << "darkest level maps to 0 (hue kept, value 0)";
        EXPECT_EQ(actual.at<cv::Vec3b>(1, 0), grey(k.middle));
        // Any pixel of the brightest row would do, since the whole row holds one level.
        EXPECT_EQ(actual.at<cv::Vec3b>(2, 5), grey(255));
    }
    // All pixels in one level: no map can be built, nothing changes.
    cv::Mat flat(4, 4, CV_8UC3, cv::Scalar::all(77));
    BitmapPtr bitmap = fromMat(flat);
    // With only one level, the call reports QRZL_NOT_APPLIED and the pixels stay as they were.
    EXPECT_EQ(QRZL_HistoRamp(bitmap.get(), 0), QRZL_NOT_APPLIED);
    EXPECT_TRUE(samePixels(toMat(bitmap.get()), flat));
}

// An 8-bit indexed bitmap is refused by solar with QRZL_E_RANGE, while sepia converts it to 24
// bits and succeeds. Solar must run before sepia, because sepia's conversion changes the depth
// that solar would see.
TEST(ColourEffects, EightBitBitmapsAreConvertedOrRefused) {
    BitmapPtr indexed(QRZL_BitmapCreateIndexed(4, 3));
    EXPECT_EQ(QRZL_Solar(indexed.get()), QRZL_E_RANGE) << "pixel operations expect 24 bits";
    EXPECT_EQ(QRZL_Sepia(0x808080, indexed.get()), QRZL_OK) << "sepia converts first";
    EXPECT_EQ(QRZL_BitmapBitsPerPixel(indexed.get()), 24);
    // A null bitmap gives QRZL_E_INVALID, a status separate from the range error.
    EXPECT_EQ(QRZL_Solar(nullptr), QRZL_E_INVALID);
}
