// Edge detectors: gradient operators, the Canny pipeline and the template detector.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace quarzel_test;

namespace {

// Columns left of `stepColumn` get `left`, the others `right`.
BitmapPtr verticalStep(int width, int height, int stepColumn, Bgr left, Bgr right) {
    BitmapPtr bitmap = makeBitmap(width, height, left);
    for (int y = 0; y < height; ++y) {
        for (int x = stepColumn; x < width; ++x)
            setPixel(bitmap.get(), x, y, right);
    }
    return bitmap;
}

// Pixels of the bitmap that are white, as (x, y); every other pixel must be black.
std::vector<std::pair<int, int>> whitePixels(QRZL_Bitmap* bitmap) {
    std::vector<std::pair<int, int>> white;
    for (int y = 0; y < QRZL_BitmapHeight(bitmap); ++y) {
        for (int x = 0; x < QRZL_BitmapWidth(bitmap); ++x) {
            const Bgr p = pixel(bitmap, x, y);
            if (p == grey(255)) {
                white.push_back({x, y});
            } else {
                EXPECT_EQ(p, grey(0)) << x << "," << y;
            }
        }
    }
    return white;
}

} // namespace

TEST(QuarzelEdges, UniformPicturesHaveNoEdges) {
    using Detector = int32_t (*)(QRZL_Bitmap*);
    const Detector detectors[] = {
        [](QRZL_Bitmap* b) { return QRZL_SobelPrewittEdge(b, 1); },
        [](QRZL_Bitmap* b) { return QRZL_SobelPrewittEdge(b, 2); },
        [](QRZL_Bitmap* b) { return QRZL_SobelPrewittEdge(b, 3); },
        [](QRZL_Bitmap* b) { return QRZL_EdgeDetect(b); },
        [](QRZL_Bitmap* b) { return QRZL_CannyEdgeDetect(b, 10, 20, 0, 1.0f); },
        [](QRZL_Bitmap* b) { return QRZL_CannyEdgeDetect2(b, 10, 20, 5, 1.5f); },
        [](QRZL_Bitmap* b) { return QRZL_CFE_EdgeDet(b, 50, 0, 60); },
    };
    for (const Detector detect : detectors) {
        BitmapPtr bitmap = makeBitmap(9, 7, {30, 140, 220});
        ASSERT_EQ(detect(bitmap.get()), QRZL_OK);
        EXPECT_TRUE(samePixels(bitmap.get(), makeBitmap(9, 7).get()));
    }
}

TEST(QuarzelEdges, SobelAndPrewittOnAVerticalStep) {
    struct Case {
        int kind;
        Bgr left, right;
        Bgr besideStep;
    };
    const Case cases[] = {
        {1, grey(0), grey(100), grey(255)}, // Sobel 4 * 100 clipped
        {2, grey(0), grey(100), grey(255)}, // Prewitt 3 * 100 clipped
        {1, grey(0), grey(50), grey(200)},       {2, grey(0), grey(50), grey(150)},
        {7, grey(0), grey(50), grey(150)},       // any kind but 1 is Prewitt
        {2, {0, 0, 0}, {0, 0, 50}, {0, 0, 150}}, // per channel: red only
        {3, {0, 0, 0}, {0, 0, 50}, grey(45)},    // then grey: round(0.299 * 150) = round(44.85)
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = verticalStep(10, 6, 5, c.left, c.right);
        ASSERT_EQ(QRZL_SobelPrewittEdge(bitmap.get(), c.kind), QRZL_OK);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool interior = y > 0 && y < 5 && x > 0 && x < 9;
                const Bgr expected = interior && (x == 4 || x == 5) ? c.besideStep : grey(0);
                ASSERT_EQ(pixel(bitmap.get(), x, y), expected)
                    << "kind " << c.kind << " at " << x << "," << y;
            }
        }
    }
}

