// Mosaic image, black subtraction, full colour reconstruction and the 2 x 2 block method.
#include "TestImages.h"
#include "virklink/display/HistogramCounter.h"
#include "virklink/display/TDisplayPipeline.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numeric>

namespace display {
namespace {

using test::frameOver;
using test::plainSettings;

// Format_BGR888 stores blue, green and red bytes, so they are returned reversed as red, green and
// blue. It only fits 3-byte images such as the pipeline's.
std::array<int, 3> rgbAt(const QImage& image, int x, int y) {
    const uint8_t* p = image.constScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Sensor black reference: blue = x, green = 2 y, red = 5 + x + y.
QImage blackReference(int width, int height) {
    // Each channel has its own formula, so a wrong channel or offset shows as a wrong number. The
    // byte casts would wrap past 255, which these small sizes never reach.
    QImage black(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = black.scanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(2 * y);
            p[2] = static_cast<uint8_t>(5 + x + y);
        }
    }
    return black;
}

TEST(DisplayMosaicImage, BlackSubtractionPerMosaicColourAndClampedAtZero) {
    const QImage black = blackReference(6, 4);
    QImage hostBlack(6, 4, QImage::Format_BGR888);
    hostBlack.fill(Qt::black);
    // AOI (2, 1)-(4, 2): 3 x 2 pixels, all 100 except (row 1, col 0) = 5.
    const std::vector<uint8_t> raw{100, 100, 100, 5, 100, 100};
    FrameInput frame = frameOver(raw, 3, 2);
    // With the AOI at (2, 1), AOI pixel (0, 0) is compared with black pixel (2, 1), so the black
    // image is read at the AOI's offset and not from its origin.
    frame.aoi = AoiRect{2, 1, 4, 2};
    frame.blackReference = &black;
    frame.hostBlack = &hostBlack;

    struct Case {
        const char* what;
        bool colour;
        int32_t phase;
        bool subtract;
        bool host;
        // Mosaic bytes (red, green, blue) of AOI pixels (0,0), (0,1), (1,0), (1,1).
        std::array<std::array<int, 3>, 4> expected;
    };
    const Case cases[] = {
        // Red at (0,0) against red 5+2+1; green at (0,1) against 2; green (1,0) 5-4-3 < 0; blue (1,1)
        // against 3.
        {"colour phase 1", true, 1, true, false, {{{89, 0, 0}, {0, 95, 0}, {0, 0, 0}, {0, 0, 94}}}},
        // Phase 0: green (0,0) against 2, red (0,1) against 5+3+1, blue (1,0) against 2 -> 0, green (1,1)
        // against 4.
        {"colour phase 0", true, 0, true, false, {{{0, 95, 0}, {88, 0, 0}, {0, 0, 0}, {0, 93, 0}}}},
        // Mono: the largest subtraction is the one against the smallest black byte.
        {"mono", false, 1, true, false, {{{95, 95, 95}, {95, 95, 95}, {0, 0, 0}, {94, 94, 94}}}},
        {"mono host black", false, 1, false, true, {{{97, 97, 97}, {97, 97, 97}, {2, 2, 2}, {97, 97, 97}}}},
        {"mono without black",
         false,
         1,
         false,
         false,
         {{{100, 100, 100}, {100, 100, 100}, {5, 5, 5}, {100, 100, 100}}}},
    };
    for (const Case& c : cases) {
        DisplaySettings settings = plainSettings();
        settings.subtractBlack = c.subtract;
        settings.useHostBlack = c.host;
        // The expected bytes amount to raw minus black minus blackMinimum, clamped at 0. For
        // colour phase 1, AOI pixel (0, 0) is red at black (2, 1), red 5 + 2 + 1 = 8, giving 100 -
        // 8 - 3 = 89. With the all-black host image the result is 100 - 3 = 97.
        settings.blackMinimum = 3;
        // With neither subtraction, blackMinimum is 0 as well, so the mosaic must equal the raw
        // bytes.
        if (!c.subtract && !c.host) {
            settings.blackMinimum = 0;
        }
        WhiteBalanceState wb;
        TDisplayPipeline pipeline;
        ASSERT_EQ(pipeline.BuildDisplayImage(frame, SensorLayout{c.colour, c.phase}, settings, wb), 0)
            << c.what;
        const QImage& mosaic = pipeline.mosaicImage();
        ASSERT_EQ(mosaic.size(), QSize(3, 2));
        // Positions are (x, y) while the expected list is in (row, column) order, so entry 1 is x
        // 1, y 0.
        const std::array<std::array<int, 2>, 4> positions{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}; // (x, y)
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rgbAt(mosaic, positions[i][0], positions[i][1]), c.expected[i])
                << c.what << " pixel " << i;
        }
    }
}

