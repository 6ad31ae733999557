// Records, record <-> bitmap copies, one-pixel colour conversions and fault reporting.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>

using namespace quarzel_test;

namespace {

// Tells whether the constructor returned a record; the free runs first, which is allowed on null
// since every free accepts null.
template <typename Record> bool freeIfMade(Record* record, void (*free)(Record*)) {
    free(record);
    return record != nullptr;
}

} // namespace

TEST(QuarzelRecords, NegativeSizesGiveNullAndZeroSizesGiveEmptyPlanes) {
    EXPECT_EQ(QRZL_NewImage(-1, 5), nullptr);
    EXPECT_EQ(QRZL_NewImage(5, -1), nullptr);
    EXPECT_EQ(QRZL_NewMatrix(-1, 2), nullptr);
    EXPECT_EQ(QRZL_NewComplex(2, -3), nullptr);
    EXPECT_EQ(QRZL_NewHSVImage(-4, 4), nullptr); // checked here too: a negative size cannot be allocated

    // A zero side is allowed: dims[0] holds the rows and dims[1] the columns even when a plane is
    // empty.
    imagerec* empty = QRZL_NewImage(0, 5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->dims[0], 0);
    EXPECT_EQ(empty->dims[1], 5);
    QRZL_FreeImage(empty);

    // Freeing null is a no-op for every kind of record.
    QRZL_FreeImage(nullptr);
    QRZL_FreeHSVImage(nullptr);
    QRZL_FreeMatrix(nullptr);
    QRZL_FreeComplex(nullptr);
}

TEST(QuarzelRecords, ConstructorsRefuseImpossibleSizesAtOnceAndAlwaysReportTheirStatus) {
    // Each constructor makes a record, frees it and tells whether it made one.
    struct Constructor {
        const char* name;
        std::function<bool(int32_t, int32_t)> make;
    };
    const Constructor constructors[] = {
        {"image", [](int32_t r, int32_t c) { return freeIfMade(QRZL_NewImage(r, c), QRZL_FreeImage); }},
        {"hsv", [](int32_t r, int32_t c) { return freeIfMade(QRZL_NewHSVImage(r, c), QRZL_FreeHSVImage); }},
        {"matrix", [](int32_t r, int32_t c) { return freeIfMade(QRZL_NewMatrix(r, c), QRZL_FreeMatrix); }},
        {"complex", [](int32_t r, int32_t c) { return freeIfMade(QRZL_NewComplex(r, c), QRZL_FreeComplex); }},
    };
    struct Size {
        int32_t rows;
        int32_t cols;
        int32_t status; // QRZL_OK: a record is made
    };
    const Size sizes[] = {
        {3, 4, QRZL_OK},
        {0, 5, QRZL_OK},
        {QRZL_MAX_RECORD_SIDE, 1, QRZL_OK},
        {1, QRZL_MAX_RECORD_SIDE, QRZL_OK},
        {-1, 5, QRZL_E_RANGE},
        {5, -1, QRZL_E_RANGE},
        {INT32_MAX, 2, QRZL_E_RANGE},
        {2, INT32_MAX, QRZL_E_RANGE},
        {INT32_MAX, 0, QRZL_E_RANGE},
        {1 << 20, 1 << 20, QRZL_E_RANGE},
        {QRZL_MAX_RECORD_SIDE + 1, 1, QRZL_E_RANGE},
        {QRZL_MAX_RECORD_CELLS / QRZL_MAX_RECORD_SIDE + 1, QRZL_MAX_RECORD_SIDE,
         QRZL_E_RANGE}, // too many cells
    };
    rgbvalue pixel{};
    for (const Constructor& constructor : constructors) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message() << constructor.name << " " << size.rows << " x " << size.cols);
            // The previous call leaves the opposite status, so only this call can set the expected one.
            if (size.status == QRZL_OK) {
                // A value of 2 asks for 510 on the byte scale, so this call faults and leaves
                // QRZL_E_RANGE as the last error before a constructor that should succeed.
                ASSERT_EQ(QRZL_HSVToRGB(&pixel, -1, 0, 2), QRZL_E_RANGE);
            } else {
                // Grey at full value converts to 255 and succeeds, clearing the last error before
                // a constructor that should fail.
                ASSERT_EQ(QRZL_HSVToRGB(&pixel, -1, 0, 1), QRZL_OK);
            }
            EXPECT_EQ(constructor.make(size.rows, size.cols), size.status == QRZL_OK);
            EXPECT_EQ(QRZL_LastError(), size.status);
            // The message is empty exactly when the status is QRZL_OK.
            EXPECT_EQ(QRZL_LastErrorMessage()[0] == '\0', size.status == QRZL_OK);
        }
    }
}

