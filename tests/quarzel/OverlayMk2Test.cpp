// QRZL_Overlay_Mk2: blend modes, edge modes, offsets and the output bitmap handling.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarzel_test;

namespace {

// Overlay whose pixel tells where it came from: blue = 10 * x, green = 10 * y, red = 99.
BitmapPtr positionOverlay(int width, int height) {
    BitmapPtr overlay = makeBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPixel(overlay.get(), x, y, {uint8_t(10 * x), uint8_t(10 * y), 99});
    }
    return overlay;
}

} // namespace

TEST(QuarzelOverlayMk2, BlendModesOnOnePixelPair) {
    const Bgr b{10, 20, 30};
    const Bgr o{200, 100, 50};
    const Bgr before{1, 2, 3};
    struct Case {
        int mode;
        Bgr expected;
    };
    const Case cases[] = {
        {2, {0, 100, 30}},   // red from base, green from overlay, no blue
        {3, {105, 60, 40}},  // truncated average
        {4, {10, 20, 30}},   // minimum
        {5, {200, 100, 50}}, // maximum
        {6, {65, 30, 110}},  // crossed channel averages
        {7, {0, 96, 21}},    // red = luminance of base (21.85), green = luminance of overlay (96.45)
        {8, before},         // unknown modes leave the output pixel alone
        {-1, before},
    };
    for (const Case& c : cases) {
        BitmapPtr base = makeBitmap(1, 1, b);
        BitmapPtr overlay = makeBitmap(1, 1, o);
        BitmapPtr output = makeBitmap(1, 1, before);
        ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, output.get(), 2, c.mode), QRZL_OK);
        EXPECT_EQ(pixel(output.get(), 0, 0), c.expected) << "mode " << c.mode;
    }
    BitmapPtr white = makeBitmap(1, 1, grey(255));
    BitmapPtr black = makeBitmap(1, 1, grey(0));
    BitmapPtr output = makeBitmap(1, 1);
    QRZL_Overlay_Mk2(white.get(), black.get(), 0, 0, output.get(), 0, 3);
    EXPECT_EQ(pixel(output.get(), 0, 0), grey(127));
}

TEST(QuarzelOverlayMk2, InterlaceAndCheckerboardPatterns) {
    BitmapPtr base = makeBitmap(4, 4, grey(50));
    BitmapPtr overlay = makeBitmap(4, 4, grey(200));
    BitmapPtr output = makeBitmap(1, 1);
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, output.get(), 0, 0), QRZL_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(output.get(), x, y), grey(y % 2 == 0 ? 200 : 50)) << x << "," << y;
    }
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, output.get(), 0, 1), QRZL_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(output.get(), x, y), grey((x + y) % 2 == 1 ? 200 : 50));
    }
}

TEST(QuarzelOverlayMk2, EdgeModesDecideWhatLiesOutsideTheOverlay) {
    BitmapPtr base = makeBitmap(4, 3, grey(80));
    BitmapPtr overlay = positionOverlay(4, 3);
    struct Case {
        int edge, blend;
        Bgr column0; // output pixel (0, 1) with dx = -1
    };
    const Case cases[] = {
        {0, 5, {80, 80, 99}}, // wraps to the overlay's last column (30, 10, 99), max with grey 80
        {1, 5, grey(80)},     // base pixel
        {2, 3, grey(40)},     // average with black
        {2, 4, grey(0)},      // minimum with black
        {2, 5, grey(80)},     // maximum with black is the base
        {3, 4, grey(80)},     // minimum with white is the base
        {9, 5, grey(80)},     // modes above 3: black outside
    };
    for (const Case& c : cases) {
        BitmapPtr output = makeBitmap(4, 3);
        ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), -1, 0, output.get(), c.edge, c.blend), QRZL_OK);
        EXPECT_EQ(pixel(output.get(), 0, 1), c.column0) << "edge " << c.edge << " blend " << c.blend;
        // Inside pixels are unaffected by the edge mode: (1, 1) reads overlay (0, 1).
        const Bgr inside = pixel(output.get(), 1, 1);
        if (c.blend == 5) {
            EXPECT_EQ(inside, (Bgr{80, 80, 99}));
        }
    }
}

