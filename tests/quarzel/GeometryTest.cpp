// Quarter turns, flips and rotation by an angle against OpenCV, and the drawing
// aids (grid and calibration line) pixel by pixel.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <functional>

using namespace quarzel_test;

// A 301 x 200 crop makes a turn that mixes up width and height, or is off by one on the odd width,
// show. Kind 1 is a clockwise quarter turn, 2 counter-clockwise, 3 an upside-down flip (cv::flip
// code 0).
TEST(Rotate, QuarterTurnsAndFlipMatchOpenCv) {
    const cv::Mat photo = loadPhoto("coffee.png")(cv::Rect(0, 0, 301, 200)).clone(); // not square, odd width
    struct Case {
        int kind;
        std::function<void(const cv::Mat&, cv::Mat&)> reference;
    };
    const Case cases[] = {
        {1, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); }},
        {2, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); }},
        {3, [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 0); }},
    };
    // Each case starts from a fresh bitmap, so the kinds are checked independently.
    for (const Case& k : cases) {
        BitmapPtr bitmap = fromMat(photo);
        ASSERT_EQ(QRZL_Rotate(bitmap.get(), k.kind), QRZL_OK);
        cv::Mat expected;
        k.reference(photo, expected);
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), expected)) << "kind " << k.kind;
    }
}

TEST(Rotate, SmallTurnsRoundTripsAndUnknownKinds) {
    // 4 wide, 2 high: the turned bitmap is 2 wide and 4 high, its top-right pixel the
    // source's top-left one.
    const cv::Mat small = noisePicture(2, 4, 1);
    // A clockwise then counter-clockwise turn, and two flips, must each return the original
    // exactly.
    BitmapPtr bitmap = fromMat(small);
    ASSERT_EQ(QRZL_Rotate(bitmap.get(), 1), QRZL_OK);
    EXPECT_EQ(QRZL_BitmapWidth(bitmap.get()), 2);
    EXPECT_EQ(QRZL_BitmapHeight(bitmap.get()), 4);
    EXPECT_EQ(toMat(bitmap.get()).at<cv::Vec3b>(0, 1), small.at<cv::Vec3b>(0, 0));
    ASSERT_EQ(QRZL_Rotate(bitmap.get(), 2), QRZL_OK);
    EXPECT_TRUE(samePixels(toMat(bitmap.get()), small));
    ASSERT_EQ(QRZL_Rotate(bitmap.get(), 3), QRZL_OK);
    ASSERT_EQ(QRZL_Rotate(bitmap.get(), 3), QRZL_OK);
    EXPECT_TRUE(samePixels(toMat(bitmap.get()), small));
    // Kinds outside 1 to 3 (0, 4 and -1 here) return QRZL_NOT_APPLIED and leave the pixels as they
    // were.
    for (int kind : {0, 4, -1}) {
        EXPECT_EQ(QRZL_Rotate(bitmap.get(), kind), QRZL_NOT_APPLIED);
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), small));
    }
}

TEST(Rotate, ViewThatWouldChangeSizeIsLeftAlone) {
    // The wrapped bitmap uses the matrix's memory and row step; pixels is declared first, so it
    // outlives the view.
    cv::Mat pixels = noisePicture(2, 4, 2);
    const cv::Mat original = pixels.clone();
    BitmapPtr view(QRZL_BitmapWrap(pixels.data, pixels.cols, pixels.rows, static_cast<int32_t>(pixels.step)));
    // A quarter turn of 4 x 2 would become 2 x 4, which a wrapped bitmap cannot take: the call
    // fails with a fixed-size fault and the memory is unchanged.
    EXPECT_EQ(QRZL_Rotate(view.get(), 1), QRZL_E_FIXED_SIZE);
    EXPECT_TRUE(samePixels(pixels, original));
    EXPECT_EQ(QRZL_Rotate(view.get(), 3), QRZL_OK) << "a flip keeps the size";
}