TEST(QuarzelRecords, NewRecordsAreZeroFilledWithSeparateRows) {
    imagerec* image = QRZL_NewImage(3, 4);
    HSV_IMAGErec* hsv = QRZL_NewHSVImage(3, 4);
    matrixrec* matrix = QRZL_NewMatrix(3, 4);
    complex_imagerec* spectrum = QRZL_NewComplex(3, 4);
    ASSERT_TRUE(image && hsv && matrix && spectrum);
    EXPECT_EQ(spectrum->dims[2], 0);
    EXPECT_EQ(spectrum->dims[3], 0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The OR is zero only if all three channels are zero.
            EXPECT_EQ(image->red[r][c] | image->green[r][c] | image->blue[r][c], 0);
            EXPECT_EQ(hsv->hue[r][c] + hsv->sat[r][c] + hsv->val[r][c], 0.0);
            EXPECT_EQ(matrix->cells[r][c], 0.0f);
            float* planes[] = {spectrum->redRe[r],   spectrum->redIm[r],  spectrum->greenRe[r],
                               spectrum->greenIm[r], spectrum->blueRe[r], spectrum->blueIm[r]};
            for (float* p : planes)
                EXPECT_EQ(p[c], 0.0f);
        }
    }
    // Every element of every row is writable (the sanitizer build checks the bounds).
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            image->blue[r][c] = static_cast<uint8_t>(r * 4 + c);
    }
    // Row 2, column 3 in a four-column image: 2 × 4 + 3 = 11.
    EXPECT_EQ(image->blue[2][3], 11);
    QRZL_FreeImage(image);
    QRZL_FreeHSVImage(hsv);
    QRZL_FreeMatrix(matrix);
    QRZL_FreeComplex(spectrum);
}

