// Convolution engines and the spatial filters on bitmaps.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace quarzel_test;

namespace {

ImagePtr randomImage(int rows, int cols, unsigned seed) {
    ImagePtr image(QRZL_NewImage(rows, cols));
    std::mt19937 random(seed);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            image->red[r][c] = static_cast<uint8_t>(random());
            image->green[r][c] = static_cast<uint8_t>(random());
            image->blue[r][c] = static_cast<uint8_t>(random());
        }
    }
    return image;
}

BitmapPtr randomBitmap(int width, int height, unsigned seed) {
    BitmapPtr bitmap = makeBitmap(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setPixel(bitmap.get(), x, y, {uint8_t(random()), uint8_t(random()), uint8_t(random())});
        }
    }
    return bitmap;
}

// Leftmost non-black column of row 0.
int leftmostLit(QRZL_Bitmap* bitmap) {
    for (int x = 0; x < QRZL_BitmapWidth(bitmap); ++x) {
        if (pixel(bitmap, x, 0) != Bgr{0, 0, 0})
            return x;
    }
    return -1;
}

} // namespace

TEST(QuarzelConvolve2D, KernelCellsReadTheirOwnOffsetWithEdgesRepeated) {
    ImagePtr source = randomImage(6, 7, 1);
    struct Case {
        MatrixPtr kernel;
        int dr, dc; // destination[i][j] = source[clamp(i + dr)][clamp(j + dc)]
    };
    std::vector<Case> cases;
    cases.push_back({makeKernel(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), 0, 0});   // identity
    cases.push_back({makeKernel(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}), -1, -1}); // not mirrored
    cases.push_back({makeKernel(2, 2, {0, 1, 0, 0}), 0, 1});                  // even size: centre at index 0
    cases.push_back({makeKernel(2, 2, {0, 0, 1, 0}), 1, 0});
    cases.push_back({makeKernel(1, 3, {0, 0, -1}), 0, 1}); // negative response becomes positive
    for (const Case& c : cases) {
        ImagePtr destination(QRZL_NewImage(6, 7));
        ASSERT_EQ(QRZL_Convolve2D(destination.get(), source.get(), c.kernel.get(), 0.0f), QRZL_OK);
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 7; ++j) {
                const int r = std::clamp(i + c.dr, 0, 5), col = std::clamp(j + c.dc, 0, 6);
                ASSERT_EQ(destination->red[i][j], source->red[r][col])
                    << c.dr << "," << c.dc << " at " << i << "," << j;
                ASSERT_EQ(destination->green[i][j], source->green[r][col]);
                ASSERT_EQ(destination->blue[i][j], source->blue[r][col]);
            }
        }
    }
}

TEST(QuarzelConvolve2D, Sharpen3OnOneBrightPixelSaturatesItAndItsNeighbours) {
    ImagePtr source(QRZL_NewImage(5, 5));
    source->red[2][2] = source->green[2][2] = source->blue[2][2] = 255;
    MatrixPtr sharpen3 = makeKernel(3, 3, {-1, -1, -1, -1, 9, -1, -1, -1, -1});
    ImagePtr destination(QRZL_NewImage(5, 5));
    ASSERT_EQ(QRZL_Convolve2D(destination.get(), source.get(), sharpen3.get(), 1.0f), QRZL_OK);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const bool near = std::abs(i - 2) <= 1 && std::abs(j - 2) <= 1;
            EXPECT_EQ(destination->green[i][j], near ? 255 : 0) << i << "," << j;
        }
    }
}