TEST(RotateAngle, ExactAnglesAndTheCentre) {
    // On a 64 x 64 square, 0 and 360 degrees leave the pixels as they are, plus and minus 90 are
    // exact quarter turns, and 180 flips both axes (cv::flip code -1); all comparisons are exact.
    const cv::Mat square = loadPhoto("astronaut.png")(cv::Rect(100, 100, 64, 64)).clone();
    struct Case {
        double angle;
        std::function<cv::Mat(const cv::Mat&)> expected;
    };
    const Case cases[] = {
        {0, [](const cv::Mat& in) { return in.clone(); }},
        {360, [](const cv::Mat& in) { return in.clone(); }},
        {90,
         [](const cv::Mat& in) {
             cv::Mat out;
             cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
             return out;
         }},
        {-90,
         [](const cv::Mat& in) {
             cv::Mat out;
             cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE);
             return out;
         }},
        {180,
         [](const cv::Mat& in) {
             cv::Mat out;
             cv::flip(in, out, -1);
             return out;
         }},
    };
    for (const Case& k : cases) {
        BitmapPtr bitmap = fromMat(square);
        ASSERT_EQ(QRZL_RotateAngle(bitmap.get(), k.angle), QRZL_OK);
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), k.expected(square))) << k.angle;
    }
    // 90 degrees equals the quarter turn on an even square.
    BitmapPtr turned = fromMat(square);
    BitmapPtr rotated = fromMat(square);
    QRZL_Rotate(turned.get(), 1);
    QRZL_RotateAngle(rotated.get(), 90);
    EXPECT_TRUE(samePixels(toMat(turned.get()), toMat(rotated.get())));

    // A NaN angle is refused without touching the bitmap.
    BitmapPtr bitmap = fromMat(square);
    EXPECT_EQ(QRZL_RotateAngle(bitmap.get(), std::nan("")), QRZL_NOT_APPLIED);
    EXPECT_TRUE(samePixels(toMat(bitmap.get()), square));
}

