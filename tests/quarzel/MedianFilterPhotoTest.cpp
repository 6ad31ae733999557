// The majority-side mean filter against a plain per-pixel evaluation of its definition
// on real photographs and on pictures at the extremes of the byte range, for the window
// sizes that take different internal paths (3 x 3, small windows, sums beyond 16 bits).
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

using namespace quarzel_test;

// The filter as defined, one window at a time, with integer division.
cv::Mat majoritySideMeanReference(const cv::Mat& source, int size) {
    const int h = (size - 1) / 2;
    const int cells = (2 * h + 1) * (2 * h + 1);
    cv::Mat result = cv::Mat::zeros(source.size(), CV_8UC3);
    for (int r = h; r < source.rows - h; ++r) {
        for (int c = h; c < source.cols - h; ++c) {
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dr = -h; dr <= h; ++dr)
                    for (int dc = -h; dc <= h; ++dc)
                        sum += source.at<cv::Vec3b>(r + dr, c + dc)[k];
                const int mean = sum / cells;
                int ka = 0, sa = 0;
                for (int dr = -h; dr <= h; ++dr) {
                    for (int dc = -h; dc <= h; ++dc) {
                        const int v = source.at<cv::Vec3b>(r + dr, c + dc)[k];
                        if (v > mean)
                            ++ka, sa += v;
                    }
                }
                const int kb = cells - ka, sb = sum - sa;
                result.at<cv::Vec3b>(r, c)[k] = static_cast<uchar>(ka > kb ? sa / ka : sb / kb);
            }
        }
    }
    return result;
}

// Windows at the ends of the byte range: full-scale sums, a lone dark or bright pixel
// in a window, and every split of 9 values between 0 and 255 along the diagonal stripes.
cv::Mat extremes() {
    cv::Mat picture(40, 48, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int r = 0; r < picture.rows; ++r) {
        for (int c = 0; c < picture.cols; ++c) {
            cv::Vec3b& p = picture.at<cv::Vec3b>(r, c);
            if (c >= 16 && c < 32)
                p = ((r + c) % 3 == 0) ? cv::Vec3b(0, 255, 254) : cv::Vec3b(255, 0, 1);
            if (c >= 32)
                p = cv::Vec3b(static_cast<uchar>((r * 37 + c * 11) % 7 == 0 ? 0 : 255),
                              static_cast<uchar>(r % 2 ? 254 : 1), static_cast<uchar>(((r ^ c) & 3) * 85));
        }
    }
    picture.at<cv::Vec3b>(5, 5) = cv::Vec3b(0, 0, 0);
    return picture;
}

TEST(QuarzelMedianFilter, MatchesAPlainEvaluationOnPhotographs) {
    struct Case {
        std::string name;
        cv::Mat picture;
        int size;
    };
    const cv::Mat astronaut = loadPhoto("astronaut.png");
    const cv::Mat coins = loadPhoto("coins.png");
    const cv::Mat coffee = loadPhoto("coffee.png");
    const Case cases[] = {
        {"astronaut", astronaut, 3},
        {"coins", coins, 3},
        {"coffee", coffee, 3},
        {"coffee", coffee, 4}, // an even size has the window of size 3
        {"astronaut", astronaut, 5},
        {"coins", coins, 7},
        {"astronaut detail", astronaut(cv::Rect(100, 60, 160, 120)).clone(), 11}, // largest 16-bit window
        {"coffee detail", coffee(cv::Rect(200, 100, 120, 90)).clone(), 13},       // sums beyond 16 bits
        {"extremes", extremes(), 3},
        {"extremes", extremes(), 5},
        {"extremes", extremes(), 11},
    };
    for (const Case& c : cases) {
        const std::string what = c.name + " size " + std::to_string(c.size);
        BitmapPtr bitmap = fromMat(c.picture);
        ASSERT_EQ(QRZL_MedianFilter(bitmap.get(), c.size), QRZL_OK) << what;
        const cv::Mat ours = toMat(bitmap.get());
        const cv::Mat expected = majoritySideMeanReference(c.picture, c.size);
        cv::Mat difference;
        cv::absdiff(ours, expected, difference);
        EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0) << what;
    }
}

} // namespace
