// The record controls' lists and conversions: the exposure list for a frame rate, the entry that
// matches a camera, what choosing an entry sets, the trigger list and the custom trigger window,
// gain and level lists and the temperature colours.

#include "virklink/record/RecordConversions.h"
#include "virklink/record/ShutterList.h"
#include "virklink/record/TriggerSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Collects the entries' display texts in list order, so a whole shutter list can be checked with
// one QStringList comparison.
QStringList Texts(const std::vector<TShutterEntry>& list) {
    QStringList texts;
    for (const TShutterEntry& entry : list)
        texts << entry.text;
    return texts;
}

// Fractions must be strictly shorter than the frame period. At 250 fps the period is 4000 us and
// 1/250 (4000 us) is left out. At 249 fps it is about 4016 us, so 1/250 is listed. At 200000 fps
// the period is 5 us, which drops even 1/200000. The custom value always comes last, even when it
// is longer than the frame.
TEST(ShutterList, HoldsOpenTheFractionsShorterThanAFrameAndTheCustomValue) {
    const struct {
        int32_t fps;
        bool genie;
        QStringList expected;
    } kCases[] = {
        {300,
         false,
         {"OPEN", "1/500", "1/1000", "1/2000", "1/5000", "1/10000", "1/20000", "1/50000", "1/100000",
          "1/200000", "700 µs"}},
        {250,
         false,
         {"OPEN", "1/500", "1/1000", "1/2000", "1/5000", "1/10000", "1/20000", "1/50000", "1/100000",
          "1/200000", "700 µs"}},
        {249,
         false,
         {"OPEN", "1/250", "1/500", "1/1000", "1/2000", "1/5000", "1/10000", "1/20000", "1/50000", "1/100000",
          "1/200000", "700 µs"}},
        {60000, false, {"OPEN", "1/100000", "1/200000", "700 µs"}},
        {200000, false, {"OPEN", "700 µs"}},
        {100, true, {"OPEN", "1/250", "1/500", "1/1000", "1/2000", "1/5000", "1/10000", "700 µs"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fps);
        // The custom value is 700 in every case; only fps and the camera type vary.
        EXPECT_EQ(Texts(BuildShutterList(c.fps, 700, c.genie)), c.expected);
    }
}

TEST(ShutterList, SelectsTheEntryThatMatchesTheCamera) {
    // At 1000 fps the frame period is 1000 us; the list has no "1/250" and no "1/500".
    const auto list = BuildShutterList(1000, 300, false);
    const QStringList texts = Texts(list);
    const struct {
        const char* name;
        int32_t mode, shutter, custom;
        const char* entry;
        int32_t modeAfter;
    } kCases[] = {
        {"custom shorter than the frame", smCustom, 123, 300, "300 µs", smCustom},
        {"custom as long as the frame: open", smCustom, 123, 1000, "OPEN", smOpen},
        {"open", smOpen, 5, 300, "OPEN", smOpen},
        {"fraction equal to the frame period: open", smFraction, 1000, 300, "OPEN", smFraction},
        {"fraction 1/2000", smFraction, 500, 300, "1/2000", smFraction},
        {"fraction 1/200000", smFraction, 5, 300, "1/200000", smFraction},
        {"fraction not in the list", smFraction, 4000, 300, "OPEN", smFraction},
        {"shutter equal to the custom value", smFraction, 300, 300, "300 µs", smFraction},
        {"any other shutter", smFraction, 333, 300, "OPEN", smFraction},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own list with its custom value, because match.index indexes that
        // list and the custom entry's text depends on it.
        const auto customList = BuildShutterList(1000, c.custom, false);
        const TShutterMatch match = MatchShutterEntry(customList, c.mode, c.shutter, c.custom, 1000);
        EXPECT_EQ(customList[static_cast<size_t>(match.index)].text, QString::fromUtf8(c.entry));
        EXPECT_EQ(match.mode, c.modeAfter);
    }
    EXPECT_EQ(texts.front(), "OPEN");
}

TEST(ShutterList, ChoosingAnEntrySetsShutterAndMode) {
    const auto entryOf = [](const std::vector<TShutterEntry>& list, const QString& text) {
        // The found iterator is dereferenced directly, so each case's entry text must exist in the
        // list built for it.
        return *std::find_if(list.begin(), list.end(),
                             [&](const TShutterEntry& e) { return e.text == text; });
    };
    const struct {
        const char* name;
        int32_t fps, custom;
        bool genie;
        const char* entry;
        int32_t shutter, mode, customAfter;
        const char* entryAfter;
    } kCases[] = {
        {"open is the frame period", 300, 700, false, "OPEN", 3333, smOpen, 700, "OPEN"},
        {"a Genie camera leaves 200 us", 300, 700, true, "OPEN", 3133, smOpen, 700, "OPEN"},
        {"frame rate 0 counts as 500", 0, 700, false, "OPEN", 2000, smOpen, 700, "OPEN"},
        {"a fraction", 300, 700, false, "1/5000", 200, smFraction, 700, "1/5000"},
        {"custom within the frame", 300, 700, false, "700 µs", 700, smCustom, 700, "700 µs"},
        {"custom longer than the frame is cut", 1000, 4000, false, "4000 µs", 1000, smCustom, 1000, "1000µs"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto list = BuildShutterList(c.fps, c.custom, c.genie);
        const TShutterChoice choice =
            ShutterForEntry(entryOf(list, QString::fromUtf8(c.entry)), c.fps, c.custom, c.genie);
        EXPECT_EQ(choice.shutterUs, c.shutter);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.customUs, c.customAfter);
        EXPECT_EQ(choice.entryText, QString::fromUtf8(c.entryAfter));
        // customCut must be true exactly when the custom value changed.
        EXPECT_EQ(choice.customCut, c.customAfter != c.custom);
    }
}

TEST(TriggerSettings, FixedEntriesAndCustom) {
    EXPECT_EQ(TriggerListItems(), QStringList({"Start", "Center (50%)", "End", "Custom"}));
    const struct {
        int32_t percent;
        int index;
    } kCases[] = {{5, 0}, {50, 1}, {95, 2}, {0, 3}, {6, 3}, {99, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(TriggerIndexForPosition(c.percent), c.index);
        if (c.index < 3) {
            // The round trip back to a percent holds only for the fixed entries.
            EXPECT_EQ(TriggerPositionForIndex(c.index), c.percent);
        }
    }
    EXPECT_FALSE(TriggerPositionForIndex(kCustomTriggerIndex).has_value());
}

TEST(TriggerSettings, CustomTriggerWindowCountsFramesAndTimesAroundTheTrigger) {
    // 1000 frames at 500 fps (2 ms each), trigger at 25 %.
    TCustomTriggerModel model(1000, 500, 25);
    // The trigger frame is counted on neither side: 250 before + 749 after = 999 of 1000 frames.
    // At 2 ms per frame that is 0.5 s before, 1.498 s after and 2 s in total.
    EXPECT_EQ(model.Position(), 250);
    EXPECT_EQ(model.BeforeFrames(), 250);
    EXPECT_EQ(model.AfterFrames(), 749);
    EXPECT_EQ(model.BeforeTime(), "0.5");
    EXPECT_EQ(model.AfterTime(), "1.498");
    EXPECT_EQ(model.TotalTime(), "2");
    EXPECT_EQ(model.PrePercent(), 25);
    EXPECT_EQ(model.PostPercent(), 75);

    model.StepForward();
    EXPECT_EQ(model.BeforeFrames(), 251);
    model.StepBack();
    model.StepBack();
    EXPECT_EQ(model.BeforeFrames(), 249);

    // A post percent of 40 puts the position at 1000 - 400 = 600.
    EXPECT_EQ(model.PositionForPrePercent(40), 400);
    EXPECT_EQ(model.PositionForPostPercent(40), 600);

    // The track bar stops at both ends; nothing follows the last frame.
    model.SetPosition(5000);
    // The clamp upper bound is the frame count (1000), not the last frame index.
    EXPECT_EQ(model.Position(), 1000);
    EXPECT_EQ(model.AfterFrames(), 0);
    EXPECT_EQ(model.PrePercent(), 100);
    // A position above 98 % is sent as 99.
    EXPECT_EQ(model.ResultPercent(), 99);
    model.SetPosition(-3);
    EXPECT_EQ(model.Position(), 0);
    EXPECT_EQ(model.ResultPercent(), 0);

    // An empty segment divides by nothing.
    TCustomTriggerModel empty(0, 1000, 50);
    EXPECT_EQ(empty.PrePercent(), 0);
    EXPECT_EQ(empty.ResultPercent(), 0);
}

TEST(RecordConversions, ListsAndTheirValues) {
    const struct {
        int32_t code;
        std::optional<int> index;
    } kGain[] = {{4, 0}, {6, 1}, {5, 2}, {1, 3}, {0, std::nullopt}, {12, std::nullopt}};
    for (const auto& c : kGain) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GainIndexForCode(c.code), c.index);
    }
    EXPECT_EQ(GainIndexForGenieCode(12), 3);
    EXPECT_EQ(GainIndexForGenieCode(3), 1);
    EXPECT_EQ(GainListItems(), QStringList({"0 db", "3 db", "6 db", "12 db"}));

    // Each level index adds 50 to a base of 100.
    EXPECT_EQ(AutoExposureLevelFor(0), 100);
    EXPECT_EQ(AutoExposureLevelFor(1), 150);
    EXPECT_EQ(AutoExposureLevelFor(2), 200);
    EXPECT_EQ(AutoExposureIndexForLevel(150), 1);

    EXPECT_EQ(ChromaItems().size(), 9);
    EXPECT_EQ(ChromaItems().last(), "200%");
    // Index and chroma percentage map both ways: 5 to 125 and 125 to 5.
    EXPECT_EQ(ChromaForIndex(5), 125);
    EXPECT_EQ(ChromaIndexFor(125), 5);
    // The hint texts are compared character for character.
    EXPECT_EQ(RotationHint(90), "Rotate 90 Degress Counter Clockwise");
    EXPECT_EQ(RotationHint(270), "Rotate 90 degrees Clockwise");
}

TEST(RecordConversions, TemperatureColoursByThreeTestsInOrder) {
    // 60 and 61 give maroon, so the High bound is inclusive. 75 exceeds both High and Fault and
    // gives red, so the Fault test wins. 40, below Clear, gives lime. 57, between Clear and High,
    // gives no colour.
    const TTemperatureThresholds thresholds{.High = 60, .Fault = 70, .Clear = 55};
    const QColor maroon(0x80, 0, 0), red(0xFF, 0, 0), lime(0, 0xFF, 0);
    EXPECT_EQ(TemperatureColour(61, thresholds), maroon);
    EXPECT_EQ(TemperatureColour(60, thresholds), maroon);
    EXPECT_EQ(TemperatureColour(75, thresholds), red);
    EXPECT_EQ(TemperatureColour(40, thresholds), lime);
    EXPECT_FALSE(TemperatureColour(57, thresholds).has_value());
    // A temperature of 0 shows as N/A; other values show as plain integers.
    EXPECT_EQ(TemperatureText(0), "N/A");
    EXPECT_EQ(TemperatureText(43), "43");
}

} // namespace