TEST(QuarzelEdges, EdgeDetectUsesTheBrightestChannelAndRepeatsEdges) {
    // A red 200 step: grey = max channel = 200; Sobel X = 800 -> 255, Y = 0: (255 + 0) / 2.
    BitmapPtr bitmap = verticalStep(8, 4, 4, grey(0), {10, 10, 200});
    ASSERT_EQ(QRZL_EdgeDetect(bitmap.get()), QRZL_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Edge pixels are repeated, so the top and bottom rows respond as well.
            EXPECT_EQ(pixel(bitmap.get(), x, y), grey(x == 3 || x == 4 ? 127 : 0)) << x << "," << y;
        }
    }
}

TEST(QuarzelCanny, FindsAStepAcrossItsGradientInBothOrientations) {
    // Columns 0 | 100 | 200 with the ramp at column 10: smoothing (3 weights for sigma 1)
    // gives 25 100 175, so the gradient peaks at column 10 alone (150 against 100).
    BitmapPtr vertical = verticalStep(21, 9, 11, grey(0), grey(200));
    for (int y = 0; y < 9; ++y)
        setPixel(vertical.get(), 10, y, grey(100));
    ASSERT_EQ(QRZL_CannyEdgeDetect(vertical.get(), 0, 100, 0, 1.0f), QRZL_OK);
    std::vector<std::pair<int, int>> expected;
    for (int y = 1; y < 8; ++y)
        expected.push_back({10, y});
    EXPECT_EQ(whitePixels(vertical.get()), expected);

    // The same step turned on its side: a horizontal edge along row 10.
    BitmapPtr horizontal = makeBitmap(9, 21);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 9; ++x)
            setPixel(horizontal.get(), x, y, grey(y < 10 ? 0 : y == 10 ? 100 : 200));
    }
    ASSERT_EQ(QRZL_CannyEdgeDetect2(horizontal.get(), 0, 100, 3, 1.0f), QRZL_OK);
    expected.clear();
    for (int x = 1; x < 8; ++x)
        expected.push_back({x, 10});
    EXPECT_EQ(whitePixels(horizontal.get()), expected);
}

TEST(QuarzelCanny, ThresholdAndKernelLengthRules) {
    const cv::Mat photo = loadPhoto("coins.png");
    // The magnitude never exceeds 255: a high threshold of 255 leaves nothing.
    BitmapPtr none = fromMat(photo);
    ASSERT_EQ(QRZL_CannyEdgeDetect(none.get(), 0, 255, 0, 1.0f), QRZL_OK);
    EXPECT_TRUE(whitePixels(none.get()).empty());

    // Length 0 with sigma 1 is round(1.5) = 2, made odd: the same as an explicit 3.
    BitmapPtr derived = fromMat(photo);
    BitmapPtr explicitLength = fromMat(photo);
    BitmapPtr longer = fromMat(photo);
    ASSERT_EQ(QRZL_CannyEdgeDetect(derived.get(), 0, 60, 0, 1.0f), QRZL_OK);
    ASSERT_EQ(QRZL_CannyEdgeDetect(explicitLength.get(), 0, 60, 3, 1.0f), QRZL_OK);
    ASSERT_EQ(QRZL_CannyEdgeDetect(longer.get(), 0, 60, 5, 1.0f), QRZL_OK);
    EXPECT_TRUE(samePixels(derived.get(), explicitLength.get()));
    EXPECT_FALSE(samePixels(derived.get(), longer.get()));
    EXPECT_GT(whitePixels(derived.get()).size(), 1000u); // the coins have plenty of edges

    // A smoothing length at least the picture's width leaves no column to smooth: a huge
    // length gives the same picture as any other such length, without a huge kernel.
    const cv::Mat small = photo(cv::Rect(100, 100, 40, 30)).clone();
    BitmapPtr wideKernel = fromMat(small);
    BitmapPtr hugeKernel = fromMat(small);
    ASSERT_EQ(QRZL_CannyEdgeDetect(wideKernel.get(), 0, 60, 41, 1.0f), QRZL_OK);
    ASSERT_EQ(QRZL_CannyEdgeDetect(hugeKernel.get(), 0, 60, 2000000001, 1.0f), QRZL_OK);
    EXPECT_TRUE(samePixels(wideKernel.get(), hugeKernel.get()));

    // No length and no sigma: no kernel can be made; the bitmap stays as it was.
    BitmapPtr untouched = fromMat(photo);
    EXPECT_EQ(QRZL_CannyEdgeDetect(untouched.get(), 0, 60, 0, 0.0f), QRZL_E_RANGE);
    EXPECT_TRUE(samePixels(untouched.get(), fromMat(photo).get()));
}

