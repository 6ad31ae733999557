// The overlay texts: frame number, time, rate, shutter and trigger lines of both styles.
#include "virklink/display/OverlayTexts.h"

#include <QDate>

#include <gtest/gtest.h>

namespace display {
namespace {

// Each expected text is digits + 1 characters wide when the value fits: 12 at 7 digits gives
// 00000012. A minus sign takes the place of the first zero, so -12 keeps the same eight
// characters. A value with more digits than the pad keeps them all and is still led by a zero.
TEST(DisplayOverlayTexts, FrameNumberSignTakesThePlaceOfTheLeadingZero) {
    struct Case {
        int32_t frame;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {-12, 7, "-0000012"},      {12, 7, "00000012"},        {0, 7, "00000000"},
        {-1234567, 7, "-1234567"}, {12345678, 7, "012345678"}, // wider than the pad keeps every digit
        {-12, 5, "-00012"},        {12, 5, "000012"},
    };
    for (const Case& c : cases) {
        // Streaming the frame and digit count names the failing case, since the loop runs every
        // case under one test.
        EXPECT_EQ(frameNumberText(c.frame, c.digits), QString::fromUtf8(c.text))
            << c.frame << " " << c.digits;
    }
}

// The cases show that style 1 is always nine characters wide, with a minus sign taking one digit
// place, while style 2 always has four decimals. Rounding drops digits before zeros pad them back:
// 1234.5678 becomes 1234.5680 in style 1 and 1234.6000 in style 2.
TEST(DisplayOverlayTexts, TimeTextsRoundToSignificantDigitsAndPad) {
    struct Case {
        double ms;
        const char* style1;
        const char* style2;
    };
    const Case cases[] = {
        {12.0, "12.000000", "12.0000"},        {-12.0, "-12.00000", "-12.0000"},
        {0.0, "0.0000000", "0.0000"},          {1.0 / 3.0, "0.3330000", "0.3333"},
        {1234.5678, "1234.5680", "1234.6000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeTextStyle1(c.ms), QString::fromUtf8(c.style1)) << c.ms;
        EXPECT_EQ(timeTextStyle2(c.ms), QString::fromUtf8(c.style2)) << c.ms;
    }
}

// The frame time is frame × 1000 / rate in milliseconds. For example, 12 frames at 1000 fps give
// 12 ms, and with the rate 0 read as 500 they give 24 ms.
TEST(DisplayOverlayTexts, FrameTimeUsesTheSetOrMeasuredRate) {
    OverlayInfo info;
    info.frame = 12;
    info.fps = 1000;
    EXPECT_DOUBLE_EQ(overlayFrameTimeMs(info), 12.0);
    info.fps = 0; // counts as 500 frames per second instead of dividing by zero
    EXPECT_DOUBLE_EQ(overlayFrameTimeMs(info), 24.0);

    info.fps = 1000;
    // The measured rate replaces Fps only when rateMeasured is set and the measured value is
    // nonzero: 12 × 1000 / 4000 = 3 ms.
    info.rateMeasured = true;
    info.measuredFps = 4000;
    EXPECT_DOUBLE_EQ(overlayFrameTimeMs(info), 3.0);
    info.measuredFps = 0; // falls back to Fps
    EXPECT_DOUBLE_EQ(overlayFrameTimeMs(info), 12.0);
    // The callback receives the computed time by reference, and whatever it leaves there is the
    // result.
    info.adjustFrameTime = [](double& ms) { ms = 7.5; }; // the header's own time wins
    EXPECT_DOUBLE_EQ(overlayFrameTimeMs(info), 7.5);
}

// In these cases OPEN appears only when the shutter equals the frame period round(1000000 / fps).
// For instance, 2000 µs at 2000 fps is longer than the 500 µs period and still reads 1/500.
// Fractions appear for the listed exposures, and other values such as 123 fall back to
// microseconds. Display word 1 forces microseconds and 2 forces the fraction. A nonzero auto word
// shows AUTO for negative frames and microseconds after the trigger.
TEST(DisplayOverlayTexts, ShutterTextFollowsDisplayWordsAndFrameRate) {
    struct Case {
        int32_t fps, shutter, autoWord, displayWord, frame;
        const char* text;
    };
    const Case cases[] = {
        {0, 2000, 0, 0, 1, "Shutter : OPEN"}, // 0 frames per second counts as 500
        {1000, 1000, 0, 0, 1, "Shutter : OPEN"},
        {3000, 333, 0, 0, 1, "Shutter : OPEN"}, // round(1000000 / 3000)
        {2000, 2000, 0, 0, 1, "Shutter : 1/500"},
        {1000, 5, 0, 0, 1, "Shutter : 1/200000"},
        {1000, 10, 0, 0, 1, "Shutter : 1/100000"},
        {1000, 20, 0, 0, 1, "Shutter : 1/50000"},
        {1000, 50, 0, 0, 1, "Shutter : 1/20000"},
        {1000, 100, 0, 0, 1, "Shutter : 1/10000"},
        {1000, 200, 0, 0, 1, "Shutter : 1/5000"},
        {1000, 500, 0, 0, 1, "Shutter : 1/2000"},
        {100, 1000, 0, 0, 1, "Shutter : 1/1000"},
        {100, 4000, 0, 0, 1, "Shutter : 1/250"},
        {1000, 123, 0, 0, 1, "Shutter : 123µs"},
        {1000, 100, 0, 1, 1, "Shutter : 100µs"}, // microseconds display mode
        {1000, 100, 0, 2, 1, "Shutter : 1/10000"},
        {1000, 100, 150, 0, -5, "Shutter : AUTO"}, // auto exposure, before the trigger
        {1000, 100, 150, 0, 5, "Shutter : 100µs"},
    };
    for (const Case& c : cases) {
        OverlayInfo info;
        info.fps = c.fps;
        info.shutterUs = c.shutter;
        info.autoExposureWord = c.autoWord;
        info.shutterDisplayWord = c.displayWord;
        info.frame = c.frame;
        EXPECT_EQ(shutterText(info), QString::fromUtf8(c.text)) << c.fps << " fps, " << c.shutter << " us";
    }
}

// An X marks a measured rate. In the view state the set Fps is still shown behind it, and in the
// arm state the measured 987 replaces it. Style 1 puts no space after the colon, and style 2 does.
TEST(DisplayOverlayTexts, RateTextsMarkMeasuredRates) {
    OverlayInfo info;
    info.fps = 1000;
    info.measuredFps = 987;
    EXPECT_EQ(rateTextStyle1(info), QStringLiteral("Frame Rate :1000"));
    EXPECT_EQ(rateTextStyle2(info), QStringLiteral("FPS   : 1000"));
    info.rateMeasured = true;
    info.state = kStateView;
    EXPECT_EQ(rateTextStyle1(info), QStringLiteral("Frame Rate :X1000"));
    info.state = kStateArm;
    EXPECT_EQ(rateTextStyle1(info), QStringLiteral("Frame Rate :X987"));
    EXPECT_EQ(rateTextStyle2(info), QStringLiteral("FPS   : X987"));
}

TEST(DisplayOverlayTexts, LinesOfStyleOne) {
    OverlayInfo info;
    info.frame = -12;
    info.fps = 1000;
    info.shutterUs = 1000;
    info.state = kStateView;
    EXPECT_EQ(overlayLine1(info),
              QStringLiteral(
                  " Frame : -0000012     Time : -12.00000ms     Frame Rate :1000     Shutter : OPEN     "));
    info.doubleExposure = true;
    info.frame = 12;
    EXPECT_EQ(overlayLine1(info),
              QStringLiteral(" Frame : 00000012     Time : 12.000000ms     Frame Rate :1000     "
                             "Shutter : OPEN     DX     "));

    // In the view state every digit of the trigger line is masked with #, whatever triggerTime
    // holds.
    info.triggerTime = 46000.5; // set, but not shown while live
    EXPECT_EQ(overlayLine2(info), QStringLiteral("Trigger Time : ##/##/#### ##:##:##:##:##"));
    EXPECT_EQ(triggerDateText(info), QStringLiteral("##/##/####"));
    EXPECT_EQ(triggerClockText(info), QStringLiteral("##:##:##"));

    info.state = 4; // RECD
    // triggerTime counts days from 1899-12-30, with the time of day as the fraction. 7.089 s gives
    // the 07 seconds and 089 milliseconds, and the last field 456 is the low three digits of
    // triggerMicroseconds 123456. The date is printed day first, so 4 March reads 04/03/2026.
    const double day = QDate(1899, 12, 30).daysTo(QDate(2026, 3, 4));
    info.triggerTime = day + (5 * 3600 + 6 * 60 + 7.089) / 86400.0;
    info.triggerMicroseconds = 123456;
    info.caption = QStringLiteral("Run 7");
    // The caption is surrounded by ten spaces on each side.
    const QString pad(10, QLatin1Char(' '));
    EXPECT_EQ(overlayLine2(info), QStringLiteral("Trigger Time : 04/03/2026 05:06:07:089:456") + pad +
                                      QStringLiteral("Run 7") + pad);
    EXPECT_EQ(triggerDateText(info), QStringLiteral("04/03/2026"));
    EXPECT_EQ(triggerClockText(info), QStringLiteral("05:06:07"));
}

} // namespace
} // namespace display
