// The custom AOI window's size rules and upscaling formats: tables of sizes as the operator
// leaves a box, the formats' availability and largest AOIs, and the window applying them.
#include "tests/support/QtTestApp.h"
#include "virklink/record/ui/TCAOIFrm.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

// Found by the test framework's printer next to the type.
std::ostream& operator<<(std::ostream& out, const TAoiSize& s) {
    return out << s.width << " x " << s.height;
}

namespace {

using K = TAoiCameraKind;

// A size typed into the window and what leaving the box makes of it.
struct SizeRuleCase {
    const char* name;
    K kind;
    TAoiSize typed;
    int32_t maxWidth, maxHeight;
    TAoiSize expected;
};

TEST(CustomAoiRules, LeavingTheWidthBox) {
    const SizeRuleCase cases[] = {
        {"512: width to a multiple of 8, height raised to whole kilobytes",
         K::Virk,
         {500, 480},
         512,
         512,
         {496, 512}},
        {"512: already whole kilobytes", K::Virk, {256, 128}, 512, 512, {256, 128}},
        {"512: at least 16", K::Virk, {3, 64}, 512, 512, {16, 64}},
        {"512: at most the sensor", K::Virk, {700, 256}, 512, 512, {512, 256}},
        {"512: a raise past the rows the rate allows takes the nearest lower fit",
         K::Virk,
         {500, 72},
         512,
         120,
         {496, 64}},
        {"512: no height up to those rows fits: left as typed, the camera refuses it",
         K::Virk,
         {504, 100},
         512,
         120,
         {504, 100}},
        {"1280: a multiple of 16, at least 16", K::Virk1280, {10, 1024}, 1280, 1024, {16, 1024}},
        {"1280: rounded down to 16", K::Virk1280, {1000, 512}, 1280, 1024, {992, 512}},
        {"1280: height raised for whole kilobytes", K::Virk1280, {1008, 96}, 1280, 1024, {1008, 128}},
        {"Genie: the window leaves the width alone", K::Genie, {333, 100}, 640, 480, {333, 100}},
        {"Optronis: the window leaves the width alone", K::Optronis, {333, 100}, 1280, 1024, {333, 100}},
    };
    for (const SizeRuleCase& c : cases)
        EXPECT_EQ(AoiAfterWidth(c.kind, c.typed, c.maxWidth, c.maxHeight), c.expected) << c.name;
}

TEST(CustomAoiRules, LeavingTheHeightBox) {
    const SizeRuleCase cases[] = {
        {"512: nearest multiple of 8, down", K::Virk, {256, 131}, 512, 512, {256, 128}},
        {"512: nearest multiple of 8, up from the half", K::Virk, {256, 124}, 512, 512, {256, 128}},
        {"512: at least 8", K::Virk, {512, 2}, 512, 512, {512, 8}},
        {"512: capped at the rows the rate allows", K::Virk, {256, 500}, 512, 200, {256, 200}},
        {"512: width raised in 8s for whole kilobytes", K::Virk, {496, 480}, 512, 512, {512, 480}},
        {"512: width 504 x 8 rows raised to 512", K::Virk, {504, 8}, 512, 512, {512, 8}},
        {"1280: width raised in 16s", K::Virk1280, {1008, 72}, 1280, 1024, {1024, 72}},
        {"Genie: capped, not rounded", K::Genie, {640, 333}, 640, 300, {640, 300}},
        {"Genie: below the cap stays", K::Genie, {640, 123}, 640, 480, {640, 123}},
        {"Optronis: neither capped nor rounded", K::Optronis, {640, 1333}, 1280, 1024, {640, 1333}},
    };
    for (const SizeRuleCase& c : cases)
        EXPECT_EQ(AoiAfterHeight(c.kind, c.typed, c.maxWidth, c.maxHeight), c.expected) << c.name;
}

TEST(CustomAoiRules, UpscalingFormats) {
    // Which formats a maximum width allows: Full HD, STD HD, 1280 x 1024, 640 x 480.
    struct Allowed {
        int32_t maxWidth;
        std::array<bool, 4> enabled;
    };
    for (const Allowed& a :
         {Allowed{1280, {true, true, true, false}}, Allowed{640, {true, true, true, true}},
          Allowed{1696, {true, false, false, false}}, Allowed{1960, {true, false, false, false}},
          Allowed{1961, {false, false, false, false}}, Allowed{641, {true, true, true, false}}})
        for (std::size_t i = 0; i < kUpscaleFormats.size(); ++i)
            EXPECT_EQ(UpscaleFormatEnabled(kUpscaleFormats[i], a.maxWidth), a.enabled[i])
                << kUpscaleFormats[i].text << " at " << a.maxWidth;

    // The largest AOI of the format's shape: full width, or full height when that is too tall.
    struct Largest {
        std::size_t format;
        int32_t maxWidth, maxHeight;
        TAoiSize expected;
    };
    for (const Largest& l : {Largest{0, 1280, 1024, {1280, 720}}, Largest{2, 1280, 1024, {1280, 1024}},
                             Largest{2, 1280, 800, {1000, 800}}, Largest{3, 640, 400, {533, 400}},
                             Largest{1, 1024, 768, {1024, 576}}, Largest{0, 1696, 444, {789, 444}}})
        EXPECT_EQ(UpscaleFormatAoi(kUpscaleFormats[l.format], l.maxWidth, l.maxHeight), l.expected)
            << kUpscaleFormats[l.format].text << " in " << l.maxWidth << " x " << l.maxHeight;
}

TEST(CustomAoiWindow, ControlsByCameraKindAndSizesFittedOnOk) {
    TestApp();
    {
        // A VIRK camera: no output formats; a width typed and OK pressed is fitted first.
        TCAOIFrm window(K::Virk, 512, 512, 512, 480, 0);
        EXPECT_TRUE(window.CCUpscaling()->isHidden());
        EXPECT_FALSE(window.UpscaleButton(12)->isHidden());
        window.WidthSpin()->setValue(500);
        window.accept();
        EXPECT_EQ(window.AoiWidth(), 496);
        EXPECT_EQ(window.AoiHeight(), 512);
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    {
        // A Genie camera 1280 wide: "STD HD" gives the largest 16:9 AOI and its code.
        TCAOIFrm window(K::Genie, 1280, 1024, 640, 480, 0);
        EXPECT_FALSE(window.CCUpscaling()->isHidden());
        EXPECT_TRUE(window.UpscaleButton(1)->isEnabled());
        EXPECT_TRUE(window.UpscaleButton(2)->isEnabled());
        EXPECT_TRUE(window.UpscaleButton(3)->isEnabled());
        EXPECT_FALSE(window.UpscaleButton(4)->isEnabled());
        window.UpscaleButton(12)->click();
        window.UpscaleButton(2)->click();
        EXPECT_EQ(window.UpscaleCode(), 2) << "one upscaling at a time";
        EXPECT_EQ(window.AoiWidth(), 1280);
        EXPECT_EQ(window.AoiHeight(), 720);
        window.HeightSpin()->setValue(2000);
        window.HeightLeft();
        EXPECT_EQ(window.AoiHeight(), 1024);
    }
}

} // namespace