TEST(QuarzelConvolve2D, SumsRoundToFloatAfterEveryAdditionAndScaleTakesTheMagnitude) {
    struct Case {
        std::initializer_list<float> kernel;
        float scale;
        uint8_t source, expected;
    };
    const Case cases[] = {
        // 167772160 + 5 is not a float: the sum rounds back and the -167772160 cancels it all.
        {{16777216.0f, 0.5f, -16777216.0f}, 1.0f, 10, 0},
        {{16777216.0f, 0.3f, -16777216.0f}, 1.0f, 10, 0},
        {{0.5f, 0.25f, 0.25f}, 1.0f, 9, 9},
        {{0, 1, 0}, -2.0f, 100, 200},               // |scale * sum|
        {{0, 1, 0}, 3.0f, 100, 255},                // clamped
        {{0, 1, 0}, 0.999f, 100, 99},               // truncated
        {{0.1f, 0.1f, 0.1f}, 10.0f / 3.0f, 30, 29}, // sum 9, the float scale lies just below 10/3
    };
    for (const Case& c : cases) {
        ImagePtr source(QRZL_NewImage(1, 3));
        for (int j = 0; j < 3; ++j)
            source->red[0][j] = source->green[0][j] = source->blue[0][j] = c.source;
        MatrixPtr kernel = makeKernel(1, 3, c.kernel);
        ImagePtr destination(QRZL_NewImage(1, 3));
        ASSERT_EQ(QRZL_Convolve2D(destination.get(), source.get(), kernel.get(), c.scale), QRZL_OK);
        EXPECT_EQ(destination->blue[0][1], c.expected) << "scale " << c.scale << " source " << int(c.source);
    }
}

TEST(QuarzelConvolve2D, SmallerDestinationFailsUntouchedAndInPlaceWorks) {
    ImagePtr source = randomImage(4, 4, 2);
    ImagePtr small(QRZL_NewImage(4, 3));
    small->red[0][0] = 77;
    MatrixPtr identity = makeKernel(1, 1, {1});
    EXPECT_EQ(QRZL_Convolve2D(small.get(), source.get(), identity.get(), 1.0f), QRZL_E_RANGE);
    EXPECT_EQ(small->red[0][0], 77);
    EXPECT_EQ(QRZL_Convolve2D(nullptr, source.get(), identity.get(), 1.0f), QRZL_E_INVALID);

    // A larger destination is written at the same places only.
    ImagePtr large(QRZL_NewImage(5, 6));
    large->red[4][5] = 9;
    ASSERT_EQ(QRZL_Convolve2D(large.get(), source.get(), identity.get(), 1.0f), QRZL_OK);
    EXPECT_EQ(large->red[3][3], source->red[3][3]);
    EXPECT_EQ(large->red[4][5], 9);

    // Source and destination the same record: a shift kernel must read unshifted values.
    ImagePtr copy = randomImage(4, 4, 2);
    MatrixPtr shift = makeKernel(1, 3, {0, 0, 1});
    ASSERT_EQ(QRZL_Convolve2D(copy.get(), copy.get(), shift.get(), 1.0f), QRZL_OK);
    EXPECT_EQ(copy->green[1][0], source->green[1][1]);
    EXPECT_EQ(copy->green[1][2], source->green[1][3]);
    EXPECT_EQ(copy->green[1][3], source->green[1][3]);
}

TEST(QuarzelConvolve1D, FiltersInPlaceSoLeftNeighboursAreAlreadyFiltered) {
    ImagePtr image(QRZL_NewImage(1, 5));
    const uint8_t row[5] = {0, 0, 90, 0, 0};
    for (int c = 0; c < 5; ++c)
        image->red[0][c] = image->green[0][c] = image->blue[0][c] = row[c];
    const double kernel[3] = {1, 2, 1};
    ASSERT_EQ(QRZL_Convolve1D(image.get(), kernel, 2, 3.0), QRZL_OK);
    // A separate-output filter would give 0 22 45 22 0.
    const uint8_t expected[5] = {0, 22, 50, 12, 3};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(image->red[0][c], expected[c]) << c;

    // A length asking for more weights than the array holds is an index fault.
    EXPECT_EQ(QRZL_Convolve1D(image.get(), kernel, 2, 5.0), QRZL_E_RANGE);
    EXPECT_EQ(image->red[0][1], 22);
    EXPECT_EQ(QRZL_Convolve1D(image.get(), nullptr, 2, 3.0), QRZL_E_INVALID);
}