// A 3 x 3 colour frame (phase 1) whose every pixel is a border pixel, computed by hand:
//   R 100  G 50  R 120        green plane   55 50 60      differences (G - M) at R/B:
//   G 60   B 30  G 70                       60 55 70        -45 . -60
//   R 90   G 40  R 110                      50 40 55         .  25  .     -40 . -55
TEST(DisplayFullReconstruction, BorderPixelsUseOnlyNeighboursInside) {
    const std::vector<uint8_t> raw{100, 50, 120, 60, 30, 70, 90, 40, 110};
    WhiteBalanceState wb;
    // Mode 0 here; the default mode 4 balances the frame to grey and would change the
    // hand-computed values.
    wb.setMode(0);
    TDisplayPipeline pipeline;
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(raw, 3, 3), SensorLayout{true, 1}, plainSettings(), wb),
              0);
    const QImage& d = pipeline.displayImage();
    struct Expect {
        int x, y;
        std::array<int, 3> rgb;
    };
    const Expect expected[] = {
        {0, 0, {100, 55, 30}}, // blue: 55 - 25 (one diagonal)
        {1, 0, {102, 50, 25}}, // red: 50 - trunc(-105 / 2) = 50 + 52; blue from below only
        {1, 1, {105, 55, 30}}, // red: 55 - (-200 / 4)
        {0, 1, {102, 60, 35}}, // red above and below: 60 - trunc(-85 / 2); blue from the right only
        {2, 2, {110, 55, 30}},
        {2, 1, {127, 70, 45}}, // red: 70 - trunc((-60 - 55) / 2) = 70 + 57; blue: 70 - 25
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(rgbAt(d, e.x, e.y), e.rgb) << "pixel " << e.x << "," << e.y;
    }
}

// Independent computation of the reconstruction with OpenCV filters: sums of neighbours by
// filter2D, means by truncating division. Valid where every value it reads comes from complete
// neighbourhoods: 2 pixels from the border, 3 with smoothing.
cv::Mat referenceReconstruction(const std::vector<uint8_t>& raw, int w, int h, int32_t phase, bool smooth) {
    // The matrix wraps the raw bytes without copying them; const_cast is only needed for the
    // constructor, and the data is never written.
    cv::Mat mosaic(h, w, CV_8U, const_cast<uint8_t*>(raw.data()));
    cv::Mat M;
    mosaic.convertTo(M, CV_32F);
    cv::Mat greenMask(h, w, CV_32F);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            greenMask.at<float>(r, c) = mosaicColourAt(r, c, phase) == MosaicColour::Green ? 1.0f : 0.0f;
        }
    }
    const cv::Mat cross = (cv::Mat_<float>(3, 3) << 0, 1, 0, 1, 0, 1, 0, 1, 0);
    const cv::Mat diagonal = (cv::Mat_<float>(3, 3) << 1, 0, 1, 0, 0, 0, 1, 0, 1);
    const cv::Mat sideways = (cv::Mat_<float>(3, 3) << 0, 0, 0, 1, 0, 1, 0, 0, 0);
    const cv::Mat upDown = (cv::Mat_<float>(3, 3) << 0, 1, 0, 0, 0, 0, 0, 1, 0);
    const auto filter = [](const cv::Mat& in, const cv::Mat& kernel) {
        cv::Mat out;
        cv::filter2D(in, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
        return out;
    };

    // At a red or blue pixel all four cross neighbours are green, so the masked sum divided by 4
    // and floored is the green estimate there.
    cv::Mat crossSum = filter(M.mul(greenMask), cross);
    cv::Mat G(h, w, CV_32F);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            G.at<float>(r, c) = greenMask.at<float>(r, c) > 0 ? M.at<float>(r, c)
                                                              : std::floor(crossSum.at<float>(r, c) / 4.0f);
        }
    }
    if (smooth) {
        cv::Mat box;
        // The 3 x 3 box sum, floored after dividing by 9, replaces green only at interior pixels;
        // the outer ring keeps the unsmoothed values.
        cv::boxFilter(G, box, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_REFLECT);
        cv::Mat smoothed = G.clone();
        for (int r = 1; r + 1 < h; ++r) {
            for (int c = 1; c + 1 < w; ++c) {
                smoothed.at<float>(r, c) = std::floor(box.at<float>(r, c) / 9.0f);
            }
        }
        G = smoothed;
    }
    // D holds the green minus mosaic difference at every pixel. Red and blue are then rebuilt as
    // green minus the mean difference of their neighbours of that colour.
    const cv::Mat D = G - M;
    const cv::Mat diag = filter(D, diagonal);
    const cv::Mat side = filter(D, sideways);
    const cv::Mat vert = filter(D, upDown);
    const auto clampByte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };

    cv::Mat out(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int r = 1; r + 1 < h; ++r) {
        for (int c = 1; c + 1 < w; ++c) {
            const float g = G.at<float>(r, c);
            const float m = M.at<float>(r, c);
            float red = 0, blue = 0;
            switch (mosaicColourAt(r, c, phase)) {
            case MosaicColour::Red:
                red = m;
                // trunc rounds toward zero, so a negative sum such as -105 / 2 gives -52, as in
                // the hand-computed border test, where floor would give -53.
                blue = g - std::trunc(diag.at<float>(r, c) / 4.0f);
                break;
            case MosaicColour::Blue:
                blue = m;
                red = g - std::trunc(diag.at<float>(r, c) / 4.0f);
                break;
            case MosaicColour::Green: {
                const float fromSide = g - std::trunc(side.at<float>(r, c) / 2.0f);
                const float fromAbove = g - std::trunc(vert.at<float>(r, c) / 2.0f);
                // In both phases red lies on even rows, so at a green pixel on an even row red
                // comes from the side neighbours and blue from above and below, and the other way
                // round on odd rows.
                const bool redRow = r % 2 == 0;
                red = redRow ? fromSide : fromAbove;
                blue = redRow ? fromAbove : fromSide;
                break;
            }
            }
            // Only interior pixels are written, in OpenCV's blue, green, red order; the border
            // stays 0 and is left out by the callers' margins.
            out.at<cv::Vec3b>(r, c) = cv::Vec3b(clampByte(blue), clampByte(g), clampByte(red));
        }
    }
    return out;
}

