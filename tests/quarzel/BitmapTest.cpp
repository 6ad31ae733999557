// The library's bitmap: owned and view storage, resizing, palette and pixel format,
// and the canvas line drawing.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace quarzel_test;

namespace {

using Points = std::set<std::pair<int, int>>;

// Pixels that are not black.
Points drawnPixels(QRZL_Bitmap* bitmap) {
    // Collects the coordinates in a std::set, so comparisons ignore the order in which pixels were
    // drawn and a pixel hit twice counts once.
    Points points;
    for (int y = 0; y < QRZL_BitmapHeight(bitmap); ++y) {
        for (int x = 0; x < QRZL_BitmapWidth(bitmap); ++x) {
            if (pixel(bitmap, x, y) != Bgr{0, 0, 0})
                points.insert({x, y});
        }
    }
    return points;
}

// Draws one line with a white pen on a new black bitmap and returns every lit pixel, so the result
// is exactly what that single LineTo drew.
Points drawLine(int width, int height, int x0, int y0, int x1, int y1) {
    BitmapPtr bitmap = makeBitmap(width, height);
    QRZL_BitmapSetPenColor(bitmap.get(), 0xFFFFFF);
    QRZL_BitmapMoveTo(bitmap.get(), x0, y0);
    EXPECT_EQ(QRZL_BitmapLineTo(bitmap.get(), x1, y1), QRZL_OK);
    return drawnPixels(bitmap.get());
}

} // namespace

TEST(QuarzelBitmap, CreatedBitmapsAreBlack24BitWithWordAlignedRows) {
    BitmapPtr bitmap(QRZL_BitmapCreate(5, 3));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(QRZL_BitmapWidth(bitmap.get()), 5);
    EXPECT_EQ(QRZL_BitmapHeight(bitmap.get()), 3);
    EXPECT_EQ(QRZL_BitmapBitsPerPixel(bitmap.get()), 24);
    // Five 3-byte pixels need 15 bytes, rounded up to the next multiple of 4: 16.
    EXPECT_EQ(QRZL_BitmapStride(bitmap.get()), 16);
    EXPECT_TRUE(drawnPixels(bitmap.get()).empty());
    // Both a row equal to the height and a negative row are out of range and give null.
    EXPECT_EQ(QRZL_BitmapScanLine(bitmap.get(), 3), nullptr);
    EXPECT_EQ(QRZL_BitmapScanLine(bitmap.get(), -1), nullptr);

    // A failed create returns null and records the reason, read back through QRZL_LastError.
    EXPECT_EQ(QRZL_BitmapCreate(-1, 3), nullptr);
    EXPECT_EQ(QRZL_LastError(), QRZL_E_RANGE);
}