TEST(QuarzelGaussian, SizeRulesDecideTheKernelLength) {
    struct Case {
        float spread;
        double size;
        int half; // kernel of 2 * half + 1 weights
    };
    const Case cases[] = {
        {1.0f, 4, 2},                                             // even size gets one more weight: 5
        {0.2f, 4, 2},   {1.0f, 3, 1}, {0.2f, 6, 3}, {0.5f, 0, 1}, // truncate(3 / 1 + 0.5) = 3
        {0.25f, 0, 3},                                            // truncate(6 + 0.5) = 6, even: 7
        {0.2f, 5.7, 2},                                           // fractional sizes truncate
    };
    for (const Case& c : cases) {
        // One row: the vertical pass leaves it as it is, and the leftmost lit column of an
        // impulse is exactly `half` to its left (pixels further left never see it).
        BitmapPtr bitmap = makeBitmap(41, 1);
        setPixel(bitmap.get(), 20, 0, grey(255));
        ASSERT_EQ(QRZL_Gaussian(bitmap.get(), c.spread, c.size), QRZL_OK);
        EXPECT_EQ(leftmostLit(bitmap.get()), 20 - c.half) << "spread " << c.spread << " size " << c.size;
    }
}

TEST(QuarzelSpatialFilters, ArgumentsOutsideTheirRangeChangeNothing) {
    BitmapPtr photo = fromMat(loadPhoto("astronaut.png"));
    BitmapPtr original = fromMat(toMat(photo.get()));
    EXPECT_EQ(QRZL_Gaussian(photo.get(), 1.0f, 101), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_Gaussian(photo.get(), 1.0f, -1), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_Gaussian(photo.get(), 0.0f, 3), QRZL_NOT_APPLIED); // no spread: nothing to do
    EXPECT_EQ(QRZL_HighPass(photo.get(), 4), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_HighPass(photo.get(), -1), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_WeightedSharpener(photo.get(), 2.5f), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_WeightedSharpener(photo.get(), -0.1f), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_LowPassVarFilter(photo.get(), 0), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_MedianMask(photo.get(), 0), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_MedianFilter(photo.get(), -3), QRZL_NOT_APPLIED);
    EXPECT_EQ(QRZL_AverageMask(photo.get(), 0, 3), QRZL_NOT_APPLIED);
    EXPECT_TRUE(samePixels(photo.get(), original.get()));
    EXPECT_EQ(QRZL_HighPass(nullptr, 1), QRZL_E_INVALID);
    // A box mask of 5000 x 5000 weights is refused before anything is allocated or touched.
    EXPECT_EQ(QRZL_LowPassVarFilter(photo.get(), 5000), QRZL_E_NO_MEMORY);
    EXPECT_TRUE(samePixels(photo.get(), original.get()));

    // Identity-like settings.
    EXPECT_EQ(QRZL_WeightedSharpener(photo.get(), 0.0f), QRZL_OK);
    EXPECT_EQ(QRZL_AverageMask(photo.get(), 1, 1), QRZL_OK);
    EXPECT_EQ(QRZL_LowPassVarFilter(photo.get(), 1), QRZL_OK);
    EXPECT_TRUE(samePixels(photo.get(), original.get()));

    EXPECT_EQ(QRZL_HighPass(photo.get(), 0), QRZL_OK); // all-zero kernel
    EXPECT_TRUE(samePixels(photo.get(), makeBitmap(512, 512).get()));
}

