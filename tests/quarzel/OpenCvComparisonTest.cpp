// Comparisons with OpenCV on the real photographs, wherever OpenCV's definition
// coincides with ours. Differences that are ours by design are stated per test:
// border handling (our gradient and rank filters leave a black border, OpenCV
// extrapolates) and rounding (we truncate where OpenCV rounds).
#include "tests/quarzel/TestBitmaps.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quarzel_test;

namespace {

const char* const kPhotos[] = {"astronaut.png", "coffee.png", "coins.png", "camera.png"};

// Number of differing bytes inside the rectangle, with the first difference described.
int differences(const cv::Mat& ours, const cv::Mat& reference, const cv::Rect& area, std::string* first) {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int a = ours.at<cv::Vec3b>(y, x)[k], b = reference.at<cv::Vec3b>(y, x)[k];
                if (a != b && count++ == 0) {
                    *first = "at " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                             std::to_string(k) + ": ours " + std::to_string(a) + ", reference " +
                             std::to_string(b);
                }
            }
        }
    }
    return count;
}

void expectEqualIn(const cv::Mat& ours, const cv::Mat& reference, const cv::Rect& area,
                   const std::string& what) {
    std::string first;
    EXPECT_EQ(differences(ours, reference, area, &first), 0) << what << ": " << first;
}

cv::Rect whole(const cv::Mat& m) {
    return {0, 0, m.cols, m.rows};
}
cv::Rect inset(const cv::Mat& m, int x, int y) {
    return {x, y, m.cols - 2 * x, m.rows - 2 * y};
}

bool borderIsBlack(const cv::Mat& ours, int x, int y) {
    cv::Mat mask(ours.size(), CV_8U, cv::Scalar(255));
    mask(inset(ours, x, y)).setTo(0);
    cv::Mat nonBlack; // per pixel the largest of its three bytes
    cv::reduce(ours.reshape(1, ours.rows * ours.cols), nonBlack, 1, cv::REDUCE_MAX);
    nonBlack = nonBlack.reshape(1, ours.rows);
    return cv::countNonZero(nonBlack & mask) == 0;
}

// |response| saturated to a byte, from a 16-bit signed filter result.
cv::Mat absSaturated(const cv::Mat& signed16) {
    cv::Mat out;
    cv::convertScaleAbs(signed16, out);
    return out;
}

} // namespace

TEST(QuarzelOpenCv, SobelAndPrewittMatchInside) {
    // Inside, |gx| + |gy| per channel is exactly OpenCV's 3 x 3 Sobel (or Prewitt) pair;
    // our one-pixel border is black by definition, so only the interior is compared.
    const cv::Mat prewittX = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    const cv::Mat prewittY = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
    for (const char* name : kPhotos) {
        const cv::Mat photo = loadPhoto(name);
        for (int kind : {1, 2}) {
            cv::Mat gx, gy;
            if (kind == 1) {
                cv::Sobel(photo, gx, CV_16S, 1, 0, 3);
                cv::Sobel(photo, gy, CV_16S, 0, 1, 3);
            } else {
                cv::filter2D(photo, gx, CV_16S, prewittX);
                cv::filter2D(photo, gy, CV_16S, prewittY);
            }
            cv::Mat sum;
            cv::add(cv::abs(gx), cv::abs(gy), sum, cv::noArray(), CV_16S);
            cv::Mat reference;
            sum.convertTo(reference, CV_8U); // saturates at 255
            BitmapPtr bitmap = fromMat(photo);
            ASSERT_EQ(QRZL_SobelPrewittEdge(bitmap.get(), kind), QRZL_OK);
            const cv::Mat ours = toMat(bitmap.get());
            expectEqualIn(ours, reference, inset(ours, 1, 1),
                          std::string(name) + " kind " + std::to_string(kind));
            EXPECT_TRUE(borderIsBlack(ours, 1, 1)) << name;
        }
    }
}