TEST(QuarzelBitmap, ResizingKeepsTheTopLeftAndBlackensNewPixels) {
    BitmapPtr bitmap = makeBitmap(3, 2, {1, 2, 3});
    ASSERT_EQ(QRZL_BitmapSetSize(bitmap.get(), 4, 3), QRZL_OK);
    // The old bottom-right pixel (2,1) keeps its colour, while the new column 3 and the new row 2
    // are black.
    EXPECT_EQ(pixel(bitmap.get(), 2, 1), (Bgr{1, 2, 3}));
    EXPECT_EQ(pixel(bitmap.get(), 3, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixel(bitmap.get(), 0, 2), (Bgr{0, 0, 0}));
    // Shrinking keeps only the top-left pixel's colour.
    ASSERT_EQ(QRZL_BitmapSetSize(bitmap.get(), 1, 1), QRZL_OK);
    EXPECT_EQ(pixel(bitmap.get(), 0, 0), (Bgr{1, 2, 3}));
    EXPECT_EQ(QRZL_BitmapSetSize(bitmap.get(), -2, 1), QRZL_E_RANGE);
}

TEST(QuarzelBitmap, ViewWritesThroughToCallerMemoryAndCannotBeResized) {
    // A padded stride, as a QImage row may have.
    const int width = 3, height = 2, stride = 12;
    std::vector<uint8_t> memory(stride * height, 0xEE);
    BitmapPtr view(QRZL_BitmapWrap(memory.data(), width, height, stride));
    ASSERT_TRUE(view);
    EXPECT_EQ(QRZL_BitmapStride(view.get()), stride);
    setPixel(view.get(), 2, 1, {10, 20, 30});
    // Pixel (2,1) starts at stride + 2 * 3; its bytes are blue, green, red, so 10 sits at byte 18
    // and 30 at byte 20.
    EXPECT_EQ(memory[stride + 6], 10);
    EXPECT_EQ(memory[stride + 8], 30);
    EXPECT_EQ(memory[stride + 9], 0xEE); // padding untouched

    // Setting a view's current size succeeds; any other size is refused with QRZL_E_FIXED_SIZE and
    // the width stays as it was.
    EXPECT_EQ(QRZL_BitmapSetSize(view.get(), width, height), QRZL_OK);
    EXPECT_EQ(QRZL_BitmapSetSize(view.get(), width + 1, height), QRZL_E_FIXED_SIZE);
    EXPECT_EQ(QRZL_BitmapWidth(view.get()), width);

    // Five pixels need 15 bytes, more than the 12-byte stride.
    EXPECT_EQ(QRZL_BitmapWrap(memory.data(), 5, 2, 12), nullptr); // stride shorter than a row
    EXPECT_EQ(QRZL_BitmapWrap(nullptr, 2, 2, 6), nullptr);
    view.reset();
    EXPECT_EQ(memory[stride + 6], 10); // freeing a view leaves the memory alone
}

TEST(QuarzelBitmap, IndexedBitmapConvertsThroughItsPalette) {
    BitmapPtr bitmap(QRZL_BitmapCreateIndexed(2, 1));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(QRZL_BitmapBitsPerPixel(bitmap.get()), 8);
    uint32_t palette[256];
    EXPECT_EQ(QRZL_BitmapGetPalette(bitmap.get(), palette, 256), 256);
    // Entry 200 is 0xC8 in each of the three colour bytes.
    EXPECT_EQ(palette[200], 0xC8C8C8u); // grey ramp by default

    const uint32_t colours[2] = {0x000000FF, 0x00FF0000}; // red, blue (red in the low byte)
    ASSERT_EQ(QRZL_BitmapSetPalette(bitmap.get(), colours, 2), QRZL_OK);
    // Writes palette index 1 directly into the second byte of row 0; the first pixel keeps index
    // 0.
    QRZL_BitmapScanLine(bitmap.get(), 0)[1] = 1;
    ASSERT_EQ(QRZL_BitmapSetPixelFormat24(bitmap.get()), QRZL_OK);
    EXPECT_EQ(QRZL_BitmapBitsPerPixel(bitmap.get()), 24);
    EXPECT_EQ(pixel(bitmap.get(), 0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(pixel(bitmap.get(), 1, 0), (Bgr{255, 0, 0}));
    // With a null buffer the call still reports the number of entries, now the 2 that were set; a
    // count of 257 is more than the 256 a palette holds.
    EXPECT_EQ(QRZL_BitmapGetPalette(bitmap.get(), nullptr, 0), 2);
    EXPECT_EQ(QRZL_BitmapSetPalette(bitmap.get(), colours, 257), QRZL_E_RANGE);
}

// Each case lists every pixel drawn: the start point is included and the end point is not. For
// example, (0,0) to (4,2) lights four pixels, stepping down one row at x = 2.
TEST(QuarzelCanvas, LinesExcludeTheirEndPoint) {
    struct Case {
        int x0, y0, x1, y1;
        Points expected;
    };
    const Case cases[] = {
        {1, 1, 5, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {2, 4, 2, 0, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
        {3, 3, 3, 3, {}}, // zero length draws nothing
        {5, 0, 0, 5, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawLine(8, 8, c.x0, c.y0, c.x1, c.y1), c.expected)
            << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
    }
}

// The seed is fixed, so the same 200 lines are drawn on every run.
TEST(QuarzelCanvas, RandomLinesAreConnectedAndStayWithinHalfAPixel) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 39);
    for (int n = 0; n < 200; ++n) {
        const int x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random),
                  y1 = coordinate(random);
        const Points points = drawLine(40, 40, x0, y0, x1, y1);
        // Draws one pixel per step along the longer axis, with the end point left out, so the
        // count equals the larger of the two coordinate differences.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        ASSERT_EQ(static_cast<int>(points.size()), steps) << x0 << "," << y0 << "-" << x1 << "," << y1;
        if (steps == 0)
            continue;
        EXPECT_TRUE(points.count({x0, y0}));
        EXPECT_FALSE(points.count({x1, y1}));
        for (const auto& [x, y] : points) {
            // Distance along the minor axis from the ideal line.
            const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
            // Measures how far the pixel lies along the longer axis and compares its other
            // coordinate with the ideal line at that point.
            const double along = xMajor ? double(x - x0) / (x1 - x0) : double(y - y0) / (y1 - y0);
            const double ideal = xMajor ? y0 + along * (y1 - y0) : x0 + along * (x1 - x0);
            EXPECT_LE(std::fabs((xMajor ? y : x) - ideal), 0.5 + 1e-9);
        }
    }
}

TEST(QuarzelCanvas, LinesFarOutsideAreClippedWithoutHanging) {
    // The horizontal line must light all 10 pixels of row 5. From INT_MIN to INT_MAX the
    // differences do not fit in an int, yet only the 10 diagonal pixels inside the bitmap are
    // drawn. The last line stays at x from -50 to -20, entirely left of the bitmap.
    EXPECT_EQ(drawLine(10, 10, -1000000, 5, 1000000, 5).size(), 10u);
    EXPECT_EQ(drawLine(10, 10, INT_MIN, INT_MIN, INT_MAX, INT_MAX).size(),
              10u); // the diagonal through the bitmap
    EXPECT_TRUE(drawLine(10, 10, -50, -50, -20, 100).empty());
}

TEST(QuarzelCanvas, PenColourStyleAndWidth) {
    BitmapPtr bitmap = makeBitmap(40, 9);
    // The low byte of the colour is red, so the pixel reads back as blue 0x33, green 0x66, red
    // 0x99.
    QRZL_BitmapSetPenColor(bitmap.get(), 0x00336699); // red 0x99, green 0x66, blue 0x33
    QRZL_BitmapSetPenStyle(bitmap.get(), QRZL_PEN_DASH);
    QRZL_BitmapMoveTo(bitmap.get(), 0, 1);
    QRZL_BitmapLineTo(bitmap.get(), 40, 1);
    EXPECT_EQ(pixel(bitmap.get(), 0, 1), (Bgr{0x33, 0x66, 0x99}));
    EXPECT_EQ(pixel(bitmap.get(), 17, 1), (Bgr{0x33, 0x66, 0x99}));
    // The dash pattern is 18 pixels on and 6 off: 0 to 17 drawn, 18 to 23 blank, drawing again
    // from 24.
    EXPECT_EQ(pixel(bitmap.get(), 18, 1), (Bgr{0, 0, 0})); // dash of 18, gap of 6
    EXPECT_EQ(pixel(bitmap.get(), 23, 1), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixel(bitmap.get(), 24, 1), (Bgr{0x33, 0x66, 0x99}));

    // A wide pen draws solid whatever its style, three pixels thick.
    QRZL_BitmapSetPenWidth(bitmap.get(), 3);
    QRZL_BitmapMoveTo(bitmap.get(), 2, 5);
    QRZL_BitmapLineTo(bitmap.get(), 38, 5);
    for (int x = 2; x < 38; ++x) {
        for (int y = 4; y <= 6; ++y)
            ASSERT_EQ(pixel(bitmap.get(), x, y), (Bgr{0x33, 0x66, 0x99})) << x << "," << y;
    }
    EXPECT_EQ(pixel(bitmap.get(), 20, 3), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixel(bitmap.get(), 20, 7), (Bgr{0, 0, 0}));

    // The clear pen draws nothing but still moves; the next line starts where it ended.
    BitmapPtr plain = makeBitmap(10, 10);
    QRZL_BitmapSetPenColor(plain.get(), 0xFFFFFF);
    QRZL_BitmapSetPenStyle(plain.get(), QRZL_PEN_CLEAR);
    QRZL_BitmapLineTo(plain.get(), 5, 0);
    EXPECT_TRUE(drawnPixels(plain.get()).empty());
    QRZL_BitmapSetPenStyle(plain.get(), QRZL_PEN_SOLID);
    QRZL_BitmapLineTo(plain.get(), 5, 3);
    // The solid line starts at (5,0), where the clear-pen line ended.
    EXPECT_EQ(drawnPixels(plain.get()), (Points{{5, 0}, {5, 1}, {5, 2}}));
    // Style 9 is outside the pen styles and is refused.
    EXPECT_EQ(QRZL_BitmapSetPenStyle(plain.get(), 9), QRZL_E_RANGE);
}