TEST(QuarzelSpatialFilters, WeightedSharpenerBrightensByWeightedEdgeStrength) {
    struct Case {
        float weight;
        uint8_t centre, neighbour, corner;
    };
    // Centre 160 on 100: laplace8 / 3 gives 160 at the centre and 20 next to it (the
    // negative picture gives the same), so e = truncate(w * 160) and truncate(w * 20).
    const Case cases[] = {{1.0f, 255, 120, 100 + 20}, {0.5f, 240, 110, 110}, {0.0f, 160, 100, 100}};
    for (const Case& c : cases) {
        BitmapPtr bitmap = makeBitmap(3, 3, grey(100));
        setPixel(bitmap.get(), 1, 1, grey(160));
        ASSERT_EQ(QRZL_WeightedSharpener(bitmap.get(), c.weight), QRZL_OK);
        EXPECT_EQ(pixel(bitmap.get(), 1, 1), grey(c.centre)) << c.weight;
        EXPECT_EQ(pixel(bitmap.get(), 1, 0), grey(c.neighbour)) << c.weight;
        EXPECT_EQ(pixel(bitmap.get(), 0, 0), grey(c.corner)) << c.weight;
    }
}

TEST(QuarzelMedianFilter, MajoritySideMean) {
    struct Case {
        std::vector<uint8_t> window; // 3 x 3, row by row
        uint8_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 10, 10, 10, 90, 90}, 4},        // mean 23: two above, seven below: 30 / 7
        {{100, 100, 100, 100, 100, 0, 0, 0, 0}, 100}, // five above the mean 55 outnumber four
        {{7, 7, 7, 7, 7, 7, 7, 7, 7}, 7},             // none above the mean: mean of all
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = makeBitmap(3, 3);
        for (int i = 0; i < 9; ++i)
            setPixel(bitmap.get(), i % 3, i / 3, grey(c.window[static_cast<size_t>(i)]));
        ASSERT_EQ(QRZL_MedianFilter(bitmap.get(), 3), QRZL_OK);
        EXPECT_EQ(pixel(bitmap.get(), 1, 1), grey(c.expected));
        EXPECT_EQ(pixel(bitmap.get(), 0, 1), grey(0)); // border
    }
}

TEST(QuarzelMedianFilter, MatchesTheDefinitionOnRandomPicturesForSeveralSizes) {
    for (int size : {3, 4, 5, 7, 9, 13}) { // 13: sums beyond 16 bits
        BitmapPtr bitmap = randomBitmap(23, 17, static_cast<unsigned>(size));
        const cv::Mat source = toMat(bitmap.get());
        ASSERT_EQ(QRZL_MedianFilter(bitmap.get(), size), QRZL_OK);
        const int h = (size - 1) / 2, b = 2 * h + 1;
        for (int r = 0; r < 17; ++r) {
            for (int c = 0; c < 23; ++c) {
                for (int k = 0; k < 3; ++k) {
                    int expected = 0;
                    if (r >= h && c >= h && r < 17 - h && c < 23 - h) {
                        int sum = 0;
                        for (int dr = -h; dr <= h; ++dr)
                            for (int dc = -h; dc <= h; ++dc)
                                sum += source.at<cv::Vec3b>(r + dr, c + dc)[k];
                        const int m = sum / (b * b);
                        int ka = 0, sa = 0;
                        for (int dr = -h; dr <= h; ++dr) {
                            for (int dc = -h; dc <= h; ++dc) {
                                const int v = source.at<cv::Vec3b>(r + dr, c + dc)[k];
                                if (v > m)
                                    ++ka, sa += v;
                            }
                        }
                        const int kb = b * b - ka, sb = sum - sa;
                        expected = ka > kb ? sa / ka : sb / kb;
                    }
                    ASSERT_EQ(pixel(bitmap.get(), c, r)[static_cast<size_t>(k)], expected)
                        << "size " << size << " at " << c << "," << r << " channel " << k;
                }
            }
        }
    }
    // A uniform picture stays as it is inside and gets a black one-pixel border.
    BitmapPtr uniform = makeBitmap(6, 5, {40, 50, 60});
    ASSERT_EQ(QRZL_MedianFilter(uniform.get(), 3), QRZL_OK);
    EXPECT_EQ(pixel(uniform.get(), 2, 2), (Bgr{40, 50, 60}));
    EXPECT_EQ(pixel(uniform.get(), 5, 2), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixel(uniform.get(), 2, 0), (Bgr{0, 0, 0}));
    // Too narrow for any window: every pixel is closer than h to an edge.
    BitmapPtr narrow = makeBitmap(2, 5, {40, 50, 60});
    ASSERT_EQ(QRZL_MedianFilter(narrow.get(), 3), QRZL_OK);
    EXPECT_TRUE(samePixels(narrow.get(), makeBitmap(2, 5).get()));
}