TEST(QuarzelOverlayMk2, OffsetsWrapInBothDirectionsAndEdgeModeIsIrrelevantWithoutOffset) {
    BitmapPtr base = makeBitmap(4, 3, grey(0));
    BitmapPtr overlay = positionOverlay(4, 3);
    BitmapPtr output = makeBitmap(4, 3);
    // Blend 5 with a black base shows the overlay pixel that was read.
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 5, -4, output.get(), 0, 5), QRZL_OK);
    EXPECT_EQ(pixel(output.get(), 0, 0), (Bgr{10, 20, 99})); // column 5 mod 4 = 1, row -4 wraps to 2
    EXPECT_EQ(pixel(output.get(), 3, 2), (Bgr{0, 10, 99}));  // column 8 mod 4 = 0, row -2 wraps to 1

    for (int edge = 0; edge <= 3; ++edge) {
        ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, output.get(), edge, 5), QRZL_OK);
        EXPECT_TRUE(samePixels(output.get(), overlay.get())) << "edge " << edge;
    }
}

TEST(QuarzelOverlayMk2, OutputTakesBaseSizeAndMayBeAnInput) {
    BitmapPtr base = makeBitmap(5, 4, grey(60));
    setPixel(base.get(), 4, 3, {1, 2, 3});
    BitmapPtr overlay = positionOverlay(5, 4);

    BitmapPtr separate(QRZL_BitmapCreateIndexed(2, 2)); // any size and format: becomes 24-bit, base size
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 1, 1, separate.get(), 0, 3), QRZL_OK);
    EXPECT_EQ(QRZL_BitmapBitsPerPixel(separate.get()), 24);
    EXPECT_EQ(QRZL_BitmapWidth(separate.get()), 5);
    EXPECT_EQ(QRZL_BitmapHeight(separate.get()), 4);

    // Output aliasing the base or the overlay gives the same picture as a separate output.
    BitmapPtr baseCopy = fromMat(toMat(base.get()));
    ASSERT_EQ(QRZL_Overlay_Mk2(baseCopy.get(), overlay.get(), 1, 1, baseCopy.get(), 0, 3), QRZL_OK);
    EXPECT_TRUE(samePixels(baseCopy.get(), separate.get()));
    BitmapPtr overlayCopy = fromMat(toMat(overlay.get()));
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlayCopy.get(), 1, 1, overlayCopy.get(), 0, 3), QRZL_OK);
    EXPECT_TRUE(samePixels(overlayCopy.get(), separate.get()));
}

TEST(QuarzelOverlayMk2, FaultsLeaveTheOutputUntouched) {
    BitmapPtr base = makeBitmap(3, 3, grey(60));
    BitmapPtr overlay = makeBitmap(3, 3, grey(90));
    std::vector<uint8_t> memory(2 * 2 * 3, 5);
    BitmapPtr view(QRZL_BitmapWrap(memory.data(), 2, 2, 6));
    EXPECT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, view.get(), 0, 3), QRZL_E_FIXED_SIZE);
    EXPECT_EQ(memory, std::vector<uint8_t>(12, 5));

    BitmapPtr empty = makeBitmap(0, 0);
    BitmapPtr output = makeBitmap(3, 3, grey(7));
    EXPECT_EQ(QRZL_Overlay_Mk2(base.get(), empty.get(), 0, 0, output.get(), 0, 3),
              QRZL_E_RANGE); // nothing to wrap
    EXPECT_EQ(pixel(output.get(), 1, 1), grey(7));
    // With a non-wrapping edge mode an empty overlay is simply outside everywhere.
    EXPECT_EQ(QRZL_Overlay_Mk2(base.get(), empty.get(), 0, 0, output.get(), 2, 3), QRZL_OK);
    EXPECT_EQ(pixel(output.get(), 1, 1), grey(30));
    EXPECT_EQ(QRZL_Overlay_Mk2(base.get(), nullptr, 0, 0, output.get(), 2, 3), QRZL_E_INVALID);

    // The application's view over its display image: same size, written in place.
    std::vector<uint8_t> display(3 * 12, 0); // stride 12: three padding bytes per row
    BitmapPtr displayView(QRZL_BitmapWrap(display.data(), 3, 3, 12));
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, displayView.get(), 2, 4), QRZL_OK);
    EXPECT_EQ(display[12], 60);
    EXPECT_EQ(display[21], 0); // padding byte
}