TEST(DisplayFullReconstruction, InteriorMatchesIndependentComputationOnPhotographs) {
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        const cv::Mat photo = test::loadPhoto(name);
        for (int32_t phase : {0, 1}) {
            for (bool smooth : {false, true}) {
                const auto raw = test::mosaicFromPhoto(photo, phase);
                DisplaySettings settings = plainSettings();
                settings.smoothColour = smooth;
                WhiteBalanceState wb;
                wb.setMode(0);
                TDisplayPipeline pipeline;
                ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(raw, photo.cols, photo.rows),
                                                     SensorLayout{true, phase}, settings, wb),
                          0);
                const cv::Mat ours = test::toMat(pipeline.displayImage());
                const cv::Mat expected = referenceReconstruction(raw, photo.cols, photo.rows, phase, smooth);
                // BORDER_REFLECT makes the reference wrong near the edges, so only pixels 2 from
                // the border, or 3 with smoothing, are compared, and they must match exactly.
                const int margin = smooth ? 3 : 2;
                const cv::Rect interior(margin, margin, photo.cols - 2 * margin, photo.rows - 2 * margin);
                cv::Mat difference;
                cv::absdiff(ours(interior), expected(interior), difference);
                EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0)
                    << name << " phase " << phase << (smooth ? " smoothed" : "");
            }
        }
    }
}

// OpenCV's own demosaicing is bilinear, ours estimates red and blue from colour differences:
// they agree on smooth areas and differ at sharp colour edges. Over the interior (3-pixel margin)
// the mean absolute difference stays below 3 levels and 95 % of the samples within 12 levels.
TEST(DisplayFullReconstruction, CloseToOpenCvDemosaicing) {
    struct PhaseCode {
        int32_t phase;
        int code;
    };
    // Red at (0,0) is OpenCV's "BG" pattern, red at (0,1) its "GB" pattern.
    const PhaseCode codes[] = {{1, cv::COLOR_BayerBG2BGR}, {0, cv::COLOR_BayerGB2BGR}};
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        const cv::Mat photo = test::loadPhoto(name);
        for (const PhaseCode& pc : codes) {
            const auto raw = test::mosaicFromPhoto(photo, pc.phase);
            WhiteBalanceState wb;
            wb.setMode(0);
            TDisplayPipeline pipeline;
            ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(raw, photo.cols, photo.rows),
                                                 SensorLayout{true, pc.phase}, plainSettings(), wb),
                      0);
            cv::Mat bayer(photo.rows, photo.cols, CV_8U, const_cast<uint8_t*>(raw.data()));
            cv::Mat reference;
            cv::cvtColor(bayer, reference, pc.code);
            const cv::Rect interior(3, 3, photo.cols - 6, photo.rows - 6);
            cv::Mat difference;
            cv::absdiff(test::toMat(pipeline.displayImage())(interior), reference(interior), difference);
            // The difference is reshaped to one channel so the mean and the 12-level share count
            // red, green and blue samples alike.
            const cv::Scalar mean = cv::mean(difference.reshape(1));
            EXPECT_LT(mean[0], 3.0) << name << " phase " << pc.phase;
            const cv::Mat within = difference.reshape(1) <= 12;
            const double share =
                static_cast<double>(cv::countNonZero(within)) / static_cast<double>(within.total());
            EXPECT_GT(share, 0.95) << name << " phase " << pc.phase;
        }
    }
}

