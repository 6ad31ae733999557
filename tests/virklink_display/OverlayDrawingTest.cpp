// Drawing of the info overlay: style 1 on the image, style 2 beside it; badges from resources.
#include "TestImages.h"
#include "virklink/display/InfoOverlay.h"
#include "virklink/display/TDisplayPipeline.h"

#include <gtest/gtest.h>

namespace display {
namespace {

// Checks how the info overlay is drawn. Style 1 writes two text lines and a badge onto the image;
// style 2 returns a wider image with a white panel on the right. Both are also reached through
// TDisplayPipeline::DrawOverlay. Each test fills a grey 120 image, draws, then finds the changes
// by scanning for pixels that differ from the background and by comparing badge areas with the
// resource pictures. The helper at this line converts the resource to BGR888 first, so the byte
// comparison with the cut-out area cannot fail on format alone.
bool sameRegion(const QImage& image, QPoint at, const QImage& picture) {
    const QImage expected = picture.convertToFormat(QImage::Format_BGR888);
    return image.copy(QRect(at, expected.size())) == expected;
}

// Counts the pixels in area that pass test, after clipping area to the image. The bytes are stored
// B, G, R, so they are passed in reverse as r, g, b.
int countPixels(const QImage& image, const QRect& area,
                const std::function<bool(int r, int g, int b)>& test) {
    int n = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const uint8_t* p = image.constScanLine(y) + 3 * x;
            n += test(p[2], p[1], p[0]) ? 1 : 0;
        }
    }
    return n;
}

// Returns the bounding box of pixels whose three bytes are not all equal to grey. It starts as a
// null rect, so the first hit becomes the box and an unchanged area returns a null rect. The area
// is not clipped, so callers must keep it inside the image.
QRect nonBackgroundBox(const QImage& image, const QRect& area, int grey) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const uint8_t* p = image.constScanLine(y) + 3 * x;
            if (p[0] != grey || p[1] != grey || p[2] != grey) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

// Gives the same overlay content to every test; only colour and state vary, and they select the
// text colour and badge.
OverlayInfo sampleInfo(bool colour, int32_t state) {
    OverlayInfo info;
    info.frame = -12;
    info.fps = 1000;
    info.shutterUs = 1000;
    info.state = state;
    info.isColour = colour;
    info.modelCode = QStringLiteral("13");
    info.modelName1 = QStringLiteral("ORV ZUDivoRI ");
    info.modelName2 = QStringLiteral("Kestryl MegaSC");
    return info;
}

QImage greyImage(int w, int h, int grey) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(QColor(grey, grey, grey));
    return image;
}

TEST(DisplayInfoOverlay, StyleOneDrawsOpaqueLinesTextColoursAndBadge) {
    struct Case {
        bool colour;
        int32_t state;
        const char* badge;
        std::function<bool(int, int, int)> ink;
    };
    // Monochrome cameras get white text; colour cameras get red text in the arm state and green in
    // view. The model code stays fixed, so only colour changes the badge.
    const Case cases[] = {
        {false, kStateView, ":/display/badges/mono_sc.png",
         [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }},
        {true, kStateArm, ":/display/badges/colour_sc.png",
         [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; }},
        {true, kStateView, ":/display/badges/colour_sc.png",
         [](int r, int g, int b) { return g > 200 && r < 60 && b < 60; }},
    };
    for (const Case& c : cases) {
        QImage image = greyImage(900, 200, 120);
        drawInfoOverlay(image, sampleInfo(c.colour, c.state));
        EXPECT_EQ(countPixels(image, QRect(0, 0, 900, 1), [](int r, int, int) { return r != 120; }), 0)
            << "line 1 starts at y = 1";
        const QRect line1 = nonBackgroundBox(image, QRect(0, 0, 900, 40), 120);
        EXPECT_EQ(line1.topLeft(), QPoint(1, 1));
        EXPECT_GT(line1.width(), 10 * line1.height()) << "one long horizontal line";
        EXPECT_GT(countPixels(image, line1, [](int r, int g, int b) { return r == 0 && g == 0 && b == 0; }),
                  0)
            << "solid black background";
        EXPECT_GT(countPixels(image, line1, c.ink), 20) << "text colour";
        const QRect line2 = nonBackgroundBox(image, QRect(0, 100, 800, 100), 120);
        EXPECT_EQ(line2.left(), 1);
        EXPECT_EQ(line2.bottom(), 200 - 2) << "line 2 ends one pixel above the bottom";
        EXPECT_TRUE(sameRegion(image, QPoint(900 - 48, 200 - 16), QImage(QString::fromLatin1(c.badge))));
    }

    // With transparent set, no black strip is drawn, so no pure black pixel appears in the top
    // band.
    QImage transparent = greyImage(900, 200, 120);
    OverlayInfo info = sampleInfo(false, kStateView);
    info.transparent = true;
    drawInfoOverlay(transparent, info);
    EXPECT_EQ(countPixels(transparent, QRect(0, 0, 800, 40),
                          [](int r, int g, int b) { return r == 0 && g == 0 && b == 0; }),
              0)
        << "no background box";
}

// The first line and the model name stay inside the picture however narrow it is: the text
// shrinks instead of running off the right edge, and a wide picture keeps the set size.
TEST(DisplayInfoOverlay, TextFitsNarrowPictures) {
    for (const int width : {400, 512, 640, 1280}) {
        QImage image = greyImage(width, 240, 120);
        drawInfoOverlay(image, sampleInfo(true, kStateView));
        const QRect line1 = nonBackgroundBox(image, QRect(0, 0, width, 30), 120);
        EXPECT_LT(line1.right(), width - 1) << "width " << width;
        // This search stops 48 pixels short of the right edge to skip the badge, and the model
        // name must end before that column.
        const QRect line2 = nonBackgroundBox(image, QRect(0, 200, width - 48, 40), 120);
        EXPECT_LT(line2.right(), width - 49) << "width " << width;
    }
}

