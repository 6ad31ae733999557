// The Genie tables and their arithmetic, as tables of cases.
#include "virklink/camera/genie/GenieTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace genie;

// MaxSizeForFps changes w and h in place only for rates in the model's table; starting from 7 x 9
// shows which cases leave them alone.
TEST(GenieTables, MaxSizeForFps) {
    struct Case {
        const char* model;
        int fps, width, height;
    };
    // Other rates (and an unknown model's rates above its full-frame rate) leave the size alone.
    const Case cases[] = {
        {"E64", 50, 640, 480},     {"E64", 250, 640, 480},    {"E64", 300, 640, 450},
        {"E64", 500, 640, 256},    {"E64", 1000, 640, 128},   {"E64", 1500, 640, 84},
        {"E64", 2000, 640, 60},    {"E64", 400, 7, 9},        {"E1024", 117, 1024, 768},
        {"E1024", 120, 1024, 752}, {"E1024", 125, 1024, 722}, {"E1024", 150, 800, 768},
        {"E1024", 180, 800, 600},  {"E1024", 200, 800, 578},  {"E1024", 250, 800, 460},
        {"E1024", 300, 640, 480},  {"E1024", 400, 1024, 224}, {"E1024", 500, 640, 284},
        {"E1024", 600, 1024, 150}, {"E1024", 700, 1024, 128}, {"E1024", 800, 1024, 112},
        {"E1024", 1000, 1024, 86}, {"E1024", 1200, 1024, 70}, {"E1024", 1500, 1024, 54},
        {"E1024", 2000, 1024, 38}, {"E1024", 3000, 1024, 22}, {"E1024", 4000, 1024, 14},
        {"E1024", 118, 7, 9},
    };
    // For example, E64 at 500 fps gives 640 x 256, E1024 at 150 fps narrows to 800 wide with 768
    // lines kept, and E64 at 400 or E1024 at 118 keep 7 x 9.
    for (const Case& c : cases) {
        int32_t w = 7, h = 9;
        MaxSizeForFps(QString::fromLatin1(c.model), c.fps, w, h);
        EXPECT_EQ(w, c.width) << c.model << " " << c.fps;
        EXPECT_EQ(h, c.height) << c.model << " " << c.fps;
    }
}

// ChooseAoiForFps takes the model code, the rate, the wide and engineering flags, the sensor size
// and a full-frame rate, and returns no value when no AOI is chosen.
TEST(GenieTables, AoiChosenForRate) {
    struct Case {
        const char* code;
        int fps;
        bool wide, engineering;
        bool chosen;
        TAoi aoi;
        int lines, width, height;
    };
    // A reduced height is centred on the sensor: at 500 fps, code "20" uses top 112 and bottom
    // 368, leaving 112 lines at each end of 480. Code "22" centres a 640-wide window on a
    // 1024-wide sensor from 192 to 832.
    const Case cases[] = {
        {"20", 250, false, false, true, {0, 0, 639, 479}, 480, 640, 480},
        {"20", 300, false, false, true, {0, 15, 639, 465}, 450, 640, 450},
        {"20", 300, false, true, false, {}, 0, 0, 0}, // engineering mode: no AOI for 300
        {"20", 500, false, false, true, {0, 112, 639, 368}, 256, 640, 256},
        {"20", 2000, false, false, true, {0, 208, 639, 268}, 60, 640, 60},
        {"21", 117, false, false, true, {0, 0, 1023, 767}, 768, 1024, 768},
        {"21", 150, false, false, true, {112, 0, 912, 767}, 768, 800, 768},
        {"21", 150, true, false, true, {0, 84, 1023, 684}, 600, 1024, 600},
        {"21", 125, false, false, true, {0, 22, 1023, 744}, 722, 1024, 722},
        {"21", 1000, false, false, true, {0, 340, 1023, 426}, 86, 1024, 86},
        {"21", 300, true, false, true, {0, 234, 1023, 534}, 300, 1024, 300},
        {"22", 200, false, false, true, {192, 144, 832, 624}, 480, 640, 480},
        {"22", 500, false, false, true, {192, 256, 832, 512}, 256, 640, 256},
        {"22", 300, false, true, false, {}, 0, 0, 0},
    };
    // Only code "20" gets the 640 x 480 sensor and full-frame rate 250; "21" gets 1024 x 768 at
    // 117 and "22" gets 1024 x 768 at 250.
    for (const Case& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        const bool e64 = code == QLatin1String("20");
        const auto got = ChooseAoiForFps(code, c.fps, c.wide, c.engineering, e64 ? 640 : 1024,
                                         e64 ? 480 : 768, code == QLatin1String("21") ? 117 : 250);
        ASSERT_EQ(got.has_value(), c.chosen) << c.code << " " << c.fps;
        // When no AOI is chosen, nothing more is checked for that case.
        if (!got)
            continue;
        EXPECT_EQ(got->Aoi, c.aoi) << c.code << " " << c.fps;
        EXPECT_EQ(got->LineLimit, c.lines) << c.code << " " << c.fps;
        // GenieWidth and GenieHeight are checked alongside the corners, so a change to either the
        // AOI or those helpers shows up.
        EXPECT_EQ(GenieWidth(got->Aoi), c.width) << c.code << " " << c.fps;
        EXPECT_EQ(GenieHeight(got->Aoi), c.height) << c.code << " " << c.fps;
    }
}

