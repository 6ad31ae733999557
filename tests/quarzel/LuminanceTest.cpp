// Luminance 0.299 R + 0.587 G + 0.114 B in every operation that uses it: a grey pixel's
// luminance is its own level, and exact halves round to even. The weights sum to
// exactly 1, so a grey level that comes out one lower, or a half that rounds the wrong
// way, is an arithmetic error, whatever the operation.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarzel_test;

namespace {

// One row of all 256 grey levels, 0 at the left.
BitmapPtr greyRamp() {
    BitmapPtr ramp = makeBitmap(256, 1);
    for (int v = 0; v < 256; ++v)
        setPixel(ramp.get(), v, 0, grey(uint8_t(v)));
    return ramp;
}

} // namespace

TEST(QuarzelLuminance, EveryGreyLevelKeepsItsLevel) {
    struct Case {
        const char* name;
        std::function<int32_t(QRZL_Bitmap*)> run;
    };
    const Case cases[] = {
        {"ExtractYIQ Y (truncated)", [](QRZL_Bitmap* b) { return QRZL_ExtractYIQ(b, 0); }},
        {"Greyscale luminance (rounded)", [](QRZL_Bitmap* b) { return QRZL_Greyscale(b, 1); }},
    };
    for (const Case& c : cases) {
        BitmapPtr ramp = greyRamp();
        ASSERT_EQ(c.run(ramp.get()), QRZL_OK) << c.name;
        int wrongLevels = 0;
        for (int v = 0; v < 256; ++v) {
            if (pixel(ramp.get(), v, 0) != grey(uint8_t(v)))
                ++wrongLevels;
        }
        EXPECT_EQ(wrongLevels, 0) << c.name;
    }

    // Double-exposure overlay mode 7: red = luminance of the base, green = of the overlay.
    BitmapPtr base = greyRamp();
    BitmapPtr overlay = makeBitmap(256, 1);
    for (int v = 0; v < 256; ++v)
        setPixel(overlay.get(), v, 0, grey(uint8_t(255 - v)));
    BitmapPtr output = makeBitmap(1, 1);
    ASSERT_EQ(QRZL_Overlay_Mk2(base.get(), overlay.get(), 0, 0, output.get(), 2, 7), QRZL_OK);
    int wrongPixels = 0;
    for (int v = 0; v < 256; ++v) {
        if (pixel(output.get(), v, 0) != Bgr{0, uint8_t(255 - v), uint8_t(v)})
            ++wrongPixels;
    }
    EXPECT_EQ(wrongPixels, 0) << "overlay mode 7";

    // Binary image at level v: grey v is not below the level (white), grey v - 1 is (black).
    int wrongThresholds = 0;
    for (int v = 1; v < 256; ++v) {
        BitmapPtr pair = makeBitmap(2, 1);
        setPixel(pair.get(), 0, 0, grey(uint8_t(v - 1)));
        setPixel(pair.get(), 1, 0, grey(uint8_t(v)));
        ASSERT_EQ(QRZL_BinaryImg(pair.get(), v), QRZL_OK);
        if (pixel(pair.get(), 0, 0) != grey(0) || pixel(pair.get(), 1, 0) != grey(255))
            ++wrongThresholds;
    }
    EXPECT_EQ(wrongThresholds, 0) << "binary image";
}

TEST(QuarzelLuminance, ExactHalvesRoundToEven) {
    struct Case {
        Bgr colour; // blue, green, red
        uint8_t rounded;
    };
    const Case cases[] = {
        {{110, 80, 0}, 60},   // 59.5
        {{52, 156, 0}, 98},   // 97.5
        {{246, 226, 6}, 162}, // 162.5
        {{82, 234, 6}, 148},  // 148.5
        {{250, 0, 0}, 28},    // 28.5
        {{100, 100, 100}, 100},
    };
    for (const Case& c : cases) {
        BitmapPtr one = makeBitmap(1, 1, c.colour);
        ASSERT_EQ(QRZL_Greyscale(one.get(), 1), QRZL_OK);
        EXPECT_EQ(pixel(one.get(), 0, 0), grey(c.rounded)) << "greyscale " << int(c.rounded);

        // Grey Prewitt edges: a 3 x 3 picture whose only lit pixel is the bottom-right
        // corner gives the centre |gx| + |gy| = 2 x that pixel per channel (every colour
        // above has even channels), then its rounded luminance.
        const Bgr half{uint8_t(c.colour[0] / 2), uint8_t(c.colour[1] / 2), uint8_t(c.colour[2] / 2)};
        BitmapPtr edges = makeBitmap(3, 3);
        setPixel(edges.get(), 2, 2, half);
        ASSERT_EQ(QRZL_SobelPrewittEdge(edges.get(), 3), QRZL_OK);
        EXPECT_EQ(pixel(edges.get(), 1, 1), grey(c.rounded)) << "edges " << int(c.rounded);
    }
}
