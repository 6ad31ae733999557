// The compiled-in pictures: the eight logos are the display library's badges, the animations
// play, every glyph and picture is there, and unknown names give nothing.

#include "virklink/display/InfoOverlay.h"
#include "virklink/resources/AppResources.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

TEST(AppResources, EveryResourceLoads) {
    TestApp();
    // Each logo name is paired with the badge file that the display library gives for a model code
    // and a colour flag. QImage equality compares format, size and pixels, so the compiled-in copy
    // must match the badge exactly.
    const struct {
        const char* name;
        QString badge;
    } logos[] = {
        {"ORVLOGO", display::panelBadgePath(true)},
        {"ORVLOGOM", display::panelBadgePath(false)},
        {"MINILOGOC", display::overlayBadgePath("01", true)},
        {"MINILOGOM", display::overlayBadgePath("13", false)},
        {"MINILOGOCCC", display::overlayBadgePath("40", true)},
        {"MINILOGOMCC", display::overlayBadgePath("31", false)},
        {"MINILOGOCE", display::overlayBadgePath("25", true)},
        {"MINILOGOME", display::overlayBadgePath("20", false)},
    };
    // The count check proves that the table above covers every logo the resources have.
    ASSERT_EQ(AppResources::LogoNames().size(), 8);
    for (const auto& logo : logos) {
        // The names are passed in lower case, so the lookup has to ignore letter case.
        const QImage image = AppResources::Logo(QString::fromLatin1(logo.name).toLower());
        ASSERT_FALSE(image.isNull()) << logo.name;
        EXPECT_EQ(image, QImage(logo.badge)) << logo.name;
    }
    EXPECT_TRUE(AppResources::Logo("EGGLOGO").isNull());

    for (const char* name : {"CONNECT", "RESIZE", "BF"}) {
        const std::unique_ptr<QMovie> movie = AppResources::Animation(name);
        ASSERT_NE(movie, nullptr) << name;
        EXPECT_TRUE(movie->isValid()) << name;
        EXPECT_GT(movie->frameCount(), 1) << name;
        // In QMovie, -1 means the animation repeats without end.
        EXPECT_EQ(movie->loopCount(), -1) << name; // loops for as long as the wait lasts
        // Jumping to frame 0 decodes a first frame, so currentImage has a real size to compare.
        ASSERT_TRUE(movie->jumpToFrame(0));
        EXPECT_EQ(movie->currentImage().size(), QSize(80, 80)) << name;
    }
    EXPECT_EQ(AppResources::Animation("DUMMY"), nullptr);

    EXPECT_EQ(AppResources::SplashPicture().size(), QSize(480, 320));
    EXPECT_EQ(AppResources::ProductPicture().size(), QSize(240, 160));
    EXPECT_EQ(AppResources::IdlePicture().size(), QSize(640, 480));
    EXPECT_EQ(AppResources::ItemListImage().size(), QSize(16, 16));
    // value(0) gives an empty QSize when the icon lists no sizes, so a glyph without pixmaps fails
    // the size check.
    for (const QString& glyph : AppResources::GlyphNames()) {
        const QIcon icon = AppResources::Glyph(glyph);
        EXPECT_FALSE(icon.isNull()) << glyph.toStdString();
        EXPECT_EQ(icon.availableSizes().value(0), QSize(24, 24)) << glyph.toStdString();
    }
    EXPECT_TRUE(AppResources::Glyph("nothing").isNull());
}

} // namespace