TEST(QuarzelMedianMask, CopiesTheWholePixelOfMedianBrightness) {
    // Window of nine differently coloured pixels; brightness sums 3..27 step 3, the
    // median (position 4 of 9) is the pixel with sum 15 wherever it sits.
    BitmapPtr bitmap = makeBitmap(3, 3);
    const Bgr colours[9] = {{9, 0, 0},  {0, 21, 0}, {0, 0, 3}, {5, 5, 5}, {0, 24, 0},
                            {0, 0, 27}, {0, 12, 0}, {2, 2, 2}, {6, 6, 6}};
    for (int i = 0; i < 9; ++i)
        setPixel(bitmap.get(), i % 3, i / 3, colours[i]);
    ASSERT_EQ(QRZL_MedianMask(bitmap.get(), 3), QRZL_OK);
    EXPECT_EQ(pixel(bitmap.get(), 1, 1), (Bgr{5, 5, 5}));
    EXPECT_EQ(pixel(bitmap.get(), 0, 0), (Bgr{0, 0, 0}));
}

TEST(QuarzelMedianMask, AgreesWithSortingTheWindowForAllSizes) {
    // 3 x 3 shares sorted columns between windows, 5 x 5 runs a selection network, the
    // other sizes a general selection; all must pick what a full sort puts in the middle,
    // with equal brightness ordered by green then red (5 x 5: by the position code
    // (row mod 5) * 5 + column mod 5).
    for (const int levels : {256, 4})
        for (int size : {2, 3, 5, 6, 7}) {
            BitmapPtr bitmap = randomBitmap(19, 14, 100u + static_cast<unsigned>(size));
            // With few distinct levels equal brightness sums are common.
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 19; ++x) {
                    Bgr p = pixel(bitmap.get(), x, y);
                    for (uint8_t& v : p)
                        v = static_cast<uint8_t>(v % levels * (256 / levels));
                    setPixel(bitmap.get(), x, y, p);
                }
            }
            const cv::Mat source = toMat(bitmap.get());
            ASSERT_EQ(QRZL_MedianMask(bitmap.get(), size), QRZL_OK);
            const int h = (size - 1) / 2, n = 2 * h + 1;
            for (int r = h; r < 14 - h; ++r) {
                for (int c = h; c < 19 - h; ++c) {
                    std::vector<std::pair<std::pair<int, int>, cv::Vec3b>> window;
                    for (int y = r - h; y <= r + h; ++y) {
                        for (int x = c - h; x <= c + h; ++x) {
                            const cv::Vec3b p = source.at<cv::Vec3b>(y, x);
                            const int tie = n == 5 ? (y % n) * n + x % n : p[1] * 256 + p[2];
                            window.push_back({{p[0] + p[1] + p[2], tie}, p});
                        }
                    }
                    std::sort(window.begin(), window.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                    const cv::Vec3b expected = window[window.size() / 2].second;
                    ASSERT_EQ(pixel(bitmap.get(), c, r), (Bgr{expected[0], expected[1], expected[2]}))
                        << "size " << size << " levels " << levels << " at " << c << "," << r;
                }
            }
            if (h > 0) {
                EXPECT_EQ(pixel(bitmap.get(), 0, 0), (Bgr{0, 0, 0})); // border
            }
        }
}