TEST(QuarzelRecords, BitmapToImageAndBackIsByteExactWithRedFromByteTwo) {
    BitmapPtr photo = fromMat(loadPhoto("coffee.png"));
    ImagePtr image(QRZL_BitmapToImage(photo.get()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->dims[0], 400); // rows = height
    EXPECT_EQ(image->dims[1], 600); // cols = width
    // pixel takes (x, y) and the record takes [row][column], so (123, 45) is [45][123]; byte 0 is
    // blue and byte 2 is red.
    const Bgr p = pixel(photo.get(), 123, 45);
    EXPECT_EQ(image->blue[45][123], p[0]);
    EXPECT_EQ(image->green[45][123], p[1]);
    EXPECT_EQ(image->red[45][123], p[2]);

    // A 1 x 1 bitmap that owns its memory, which QRZL_ImageToBitmap resizes to 600 x 400.
    BitmapPtr back = makeBitmap(1, 1);
    ASSERT_EQ(QRZL_ImageToBitmap(image.get(), back.get()), QRZL_OK);
    EXPECT_TRUE(samePixels(photo.get(), back.get()));
}

TEST(QuarzelRecords, ImageToBitmapRefusesToResizeAView) {
    ImagePtr image(QRZL_NewImage(4, 4));
    std::vector<uint8_t> memory(3 * 3 * 3, 7);
    // Wraps outside memory as a 3 x 3 bitmap with 9 bytes per row; such a view cannot take the 4 x
    // 4 image.
    BitmapPtr view(QRZL_BitmapWrap(memory.data(), 3, 3, 9));
    ASSERT_TRUE(view);
    EXPECT_EQ(QRZL_ImageToBitmap(image.get(), view.get()), QRZL_E_FIXED_SIZE);
    EXPECT_EQ(QRZL_LastError(), QRZL_E_FIXED_SIZE);
    // The refusal writes nothing: all 27 bytes still hold 7.
    EXPECT_EQ(memory, std::vector<uint8_t>(27, 7));
    EXPECT_EQ(QRZL_ImageToBitmap(nullptr, view.get()), QRZL_E_INVALID);
}

TEST(QuarzelColour, RgbToHsvCases) {
    struct Case {
        float r, g, b;
        double h, s, v;
    };
    // Example: for 200, 100, 50 the largest is 200 and the smallest 50, so s = 150 / 200 = 0.75
    // and the hue is 60 × (100 − 50) / 150 = 20.
    const Case cases[] = {
        {255, 0, 0, 0, 1, 1},    {0, 255, 0, 120, 1, 1},
        {0, 0, 255, 240, 1, 1},  {255, 0, 255, 300, 1, 1},            // negative hue gets 360 added
        {255, 255, 0, 60, 1, 1}, {128, 128, 128, -1, 0, 128 / 255.0}, // grey: hue undefined
        {0, 0, 0, -1, 0, 0},     {200, 100, 50, 20, 0.75, 200 / 255.0},
    };
    for (const Case& c : cases) {
        hsvvalue out{};
        ASSERT_EQ(QRZL_RGBToHSV(&out, c.r, c.g, c.b), QRZL_OK);
        EXPECT_NEAR(out.h, c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(out.s, c.s, 1e-9);
        EXPECT_NEAR(out.v, c.v, 1e-9);
    }
}

TEST(QuarzelColour, HsvToRgbCasesTruncateAndFaultOutsideTheByteRange) {
    struct Case {
        double h, s, v;
        int r, g, b;
    };
    const Case cases[] = {
        {-1, 0, 0.5, 127, 127, 127}, // truncate(127.5)
        {0, 1, 1, 255, 0, 0},        {60, 1, 1, 255, 255, 0}, {120, 1, 1, 0, 255, 0},
        {180, 1, 1, 0, 255, 255},    {240, 1, 1, 0, 0, 255},  {300, 1, 1, 255, 0, 255},
        {30, 0.5, 1, 255, 191, 127}, // t = 1 - 0.5 * 0.5 = 0.75 -> 191.25
        {390, 1, 1, 255, 0, 127},    // sextant 6 falls to "any other": (v, p, q), q = 0.5
        {90, 0, 0.2, 51, 51, 51},    // no saturation: grey whatever the hue
    };
    for (const Case& c : cases) {
        rgbvalue out{};
        ASSERT_EQ(QRZL_HSVToRGB(&out, c.h, c.s, c.v), QRZL_OK) << c.h;
        EXPECT_EQ(out.r, c.r) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(out.g, c.g) << c.h;
        EXPECT_EQ(out.b, c.b) << c.h;
    }
    // A failed conversion leaves the output record as it was.
    rgbvalue untouched{1, 2, 3};
    EXPECT_EQ(QRZL_HSVToRGB(&untouched, -1, 0, 1.01), QRZL_E_RANGE); // 257.55 does not fit a byte
    EXPECT_EQ(QRZL_LastError(), QRZL_E_RANGE);
    EXPECT_STRNE(QRZL_LastErrorMessage(), "");
    EXPECT_EQ(untouched.r, 1);
    // A negative value is refused just as one above 1.
    EXPECT_EQ(QRZL_HSVToRGB(&untouched, 0, 1, -0.5), QRZL_E_RANGE);
}

TEST(QuarzelColour, EveryGreyLevelSurvivesTheRoundTrip) {
    for (int level = 0; level <= 255; ++level) {
        hsvvalue hsv{};
        // Grey gives hue −1 and saturation 0, so the way back uses only v = level / 255 and must
        // truncate to the same level.
        QRZL_RGBToHSV(&hsv, level, level, level);
        rgbvalue rgb{};
        ASSERT_EQ(QRZL_HSVToRGB(&rgb, hsv.h, hsv.s, hsv.v), QRZL_OK);
        EXPECT_EQ(rgb.r, level);
        EXPECT_EQ(rgb.g, level);
        EXPECT_EQ(rgb.b, level);
    }
}

TEST(QuarzelFaults, LastErrorIsPerThreadAndResetBySuccess) {
    rgbvalue out{};
    ASSERT_EQ(QRZL_HSVToRGB(&out, -1, 0, 2), QRZL_E_RANGE);
    int32_t otherThread = -100;
    // Another thread starts with QRZL_OK, so the last error is per thread; the initial −100 shows
    // the thread really wrote the value.
    std::thread([&] { otherThread = QRZL_LastError(); }).join();
    EXPECT_EQ(otherThread, QRZL_OK);
    EXPECT_EQ(QRZL_LastError(), QRZL_E_RANGE);
    // A successful call resets the last error of its own thread.
    ASSERT_EQ(QRZL_HSVToRGB(&out, -1, 0, 1), QRZL_OK);
    EXPECT_EQ(QRZL_LastError(), QRZL_OK);
}