// Code "22" shares the rates of "20", "21" has its own list including a "150w" entry, and an
// unknown code gives an empty string.
TEST(GenieTables, RatesListsAndFeatureValues) {
    EXPECT_EQ(FpsListFor(QStringLiteral("20")), QStringLiteral("50,100,125,200,250,300,500,1000,1500,2000"));
    EXPECT_EQ(FpsListFor(QStringLiteral("22")), FpsListFor(QStringLiteral("20")));
    EXPECT_TRUE(
        FpsListFor(QStringLiteral("21")).startsWith(QStringLiteral("50,60,100,115,117,125,150,150w")));
    EXPECT_TRUE(FpsListFor(QStringLiteral("99")).isEmpty());
    struct Case {
        int fps;
        int64_t value;
    };
    // Each pair must round-trip: FrameRateFeatureValue(fps) gives the value, and
    // FpsFromFeatureValue(value) gives fps back.
    for (const Case& c : {Case{600, 600499}, Case{3000, 3000499}, Case{60, 60050}, Case{180, 180050},
                          Case{500, 500001}, Case{250, 250000}}) {
        EXPECT_EQ(FrameRateFeatureValue(c.fps), c.value) << c.fps;
        EXPECT_EQ(FpsFromFeatureValue(c.value), c.fps) << c.fps;
    }
    // FpsFromFeatureValue also maps nearby values to a rate: 299999 gives 300 and 1499500 gives
    // 1500.
    EXPECT_EQ(FpsFromFeatureValue(299999), 300);
    EXPECT_EQ(FpsFromFeatureValue(1499500), 1500);
}

TEST(GenieTables, RingAndStreamSizes) {
    struct BufferCase {
        int g, max, sensor, aoi, overrideFrames, expected;
    };
    const BufferCase buffers[] = {
        {3100, 9999, 480, 480, 0, 3099},    // full height: made odd
        {3100, 9999, 480, 120, 0, 9299},    // a quarter: min(3, 4) x 3100, capped, made odd
        {3100, 9999, 480, 240, 0, 6199},    // half: 2 x 3100
        {3100, 5000, 480, 120, 0, 4999},    // capped by GMaxBuffers
        {3100, 9999, 480, 480, 1000, 1000}, // the maximum-frames override
        {40, 9999, 480, 480, 0, 39},
    };
    // Every computed count is odd: 3 x 3100 = 9300 becomes 9299, 40 becomes 39, and the cap 5000
    // becomes 4999; the override 1000 is returned as it is.
    for (const BufferCase& c : buffers)
        EXPECT_EQ(BufferCountFor(c.g, c.max, c.sensor, c.aoi, c.overrideFrames), c.expected) << c.aoi;

    // 26000 is 65 x 200 doubled, 16250 is 65 x 250, 4500 is 3 x 1500, 234 is 1 x 117 doubled, and
    // 302 is 301 made even.
    EXPECT_EQ(StreamFramesFor(65, 200), 26000); // doubled up to 200 fps, already even
    EXPECT_EQ(StreamFramesFor(65, 250), 16250);
    EXPECT_EQ(StreamFramesFor(3, 1500), 4500);
    EXPECT_EQ(StreamFramesFor(1, 117), 234);
    EXPECT_EQ(StreamFramesFor(1, 301), 302); // made even

    struct StopCase {
        int64_t trigger, ring;
        int percent;
        int64_t stop;
    };
    // StopIndexFor adds (100 - percent) % of the ring to the trigger index and wraps at the ring
    // size. So 2000 + 1550 = 3550 wraps past 3099 to 451, 0 % adds all 39 and wraps back to 5, and
    // 95 % of 200 adds 10.
    for (const StopCase& c : {StopCase{0, 3099, 50, 1550}, StopCase{2000, 3099, 50, 451},
                              StopCase{5, 39, 0, 5}, StopCase{5, 39, 100, 5}, StopCase{10, 200, 95, 20}}) {
        EXPECT_EQ(StopIndexFor(c.trigger, c.ring, c.percent), c.stop) << c.trigger << " " << c.percent;
    }
}

