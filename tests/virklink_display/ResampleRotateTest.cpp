// Output size (Lanczos-3 with mirrored edges) and rotation.
#include "TestImages.h"
#include "virklink/display/LanczosResampler.h"
#include "virklink/display/Rotation.h"
#include "virklink/display/TDisplayPipeline.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

namespace display {
namespace {

// Direct two-dimensional evaluation in double precision, written from the definition: the
// kernel sinc(x) sinc(x/3) on |x| < 3, stretched by the ratio when shrinking, weights normalised
// per axis, samples past an edge mirrored.
cv::Mat directLanczos(const cv::Mat& src, int width, int height) {
    // At 0 the sinc terms are 0/0, so the kernel returns their limit, 1.
    const auto kernel = [](double x) {
        x = std::abs(x);
        if (x < 1e-12)
            return 1.0;
        if (x >= 3.0)
            return 0.0;
        const double px = std::numbers::pi * x;
        return std::sin(px) / px * std::sin(px / 3.0) / (px / 3.0);
    };
    // Reflection repeats the edge pixel: -1 maps to 0, -2 to 1 and n to n - 1. The loop handles
    // taps that reach more than one image length past an edge.
    const auto mirror = [](int i, int n) {
        while (i < 0 || i >= n)
            i = i < 0 ? -1 - i : 2 * n - 1 - i;
        return i;
    };
    // The output position is mapped to its centre in input coordinates, (pos + 0.5) × ratio - 0.5.
    // For 61 → 122 the ratio is 0.5, so output 0 centres at -0.25. When shrinking, the stretch
    // widens the support to 3 × ratio input pixels.
    const auto taps = [&](int outLen, int inLen, int pos) {
        const double ratio = static_cast<double>(inLen) / outLen;
        const double stretch = std::max(1.0, ratio);
        const double centre = (pos + 0.5) * ratio - 0.5;
        std::vector<std::pair<int, double>> t;
        double total = 0.0;
        // The bounds reach one pixel past the support on each side. Taps whose weight is 0 are
        // dropped, so the extra pixels cost nothing.
        for (int i = static_cast<int>(std::floor(centre - 3 * stretch)) - 1; i <= centre + 3 * stretch + 1;
             ++i) {
            const double w = kernel((i - centre) / stretch);
            if (w != 0.0) {
                t.emplace_back(mirror(i, inLen), w);
                total += w;
            }
        }
        // Normalising makes each axis's weights sum to 1, so a flat input stays flat.
        for (auto& p : t)
            p.second /= total;
        return t;
    };
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const auto ty = taps(height, src.rows, y);
        for (int x = 0; x < width; ++x) {
            const auto tx = taps(width, src.cols, x);
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0.0;
                for (const auto& [iy, wy] : ty)
                    for (const auto& [ix, wx] : tx)
                        sum += wy * wx * src.at<cv::Vec3b>(iy, ix)[ch];
                // nearbyint rounds half to even under the default rounding mode, and saturate_cast
                // clamps ringing to 0 to 255.
                out.at<cv::Vec3b>(y, x)[ch] = cv::saturate_cast<uint8_t>(std::nearbyint(sum));
            }
        }
    }
    return out;
}

TEST(DisplayLanczos, MatchesDirectEvaluationWhenEnlargingAndShrinking) {
    const cv::Mat photo = test::loadPhoto("coffee.png");
    const cv::Mat crop = photo(cv::Rect(200, 120, 61, 47)).clone(); // odd sizes, strong detail
    struct Case {
        int w, h;
    };
    // The cases double the size, enlarge by about 1.5, shrink and keep the size.
    for (const Case c : {Case{122, 94}, Case{91, 70}, Case{40, 30}, Case{61, 47}}) {
        const QImage ours = resampleLanczos3(test::toImage(crop), c.w, c.h);
        ASSERT_EQ(ours.size(), QSize(c.w, c.h));
        cv::Mat difference;
        cv::absdiff(test::toMat(ours), directLanczos(crop, c.w, c.h), difference);
        double largest = 0;
        cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
        // Single-precision intermediate values may move a result across a rounding boundary.
        EXPECT_LE(largest, 1.0) << c.w << " x " << c.h;
    }
}

// OpenCV has Lanczos-4 (8 taps) rather than Lanczos-3: the kernels differ in their outer lobes,
// so on the interior of a doubled photograph the results agree within one level on average and
// within 12 levels everywhere.
TEST(DisplayLanczos, CloseToOpenCvLanczosOnAPhotograph) {
    const cv::Mat photo = test::loadPhoto("astronaut.png");
    const QImage ours = resampleLanczos3(test::toImage(photo), 2 * photo.cols, 2 * photo.rows);
    cv::Mat reference;
    cv::resize(photo, reference, cv::Size(2 * photo.cols, 2 * photo.rows), 0, 0, cv::INTER_LANCZOS4);
    // Lanczos-4 reaches 4 input pixels, which is 8 output pixels after doubling. This margin
    // leaves out the pixels whose taps touch the edge.
    const cv::Rect interior(8, 8, 2 * photo.cols - 16, 2 * photo.rows - 16);
    cv::Mat difference;
    cv::absdiff(test::toMat(ours)(interior), reference(interior), difference);
    EXPECT_LT(cv::mean(difference.reshape(1))[0], 1.0);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 12.0);
}