TEST(QuarzelOpenCv, EdgeDetectIsReplicatedBorderSobelOfTheBrightestChannel) {
    // Our convolution repeats edge pixels, which is OpenCV's BORDER_REPLICATE, so the
    // whole picture compares.
    for (const char* name : kPhotos) {
        const cv::Mat photo = loadPhoto(name);
        cv::Mat channels[3];
        cv::split(photo, channels);
        const cv::Mat brightest = cv::max(cv::max(channels[0], channels[1]), channels[2]);
        cv::Mat gx, gy;
        cv::Sobel(brightest, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(brightest, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Mat x16, y16, mean16, grey;
        absSaturated(gx).convertTo(x16, CV_16S);
        absSaturated(gy).convertTo(y16, CV_16S);
        cv::add(x16, y16, mean16);
        // Truncating halves, as ours (a plain division by 2 in OpenCV would round).
        mean16.forEach<int16_t>([](int16_t& v, const int*) { v = static_cast<int16_t>(v / 2); });
        mean16.convertTo(grey, CV_8U);
        cv::Mat reference;
        cv::cvtColor(grey, reference, cv::COLOR_GRAY2BGR);

        BitmapPtr bitmap = fromMat(photo);
        ASSERT_EQ(QRZL_EdgeDetect(bitmap.get()), QRZL_OK);
        const cv::Mat ours = toMat(bitmap.get());
        expectEqualIn(ours, reference, whole(ours), name);
    }
}

TEST(QuarzelOpenCv, HighPassKernelsMatchReplicatedBorderFilter2D) {
    const cv::Mat kernels[] = {
        (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 5, -2, 1, -2, 1),
        (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0),
        (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1),
    };
    for (const char* name : {"astronaut.png", "coins.png"}) {
        const cv::Mat photo = loadPhoto(name);
        for (int kind = 1; kind <= 3; ++kind) {
            cv::Mat response;
            cv::filter2D(photo, response, CV_16S, kernels[kind - 1], cv::Point(-1, -1), 0,
                         cv::BORDER_REPLICATE);
            BitmapPtr bitmap = fromMat(photo);
            ASSERT_EQ(QRZL_HighPass(bitmap.get(), kind), QRZL_OK); // |response| clamped to 255
            const cv::Mat ours = toMat(bitmap.get());
            expectEqualIn(ours, absSaturated(response), whole(ours),
                          std::string(name) + " kind " + std::to_string(kind));
        }
    }
}

TEST(QuarzelOpenCv, BoxMeanIsTheWindowSumTimesTheFloatScaleTruncated) {
    // OpenCV's blur rounds the mean; ours multiplies the exact window sum by the 32-bit
    // float 1/(n*n) and truncates (so for n = 5, where 1/25 rounds down as a float, a
    // uniform 100 gives 99). The window sums themselves are OpenCV's, edges replicated;
    // for even n our centre sits above and left of the middle, hence the anchor.
    for (const char* name : {"coffee.png", "camera.png"}) {
        const cv::Mat photo = loadPhoto(name);
        for (int n : {2, 3, 4, 5, 7}) {
            cv::Mat sums;
            const int centre = (n - 1) / 2;
            cv::boxFilter(photo, sums, CV_32S, cv::Size(n, n), cv::Point(centre, centre), false,
                          cv::BORDER_REPLICATE);
            const double scale = 1.0f / static_cast<float>(n * n);
            cv::Mat reference(photo.size(), CV_8UC3);
            reference.forEach<cv::Vec3b>([&](cv::Vec3b& out, const int* at) {
                const cv::Vec3i s = sums.at<cv::Vec3i>(at[0], at[1]);
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<uint8_t>(std::min(255.0, std::trunc(s[k] * scale)));
            });
            BitmapPtr bitmap = fromMat(photo);
            ASSERT_EQ(QRZL_LowPassVarFilter(bitmap.get(), n), QRZL_OK);
            const cv::Mat ours = toMat(bitmap.get());
            expectEqualIn(ours, reference, whole(ours), std::string(name) + " n " + std::to_string(n));
        }
    }
}

TEST(QuarzelOpenCv, MedianMaskOnGreyPhotographsIsTheMedianInside) {
    // On grey pictures the brightness order is the grey order, so the median pixel is
    // OpenCV's median. Our border (h pixels) is black by definition, OpenCV replicates.
    for (const char* name : {"camera.png", "coins.png"}) {
        const cv::Mat photo = loadPhoto(name);
        for (int size : {3, 5, 7}) {
            cv::Mat reference;
            cv::medianBlur(photo, reference, size);
            BitmapPtr bitmap = fromMat(photo);
            ASSERT_EQ(QRZL_MedianMask(bitmap.get(), size), QRZL_OK);
            const cv::Mat ours = toMat(bitmap.get());
            const int h = (size - 1) / 2;
            expectEqualIn(ours, reference, inset(ours, h, h),
                          std::string(name) + " size " + std::to_string(size));
            EXPECT_TRUE(borderIsBlack(ours, h, h)) << name << " size " << size;
        }
    }
}

TEST(QuarzelOpenCv, AverageMaskIsTheMidRangeOfErodeAndDilateInside) {
    // Per channel min and max over the window are OpenCV's erode and dilate with a
    // rectangle; the mid-range mn + (mx - mn) div 2 follows. The border is black.
    struct Mask {
        int width, height;
    };
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        const cv::Mat photo = loadPhoto(name);
        for (const Mask m : {Mask{3, 3}, Mask{5, 3}, Mask{4, 2}, Mask{1, 7}}) {
            const int hx = m.width / 2, hy = m.height / 2; // an even width 4 reaches 2 each side
            const cv::Mat rectangle =
                cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * hx + 1, 2 * hy + 1));
            cv::Mat mn, mx;
            cv::erode(photo, mn, rectangle);
            cv::dilate(photo, mx, rectangle);
            cv::Mat reference(photo.size(), CV_8UC3);
            reference.forEach<cv::Vec3b>([&](cv::Vec3b& out, const int* at) {
                const cv::Vec3b a = mn.at<cv::Vec3b>(at[0], at[1]), b = mx.at<cv::Vec3b>(at[0], at[1]);
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<uint8_t>(a[k] + (b[k] - a[k]) / 2);
            });
            BitmapPtr bitmap = fromMat(photo);
            ASSERT_EQ(QRZL_AverageMask(bitmap.get(), m.width, m.height), QRZL_OK);
            const cv::Mat ours = toMat(bitmap.get());
            const std::string what =
                std::string(name) + " " + std::to_string(m.width) + "x" + std::to_string(m.height);
            expectEqualIn(ours, reference, inset(ours, hx, hy), what);
            EXPECT_TRUE(borderIsBlack(ours, hx, hy)) << what;
        }
    }
}