TEST(RotateAngle, AgreesWithOpenCvNearestNeighbour) {
    // Source positions are rounded on a half-pixel grid, so up to a quarter of the pixels
    // per axis take a neighbour of the exact nearest one: compare on a smooth picture.
    cv::Mat photo;
    // The blur with sigma 2 keeps neighbouring pixels close, so taking a neighbour instead of the
    // nearest pixel costs little; the 100 x 75 centre leaves out the corners uncovered by the
    // turned picture.
    cv::GaussianBlur(loadPhoto("camera.png")(cv::Rect(128, 128, 200, 150)), photo, cv::Size(0, 0), 2.0);
    const cv::Rect centre(50, 38, 100, 75);
    // OpenCV's positive angle turns counter-clockwise on screen, so a clockwise angle is negated.
    // For 200 x 150 the centre is (100 - 0.5, 75 - 0.5) = (99.5, 74.5), the corner between four
    // pixels.
    const auto warped = [&](double clockwise) {
        // Clockwise on screen about the pixel corner at (W div 2, H div 2).
        const cv::Mat turn = cv::getRotationMatrix2D(
            cv::Point2f(photo.cols / 2 - 0.5f, photo.rows / 2 - 0.5f), -clockwise, 1.0);
        cv::Mat out;
        cv::warpAffine(photo, out, turn, photo.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        return out;
    };
    for (double angle : {30.0, -17.5, 135.0}) {
        SCOPED_TRACE(angle);
        BitmapPtr bitmap = fromMat(photo);
        ASSERT_EQ(QRZL_RotateAngle(bitmap.get(), angle), QRZL_OK);
        const cv::Mat actual = toMat(bitmap.get());
        // Mean absolute difference per channel value over the centre; the turn the other way must
        // be at least five times worse, which pins the direction.
        const double same =
            cv::norm(actual(centre), warped(angle)(centre), cv::NORM_L1) / (centre.area() * 3.0);
        const double opposite =
            cv::norm(actual(centre), warped(-angle)(centre), cv::NORM_L1) / (centre.area() * 3.0);
        EXPECT_LT(same, 2.0);
        EXPECT_GT(opposite, 5 * same) << "turns the other way";
    }
}

namespace {

// The highest of the 24 colour bits goes to channel 0 and the lowest to channel 2, so 0x0000FF
// becomes (0, 0, 255), red in OpenCV's blue, green, red order.
cv::Vec3b bgrOf(uint32_t colour) {
    return cv::Vec3b(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
}

} // namespace

TEST(ShowGrid, SquareGridAtZeroDegrees) {
    struct Case {
        int spacing;
        double scale;
        std::function<bool(int row, int col)> red;
    };
    // Line spacing is spacing * scale pixels from the centre (20, 20): 10 * 1 and 4 * 2.5 both
    // give lines on every tenth row and column, while 0 and 1 * 0.4 fall below a pixel.
    const Case cases[] = {
        {10, 1.0, [](int r, int c) { return r % 10 == 0 || c % 10 == 0; }},
        {4, 2.5, [](int r, int c) { return r % 10 == 0 || c % 10 == 0; }},
        // Lines closer than a pixel: only the two base lines through the centre.
        {0, 1.0, [](int r, int c) { return r == 20 || c == 20; }},
        {1, 0.4, [](int r, int c) { return r == 20 || c == 20; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.spacing << " x " << k.scale);
        BitmapPtr bitmap(QRZL_BitmapCreate(64, 48));
        // Arguments are spacing, angle, centre column, centre row, scale and bitmap; every pixel
        // is checked, red on a line and black elsewhere, and ASSERT stops at the first mismatch.
        ASSERT_EQ(QRZL_ShowGrid(k.spacing, 0, 20, 20, k.scale, bitmap.get()), QRZL_OK);
        const cv::Mat drawn = toMat(bitmap.get());
        for (int r = 0; r < 48; ++r) {
            for (int c = 0; c < 64; ++c) {
                ASSERT_EQ(drawn.at<cv::Vec3b>(r, c), k.red(r, c) ? bgrOf(0x0000FF) : cv::Vec3b(0, 0, 0))
                    << r << "," << c;
            }
        }
    }
}

TEST(ShowGrid, AnyAngleEndsAndCrossesAtTheCentre) {
    // Angles cover both sides of 90, negative and far beyond 360, with negative spacing and
    // extreme scales; in every case one of the nine pixels around (200, 150) must be red.
    for (int angle : {0, 30, 45, 89, 90, 91, 180, 270, -45, 100000}) {
        for (auto [spacing, scale] :
             {std::pair{8, 1.0}, std::pair{-8, 1.0}, std::pair{3, 1e-9}, std::pair{5, 1e9}}) {
            SCOPED_TRACE(testing::Message() << angle << " degrees, " << spacing << " x " << scale);
            // Wide enough that near-vertical base lines leave 32-bit coordinates.
            BitmapPtr bitmap(QRZL_BitmapCreate(400, 300));
            ASSERT_EQ(QRZL_ShowGrid(spacing, angle, 200, 150, scale, bitmap.get()), QRZL_OK);
            const cv::Mat drawn = toMat(bitmap.get());
            int red = 0;
            for (int r = 149; r <= 151; ++r) {
                for (int c = 199; c <= 201; ++c)
                    red += drawn.at<cv::Vec3b>(r, c) == bgrOf(0x0000FF);
            }
            EXPECT_GT(red, 0) << "the base lines pass through the centre";
        }
    }
}

TEST(ShowCalLine, CompanionsSitOnTheDocumentedSides) {
    const uint32_t line = 0x00FF00;
    const uint32_t before = 0xFF0000;
    const uint32_t after = 0x0000FF;
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        cv::Point lineAt, beforeAt, afterAt;
    };
    const Case cases[] = {
        {"horizontal", 10, 20, 40, 20, {25, 20}, {25, 17}, {25, 25}},
        {"vertical", 30, 5, 30, 40, {30, 20}, {27, 20}, {35, 20}},
        {"falling", 10, 10, 30, 30, {20, 20}, {17, 23}, {25, 15}}, // y1 < y2
        {"rising", 10, 30, 30, 10, {20, 20}, {17, 17}, {25, 25}},  // y1 > y2
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BitmapPtr bitmap(QRZL_BitmapCreate(60, 50));
        // The companions sit 3 pixels on the before side and 5 on the after side: for the
        // horizontal line at y = 20, y = 17 and y = 25; for the falling diagonal, (20, 20) moved 3
        // left and 3 down gives (17, 23), and 5 right and 5 up gives (25, 15).
        ASSERT_EQ(QRZL_ShowCalLine(k.x1, k.y1, k.x2, k.y2, 3, 5, line, before, after, bitmap.get()), QRZL_OK);
        const cv::Mat drawn = toMat(bitmap.get());
        EXPECT_EQ(drawn.at<cv::Vec3b>(k.lineAt), bgrOf(line));
        EXPECT_EQ(drawn.at<cv::Vec3b>(k.beforeAt), bgrOf(before));
        EXPECT_EQ(drawn.at<cv::Vec3b>(k.afterAt), bgrOf(after));
        int lit = 0;
        // cv::Mat::forEach may call the lambda from several threads, so the count is added
        // atomically.
        drawn.forEach<cv::Vec3b>([&](const cv::Vec3b& p, const int*) {
            if (p != cv::Vec3b(0, 0, 0))
                __atomic_add_fetch(&lit, 1, __ATOMIC_RELAXED);
        });
        // The longest line here spans 36 pixels, so three lines fit within 3 * 41 lit pixels; more
        // would mean extra drawing.
        EXPECT_LE(lit, 3 * 41) << "three lines only";
    }
    // A shift beyond 32-bit coordinates fails before anything is drawn.
    BitmapPtr bitmap(QRZL_BitmapCreate(10, 10));
    // An after shift of INT32_MAX from x = 5 passes the 32-bit range, so the call returns an
    // overflow fault.
    EXPECT_EQ(QRZL_ShowCalLine(5, 0, 5, 9, 1, INT32_MAX, line, before, after, bitmap.get()), QRZL_E_OVERFLOW);
    // countNonZero takes a single channel, so the three-channel picture is reshaped to one channel
    // to show that no pixel was drawn.
    EXPECT_EQ(cv::countNonZero(toMat(bitmap.get()).reshape(1)), 0);
}