TEST(DisplayLanczos, FlatImageStaysFlatUpToTheEdges) {
    QImage flat(9, 5, QImage::Format_BGR888);
    flat.fill(QColor(10, 128, 250));
    // Because the weights of each axis sum to 1, every output pixel of a flat image gets the same
    // value. That includes pixels whose taps were mirrored.
    const QImage big = resampleLanczos3(flat, 27, 15);
    QImage expected(27, 15, QImage::Format_BGR888);
    expected.fill(QColor(10, 128, 250));
    EXPECT_EQ(big, expected) << "mirrored edges add no ringing at the border";
}

TEST(DisplayOutputSize, ModesGiveTheirSizes) {
    struct Case {
        int32_t mode;
        QSize size;
    };
    const Case cases[] = {{0, {333, 201}},  {1, {1920, 1080}}, {2, {1280, 720}}, {3, {1280, 1024}},
                          {4, {640, 480}},  {11, {499, 301}},  {12, {666, 402}}, {13, {832, 502}},
                          {14, {999, 603}}, {7, {333, 201}}};
    for (const Case& c : cases) {
        EXPECT_EQ(outputSizeFor(c.mode, QSize(333, 201)), c.size) << c.mode;
    }
}

TEST(DisplayOutputSize, PipelineResizesUnlessUpscalingIsIgnored) {
    const std::vector<uint8_t> raw(static_cast<std::size_t>(33 * 21), 120);
    struct Case {
        int32_t mode;
        bool ignore;
        int32_t rotation;
        QSize size;
    };
    // Rotation happens before resizing: the 90° cases start from 21 × 33. A fixed size such as
    // mode 4 is reached whatever the rotation.
    const Case cases[] = {
        {12, true, 0, {33, 21}},                                // IgnoreUpscaling keeps the AOI size
        {12, false, 0, {66, 42}},    {11, false, 90, {31, 49}}, // 21 x 33 after rotation, times 1.5 truncated
        {4, false, 270, {640, 480}}, {0, false, 90, {21, 33}},
    };
    for (const Case& c : cases) {
        DisplaySettings settings = test::plainSettings();
        settings.outputSize = c.mode;
        settings.ignoreUpscaling = c.ignore;
        settings.rotation = c.rotation;
        WhiteBalanceState wb;
        TDisplayPipeline pipeline;
        ASSERT_EQ(pipeline.BuildDisplayImage(test::frameOver(raw, 33, 21), SensorLayout{}, settings, wb), 0);
        EXPECT_EQ(pipeline.displayImage().size(), c.size) << c.mode << " " << c.ignore << " " << c.rotation;
    }
}

TEST(DisplayRotation, QuarterTurnsMovePixelsAndSwapSizes) {
    // 3 x 2 image with distinct pixels: value = 10 x (row + 1) + column.
    QImage image(3, 2, QImage::Format_BGR888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::fill_n(image.scanLine(y) + 3 * x, 3, static_cast<uint8_t>(10 * (y + 1) + x));
    // All three bytes of each pixel are equal, so reading byte 0 is enough.
    const auto rows = [](const QImage& img) {
        std::vector<std::vector<int>> v(static_cast<std::size_t>(img.height()));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                v[static_cast<std::size_t>(y)].push_back(img.constScanLine(y)[3 * x]);
        return v;
    };
    using Rows = std::vector<std::vector<int>>;
    EXPECT_EQ(rows(rotateDisplayImage(image, 0)), (Rows{{10, 11, 12}, {20, 21, 22}}));
    // A clockwise quarter turn makes the first output row the left column read from bottom to top.
    EXPECT_EQ(rows(rotateDisplayImage(image, 90)), (Rows{{20, 10}, {21, 11}, {22, 12}})); // clockwise
    EXPECT_EQ(rows(rotateDisplayImage(image, 180)), (Rows{{22, 21, 20}, {12, 11, 10}}));
    EXPECT_EQ(rows(rotateDisplayImage(image, 270)), (Rows{{12, 22}, {11, 21}, {10, 20}})); // 180 then 90
    // Two rotations must compose as their sum of angles.
    EXPECT_EQ(rotateDisplayImage(rotateDisplayImage(image, 180), 90), rotateDisplayImage(image, 270));
}

} // namespace
} // namespace display