TEST(QuarzelOpenCv, GaussianBuildsOpenCvsKernelForItsSigma) {
    // Our spread s means sigma = 0.832555 / s; the integer weights are OpenCV's Gaussian
    // kernel for that sigma relative to its centre, times 100, rounded half up. The
    // reference runs the in-place separable passes with those weights, so a wrong sigma,
    // size rule or weight anywhere shows in the picture.
    const cv::Mat photo = loadPhoto("coffee.png");
    struct Case {
        float spread;
        double size;
        int count;
    };
    for (const Case c : {Case{1.0f, 5, 5}, Case{0.4f, 0, 5}, Case{0.3f, 9, 9}}) {
        const double sigma = 0.832555 / c.spread;
        const cv::Mat g = cv::getGaussianKernel(c.count, sigma, CV_64F);
        const int centre = c.count / 2;
        std::vector<double> weights(static_cast<size_t>(c.count));
        double total = 0;
        for (int i = 0; i < c.count; ++i) {
            weights[static_cast<size_t>(i)] =
                std::trunc(100.0 * g.at<double>(i) / g.at<double>(centre) + 0.5);
            total += weights[static_cast<size_t>(i)];
        }
        cv::Mat reference = photo.clone();
        const auto pass = [&](int lines, int length, auto at) {
            for (int line = 0; line < lines; ++line) {
                for (int k = 0; k < 3; ++k) {
                    for (int p = 0; p < length; ++p) {
                        double value = at(line, p)[k] * weights[static_cast<size_t>(centre)];
                        for (int j = 1; j <= centre; ++j) {
                            value +=
                                (at(line, std::max(p - j, 0))[k] + at(line, std::min(p + j, length - 1))[k]) *
                                weights[static_cast<size_t>(centre + j)];
                        }
                        at(line, p)[k] = static_cast<uint8_t>(std::trunc(std::fabs(value / total)));
                    }
                }
            }
        };
        pass(reference.rows, reference.cols,
             [&](int r, int col) -> cv::Vec3b& { return reference.at<cv::Vec3b>(r, col); });
        pass(reference.cols, reference.rows,
             [&](int col, int r) -> cv::Vec3b& { return reference.at<cv::Vec3b>(r, col); });

        BitmapPtr bitmap = fromMat(photo);
        ASSERT_EQ(QRZL_Gaussian(bitmap.get(), c.spread, c.size), QRZL_OK);
        const cv::Mat ours = toMat(bitmap.get());
        expectEqualIn(ours, reference, whole(ours), "spread " + std::to_string(c.spread));
    }
}