// Both colour methods count the histograms while they write; the counts must describe the
// display image after gamma and before enhancement, as an independent count of it does.
TEST(DisplayFullReconstruction, HistogramsDescribeTheWrittenImage) {
    const cv::Mat photo = test::loadPhoto("coffee.png");
    const auto raw = test::mosaicFromPhoto(photo, 1);
    struct Case {
        int32_t chroma;
        int32_t gamma;
        bool boost;
    };
    // The cases cover neutral chroma, raised and zero chroma with different gammas, and the 2 x 2
    // block method, each compared channel by channel with a count made afterwards.
    for (const Case c : {Case{100, 0, false}, Case{150, 2, false}, Case{0, 3, false}, Case{100, 1, true}}) {
        DisplaySettings settings = plainSettings();
        settings.chroma = c.chroma;
        settings.gamma = c.gamma;
        settings.speedBoost = c.boost;
        WhiteBalanceState wb;
        TDisplayPipeline pipeline;
        ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(raw, photo.cols, photo.rows), SensorLayout{true, 1},
                                             settings, wb),
                  0);
        Histograms counted;
        computeHistograms(pipeline.displayImage(), counted);
        EXPECT_EQ(pipeline.histograms().red, counted.red) << c.chroma << " " << c.gamma;
        EXPECT_EQ(pipeline.histograms().green, counted.green);
        EXPECT_EQ(pipeline.histograms().blue, counted.blue);
        EXPECT_EQ(pipeline.histograms().luminance, counted.luminance);
    }
}

TEST(DisplayWhiteBalanceMode4, TablesComeFromTheFrameBeingConvertedAndStayUntilTheModeIsSet) {
    const int w = 8, h = 8;
    // Builds a phase 1 mosaic where every red, green and blue pixel has one fixed value, so the
    // colour means of the frame are exactly those values.
    const auto flatMosaic = [&](uint8_t red, uint8_t green, uint8_t blue) {
        std::vector<uint8_t> raw(static_cast<std::size_t>(w * h));
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const auto colour = mosaicColourAt(r, c, 1);
                raw[static_cast<std::size_t>(r * w + c)] = colour == MosaicColour::Red     ? red
                                                           : colour == MosaicColour::Green ? green
                                                                                           : blue;
            }
        }
        return raw;
    };
    const auto everyPixelIs = [&](const QImage& image, std::array<int, 3> rgb) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (rgbAt(image, x, y) != rgb) {
                    return false;
                }
            }
        }
        return true;
    };
    WhiteBalanceState wb; // mode 4, tables not built
    TDisplayPipeline pipeline;
    const auto first = flatMosaic(100, 200, 50);
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(first, w, h), SensorLayout{true, 1}, plainSettings(), wb),
              0);
    // On the first frame the tables are built from this frame's means: red is scaled by 200 / 100
    // = 2 and blue by 200 / 50 = 4, giving 200 in every channel.
    EXPECT_EQ(wb.measuredMeans, (std::array<int32_t, 3>{100, 200, 50}));
    EXPECT_EQ(wb.referenceLevels, (std::array<int16_t, 3>{100, 200, 50}));
    EXPECT_TRUE(everyPixelIs(pipeline.displayImage(), {200, 200, 200}))
        << "balanced to grey in the first frame";

    const auto second = flatMosaic(50, 200, 50);
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(second, w, h), SensorLayout{true, 1}, plainSettings(), wb),
              0);
    EXPECT_EQ(wb.measuredMeans, (std::array<int32_t, 3>{50, 200, 50}));
    // The means are measured again, but the tables stay: red 50 x 2 = 100 and blue 50 x 4 = 200.
    EXPECT_TRUE(everyPixelIs(pipeline.displayImage(), {100, 200, 200})) << "old tables: red 50 x 2";

    // Setting the mode again drops the tables, so the next frame rebuilds them from its own means
    // and gives grey again.
    wb.setMode(4);
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(second, w, h), SensorLayout{true, 1}, plainSettings(), wb),
              0);
    EXPECT_TRUE(everyPixelIs(pipeline.displayImage(), {200, 200, 200}));
}