// A negative First names frames before the trigger; both ends of every range are compared.
TEST(GenieTables, FrameRanges) {
    struct Case {
        const char* what;
        FrameRange got, expected;
    };
    const Case cases[] = {
        {"ring 50 %", RingFrameRange(50, 3099), {-1538, 1550}},
        {"ring 0 %", RingFrameRange(0, 39), {11, 39}},
        {"ring 100 %", RingFrameRange(100, 39), {-27, 1}},
        {"xrt running", XrtFrameRange(150, 200), {0, 149}},
        {"xrt full", XrtFrameRange(199, 200), {0, 197}},
        {"pre-trigger 50 %", PreTriggerStreamRange(50, 200), {-88, 101}},
        {"pre-trigger 0 %", PreTriggerStreamRange(0, 200), {12, 201}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.First, c.expected.First) << c.what;
        EXPECT_EQ(c.got.Last, c.expected.Last) << c.what;
    }
}

// ModelFor picks an entry from the name and size. The unmatched "Fake" at 2048 x 2048 lands on
// E1024, "Other" at 640 x 480 lands on E64, and in these cases IsColour follows the Bayer flag.
TEST(GenieTables, ModelsAndScratchNames) {
    struct Case {
        const char* name;
        int w, h;
        bool bayer;
        const char* model;
        bool colour;
    };
    for (const Case& c :
         {Case{"Genie HM640", 640, 480, false, "E64", false},
          Case{"Genie_HC1024_1", 1024, 768, true, "E1024", true},
          Case{"Fake", 2048, 2048, false, "E1024", false}, Case{"Other", 640, 480, true, "E64", true}}) {
        const GenieModel& m = ModelFor(QString::fromLatin1(c.name), c.w, c.h, c.bayer);
        EXPECT_STREQ(m.ModelName, c.model) << c.name;
        EXPECT_EQ(m.IsColour, c.colour) << c.name;
    }
    // ScratchFileNames puts _01 and _02 before the extension; in "/a.b/scratch" the dot belongs to
    // the folder, so the suffix goes at the end.
    const auto names = ScratchFileNames(QStringLiteral("/data/KYScratch.kye"));
    EXPECT_EQ(names[0], QStringLiteral("/data/KYScratch_01.kye"));
    EXPECT_EQ(names[1], QStringLiteral("/data/KYScratch_02.kye"));
    EXPECT_EQ(ScratchFileNames(QStringLiteral("/a.b/scratch"))[1], QStringLiteral("/a.b/scratch_02"));
}

// NextStreamFileName drops the setting's extension, appends the lowest free three-digit number and
// always ends the name in lower-case .kyf; when every number is taken it returns an empty name.
TEST(GenieTables, NextStreamFileName) {
    struct Case {
        const char* what;
        const char* setting;
        std::vector<const char*> existing;
        const char* expected;
    };
    const Case cases[] = {
        {"none yet", "/rec/KY_E_STREAM.KYF", {}, "/rec/KY_E_STREAM000.kyf"},
        {"000 and 001 taken",
         "/rec/KY_E_STREAM.KYF",
         {"/rec/KY_E_STREAM000.kyf", "/rec/KY_E_STREAM001.kyf"},
         "/rec/KY_E_STREAM002.kyf"},
        {"a gap is reused",
         "/rec/KY_E_STREAM.KYF",
         {"/rec/KY_E_STREAM000.kyf", "/rec/KY_E_STREAM002.kyf"},
         "/rec/KY_E_STREAM001.kyf"},
        {"no extension", "/rec/stream", {"/rec/stream000.kyf"}, "/rec/stream001.kyf"},
        {"a dot in the folder only", "/rec.d/stream", {}, "/rec.d/stream000.kyf"},
        {"other extension", "C:\\rec\\s.bin", {}, "C:\\rec\\s000.kyf"},
    };
    for (const Case& c : cases) {
        // The callback answers from the case's existing list, so no file is touched.
        const auto exists = [&](const QString& name) {
            return std::any_of(c.existing.begin(), c.existing.end(),
                               [&](const char* e) { return name == QLatin1String(e); });
        };
        EXPECT_EQ(NextStreamFileName(QString::fromLatin1(c.setting), exists), QLatin1String(c.expected))
            << c.what;
    }
    // Every name taken: no name rather than one that overwrites a recording.
    EXPECT_TRUE(
        NextStreamFileName(QStringLiteral("/rec/s.kyf"), [](const QString&) { return true; }).isEmpty());
}