TEST(DisplayInfoOverlay, BadgeFollowsFamilyAndColour) {
    struct Case {
        const char* code;
        bool colour;
        const char* path;
    };
    // The badge depends on both the model code and colour. Each resource must be 48 x 16, the size
    // the corner placement in the other tests assumes.
    const Case cases[] = {
        {"02", false, ":/display/badges/mono_sc.png"},  {"13", true, ":/display/badges/colour_sc.png"},
        {"20", true, ":/display/badges/colour_e.png"},  {"30", false, ":/display/badges/mono_e.png"},
        {"31", true, ":/display/badges/colour_cc.png"}, {"36", false, ":/display/badges/mono_cc.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlayBadgePath(QString::fromLatin1(c.code), c.colour), QString::fromLatin1(c.path));
        const QImage badge(overlayBadgePath(QString::fromLatin1(c.code), c.colour));
        EXPECT_EQ(badge.size(), QSize(48, 16)) << c.path;
    }
}

TEST(DisplayInfoOverlay, RotatedDisplayKeepsTheTextUpright) {
    // A wide AOI turned by 90 or 270 becomes tall; the overlay is drawn afterwards, in display
    // pixels, so line 1 still runs horizontally along the top of the (now narrow) image.
    const std::vector<uint8_t> raw(static_cast<std::size_t>(640 * 360), 120);
    for (int32_t rotation : {90, 270}) {
        DisplaySettings settings = test::plainSettings();
        settings.rotation = rotation;
        WhiteBalanceState wb;
        TDisplayPipeline pipeline;
        ASSERT_EQ(pipeline.BuildDisplayImage(test::frameOver(raw, 640, 360), SensorLayout{}, settings, wb),
                  0);
        ASSERT_EQ(pipeline.displayImage().size(), QSize(360, 640));
        pipeline.DrawOverlay(1, sampleInfo(false, kStateView));
        const QImage& d = pipeline.displayImage();
        ASSERT_EQ(d.size(), QSize(360, 640));
        const QRect line1 = nonBackgroundBox(d, QRect(0, 0, 360, 60), 120);
        EXPECT_EQ(line1.topLeft(), QPoint(1, 1));
        EXPECT_LT(line1.right(), 359) << "the long line shrinks to fit the narrow image";
        EXPECT_LT(line1.height(), 40);
        // The badge follows the rotated 360 x 640 size to its bottom-right corner.
        EXPECT_TRUE(sameRegion(d, QPoint(360 - 48, 640 - 16),
                               QImage(QStringLiteral(":/display/badges/mono_sc.png"))));
    }
}

TEST(DisplayInfoPanel, StyleTwoPutsTheImageBesideAWhitePanel) {
    QImage image = greyImage(300, 400, 120);
    const QImage panel = drawInfoPanel(image, sampleInfo(true, kStateView));
    // The panel adds 128 columns to the right of the 300-pixel image at the same height, and the
    // left part is an exact copy of the input.
    ASSERT_EQ(panel.size(), QSize(428, 400));
    EXPECT_EQ(panel.copy(0, 0, 300, 400), image);
    EXPECT_TRUE(
        sameRegion(panel, QPoint(321, 2), QImage(QStringLiteral(":/display/badges/panel_colour.png"))));
    // Text in the panel is found as pixels with blue below 128, scanning from y = 55 down so the
    // badge near the top is skipped.
    const QRect text = [&] {
        QRect box;
        for (int y = 55; y < 400; ++y)
            for (int x = 300; x < 428; ++x) {
                const uint8_t* p = panel.constScanLine(y) + 3 * x;
                if (p[0] < 128)
                    box = box.united(QRect(x, y, 1, 1));
            }
        return box;
    }();
    EXPECT_GE(text.top(), 60) << "lines start at y = 60";
    EXPECT_GE(text.left(), 305);
    EXPECT_GT(text.height(), 7 * 15) << "eight lines, each followed by 15 pixels or more";
    // Rows 56 to 59 of the panel must be pure white (r + g + b = 765), leaving a gap above the
    // first text line.
    EXPECT_EQ(countPixels(panel, QRect(300, 56, 128, 4), [](int r, int g, int b) { return r + g + b < 765; }),
              0);

    // Through the pipeline, FINFOON 2 replaces the display image by the panel; 0 draws nothing.
    const std::vector<uint8_t> raw(static_cast<std::size_t>(64 * 48), 50);
    WhiteBalanceState wb;
    TDisplayPipeline pipeline;
    ASSERT_EQ(
        pipeline.BuildDisplayImage(test::frameOver(raw, 64, 48), SensorLayout{}, test::plainSettings(), wb),
        0);
    // The copy keeps the state before drawing, so style 0 can be checked for leaving it unchanged.
    const QImage before = pipeline.displayImage().copy();
    pipeline.DrawOverlay(0, sampleInfo(false, kStateView));
    EXPECT_EQ(pipeline.displayImage(), before);
    pipeline.DrawOverlay(2, sampleInfo(false, kStateView));
    EXPECT_EQ(pipeline.displayImage().size(), QSize(64 + 128, 48));
}

} // namespace
} // namespace display