TEST(DisplayBlockColour, WholeBlocksOnlyAndOddEdgesKeepTheirPixels) {
    // 5 x 3, phase 0: block (0,0) has green 10 / 30, red 20, blue 40.
    const std::vector<uint8_t> first{10, 20, 11, 21, 99, //
                                     40, 30, 41, 31, 99, //
                                     99, 99, 99, 99, 99};
    DisplaySettings settings = plainSettings();
    settings.speedBoost = true;
    settings.enhance = 4;     // not applied with SpeedBoost
    settings.outputSize = 12; // not applied with SpeedBoost
    WhiteBalanceState wb;
    wb.setMode(0);
    TDisplayPipeline pipeline;
    // Each whole 2 x 2 block gives one colour to its four pixels: red 20, the mean of greens 10
    // and 30, that is 20, and blue 40.
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(first, 5, 3), SensorLayout{true, 0}, settings, wb), 0);
    const QImage& d = pipeline.displayImage();
    // The display keeps the frame's 5 x 3 size even though only columns 0..3 and row 0..1 form
    // whole blocks.
    ASSERT_EQ(d.size(), QSize(5, 3));
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        EXPECT_EQ(rgbAt(d, x, y), (std::array<int, 3>{20, 20, 40}));
    }
    EXPECT_EQ(rgbAt(d, 2, 1), (std::array<int, 3>{21, 21, 41})); // greens 11 and 31 halve to 21
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(rgbAt(d, 4, y), (std::array<int, 3>{0, 0, 0})) << "last column stays as created";
    }
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(rgbAt(d, x, 2), (std::array<int, 3>{0, 0, 0})) << "last row stays as created";
    }
}

TEST(DisplayOddAoi, TinyFramesConvertWithoutReadingOutside) {
    struct Size {
        int w, h;
    };
    for (const Size s :
         {Size{1, 1}, Size{2, 1}, Size{1, 2}, Size{3, 1}, Size{1, 3}, Size{5, 4}, Size{7, 7}}) {
        // Every raw byte is 77, and each size runs in mono and colour, with and without the block
        // method, under the default settings.
        std::vector<uint8_t> raw(static_cast<std::size_t>(s.w * s.h), 77);
        for (bool colour : {false, true}) {
            for (bool boost : {false, true}) {
                DisplaySettings settings; // defaults: smoothing, enhancement 2
                settings.speedBoost = boost;
                WhiteBalanceState wb;
                TDisplayPipeline pipeline;
                ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(raw, s.w, s.h), SensorLayout{colour, 1},
                                                     settings, wb),
                          0);
                EXPECT_EQ(pipeline.displayImage().size(), QSize(s.w, s.h));
                EXPECT_EQ(pipeline.mosaicImage().size(), QSize(s.w, s.h));
                const auto& counts = pipeline.histograms().luminance;
                // The luminance counts must add up to the pixel count, so no pixel is counted
                // twice or skipped at the edges.
                EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), s.w * s.h)
                    << "every pixel counted once, " << s.w << " x " << s.h;
                // Even where a colour has no pixel in the frame, such as blue in a 1 x 1 phase 1
                // frame, its measured mean is at least 1.
                for (int32_t mean : wb.measuredMeans) {
                    EXPECT_GE(mean, 1);
                }
            }
        }
    }
    // A lone red pixel has no neighbour: green 0, blue 0, red kept.
    const std::vector<uint8_t> one{90};
    WhiteBalanceState wb;
    wb.setMode(0);
    TDisplayPipeline pipeline;
    ASSERT_EQ(pipeline.BuildDisplayImage(frameOver(one, 1, 1), SensorLayout{true, 1}, plainSettings(), wb),
              0);
    EXPECT_EQ(rgbAt(pipeline.displayImage(), 0, 0), (std::array<int, 3>{90, 0, 0}));
}

} // namespace
} // namespace display
