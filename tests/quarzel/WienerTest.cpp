// Wiener restoration of motion blur: argument ranges, the untouched last row and
// column, and an actual restoration of a picture blurred by the same line model.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace quarzel_test;

namespace {

// A 64 x 64 picture with bold shapes and a black margin at the right and bottom, so
// that its blurred version, too, has the black last row and column that the working
// image of a 64 x 64 bitmap has.
cv::Mat sharpPicture() {
    cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(40, 60, 80));
    cv::rectangle(picture, cv::Rect(10, 8, 14, 30), cv::Scalar(220, 200, 180), cv::FILLED);
    cv::rectangle(picture, cv::Rect(34, 20, 6, 30), cv::Scalar(30, 230, 90), cv::FILLED);
    cv::circle(picture, cv::Point(48, 50), 7, cv::Scalar(250, 250, 250), cv::FILLED);
    picture.rowRange(56, 64).setTo(cv::Scalar::all(0));
    picture.colRange(56, 64).setTo(cv::Scalar::all(0));
    return picture;
}

// Circular blur along a line of length + 1 pixels starting at each pixel and running
// back (horizontally) or up (vertically), the model the restoration inverts.
cv::Mat blurred(const cv::Mat& picture, int length, bool vertical) {
    cv::Mat result(picture.size(), CV_8UC3);
    for (int r = 0; r < picture.rows; ++r) {
        for (int c = 0; c < picture.cols; ++c) {
            cv::Vec3d sum(0, 0, 0);
            for (int n = 0; n <= length; ++n) {
                const int sr = vertical ? (r - n + picture.rows) % picture.rows : r;
                const int sc = vertical ? c : (c - n + picture.cols) % picture.cols;
                sum += cv::Vec3d(picture.at<cv::Vec3b>(sr, sc));
            }
            result.at<cv::Vec3b>(r, c) = cv::Vec3b(sum / (length + 1) + cv::Vec3d(0.5, 0.5, 0.5));
        }
    }
    return result;
}

double meanError(const cv::Mat& a, const cv::Mat& b) {
    const cv::Rect inner(0, 0, a.cols - 1, a.rows - 1);
    return cv::norm(a(inner), b(inner), cv::NORM_L1) / (inner.area() * 3.0);
}

} // namespace

TEST(Wiener, RestoresLineBlurInBothDirections) {
    const cv::Mat sharp = sharpPicture();
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const int length = 6;
        const cv::Mat blur = blurred(sharp, length, vertical);
        BitmapPtr bitmap = fromMat(blur);
        ASSERT_EQ(QRZL_Wiener(bitmap.get(), length, 0.001f, vertical ? 1 : 0), QRZL_OK);
        const cv::Mat restored = toMat(bitmap.get());
        const double before = meanError(blur, sharp);
        const double after = meanError(restored, sharp);
        EXPECT_GT(before, 8.0) << "the blur must be visible";
        // Frequency -1 left out of the filter would make this worse than the blur itself.
        EXPECT_LT(after, before / 3) << "before " << before << " after " << after;
        // The last row and column are never part of the restoration.
        EXPECT_TRUE(samePixels(restored.row(63), blur.row(63)));
        EXPECT_TRUE(samePixels(restored.col(63), blur.col(63)));
    }
}

TEST(Wiener, ArgumentsOutsideTheirRangesChangeNothing) {
    const cv::Mat picture = noisePicture(40, 50, 9);
    struct Case {
        int length;
        float k;
        int direction;
        int32_t status;
    };
    const Case cases[] = {
        {0, 1.0f, 0, QRZL_NOT_APPLIED},
        {51, 1.0f, 0, QRZL_NOT_APPLIED},
        {5, 50.5f, 0, QRZL_NOT_APPLIED},
        {5, -0.1f, 0, QRZL_NOT_APPLIED},
        {5, std::nanf(""), 0, QRZL_NOT_APPLIED},
        {5, 1.0f, 2, QRZL_NOT_APPLIED},
        {49, 1.0f, 1, QRZL_E_RANGE}, // a blur line longer than the bitmap is high
    };
    for (const Case& k : cases) {
        BitmapPtr bitmap = fromMat(picture);
        EXPECT_EQ(QRZL_Wiener(bitmap.get(), k.length, k.k, k.direction), k.status) << k.length << " " << k.k;
        EXPECT_TRUE(samePixels(toMat(bitmap.get()), picture));
    }
    // The ends of the ranges are accepted.
    for (auto [length, k] : {std::pair{1, 50.0f}, std::pair{39, 0.5f}}) {
        BitmapPtr bitmap = fromMat(picture);
        EXPECT_EQ(QRZL_Wiener(bitmap.get(), length, k, 1), QRZL_OK);
        EXPECT_FALSE(samePixels(toMat(bitmap.get()), picture));
    }
    EXPECT_EQ(QRZL_Wiener(nullptr, 5, 1.0f, 0), QRZL_E_INVALID);
}