TEST(QuarzelCanny, HysteresisMarksInteriorPixelsAboveTheHighThreshold) {
    const int width = 4, height = 3;
    std::vector<std::vector<float>> columns(width, std::vector<float>(height, 0.0f));
    columns[1][1] = 50.5f;  // above 50
    columns[2][1] = 50.0f;  // not above
    columns[0][1] = 200.0f; // border column: never marked
    std::vector<float*> magnitude;
    for (auto& column : columns)
        magnitude.push_back(column.data());
    BitmapPtr bitmap = makeBitmap(width, height, grey(90));
    ASSERT_EQ(QRZL_HysteresisThresh(bitmap.get(), nullptr, magnitude.data(), 10, 50), QRZL_OK);
    EXPECT_EQ(whitePixels(bitmap.get()), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(QRZL_HysteresisThresh(bitmap.get(), nullptr, nullptr, 10, 50), QRZL_E_INVALID);
}

TEST(QuarzelTemplateEdges, StepBrightSideAndDirectionFilter) {
    // a = step height, b = 0, c above the step: the first bright column is class 2 and its
    // right neighbour has a smaller horizontal response, so it alone turns white.
    std::vector<std::pair<int, int>> brightSide;
    for (int y = 1; y < 5; ++y)
        brightSide.push_back({5, y});
    struct Case {
        float dx, dy;
        bool edgeKept;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {-1, 0, false}, {0.5f, 0.5f, true}, {0, 1, true}};
    for (const Case& c : cases) {
        BitmapPtr bitmap = verticalStep(10, 6, 5, grey(0), grey(100));
        ASSERT_EQ(QRZL_CFE_EdgeDetWithFilter(bitmap.get(), 100, 0, 150, c.dx, c.dy), QRZL_OK);
        const std::vector<std::pair<int, int>> expected =
            c.edgeKept ? brightSide : std::vector<std::pair<int, int>>();
        EXPECT_EQ(whitePixels(bitmap.get()), expected) << c.dx << "," << c.dy;
    }
    BitmapPtr unfiltered = verticalStep(10, 6, 5, grey(0), grey(100));
    ASSERT_EQ(QRZL_CFE_EdgeDet(unfiltered.get(), 100, 0, 150), QRZL_OK);
    EXPECT_EQ(whitePixels(unfiltered.get()), brightSide);
}

TEST(QuarzelTemplateEdges, DegenerateParametersAreRefused) {
    BitmapPtr bitmap = verticalStep(10, 6, 5, grey(0), grey(100));
    BitmapPtr original = fromMat(toMat(bitmap.get()));
    EXPECT_EQ(QRZL_CFE_EdgeDet(bitmap.get(), 100, 0, 0), QRZL_NOT_APPLIED); // c = 0: no score
    EXPECT_EQ(QRZL_CFE_EdgeDet(bitmap.get(), INT_MAX, 0, 150), QRZL_E_OVERFLOW);
    EXPECT_EQ(QRZL_CFE_EdgeDet(bitmap.get(), 100, 0, 65536), QRZL_E_OVERFLOW); // c * c
    EXPECT_TRUE(samePixels(bitmap.get(), original.get()));
}

TEST(QuarzelEdges, BitmapsWiderThanTheLimitAreRefused) {
    BitmapPtr wide = makeBitmap(QRZL_MAX_BITMAP_WIDTH + 1, 3, grey(9));
    EXPECT_EQ(QRZL_SobelPrewittEdge(wide.get(), 1), QRZL_E_RANGE);
    EXPECT_EQ(QRZL_MedianFilter(wide.get(), 3), QRZL_E_RANGE);
    EXPECT_EQ(pixel(wide.get(), 100, 1), grey(9));
    BitmapPtr widest = makeBitmap(QRZL_MAX_BITMAP_WIDTH, 3, grey(9));
    EXPECT_EQ(QRZL_SobelPrewittEdge(widest.get(), 1), QRZL_OK);
}
