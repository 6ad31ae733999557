// BuildDisplayImage as a whole: frame layout, missing data, mono path with tone steps.
#include "TestImages.h"
#include "virklink/display/TDisplayPipeline.h"

#include <gtest/gtest.h>

namespace display {
namespace {

// Each of the four bad frames must return -1, add one log line and leave both images equal to
// those of the good build. So the log ends with exactly four identical messages.
TEST(DisplayPipeline, MissingOrShortPixelDataIsLoggedAndKeepsThePreviousImages) {
    QStringList log;
    TDisplayPipeline pipeline([&](const QString& text) { log << text; });
    const std::vector<uint8_t> raw(static_cast<std::size_t>(16 * 8), 90);
    WhiteBalanceState wb;
    ASSERT_EQ(
        pipeline.BuildDisplayImage(test::frameOver(raw, 16, 8), SensorLayout{}, test::plainSettings(), wb),
        0);
    // copy() detaches the snapshots, so the later comparisons do not depend on whether the
    // pipeline writes into the same buffers.
    const QImage display = pipeline.displayImage().copy();
    const QImage mosaic = pipeline.mosaicImage().copy();

    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> shortFrame(16 * 8 - 1, 10);
    FrameInput withHeader = test::frameOver(raw, 16, 8);
    withHeader.pixelOffset = 384; // a live frame's header would not fit in front of these pixels
    const FrameInput bad[] = {test::frameOver(empty, 16, 8), test::frameOver(shortFrame, 16, 8), withHeader,
                              test::frameOver(raw, 0, 8)};
    for (const FrameInput& frame : bad) {
        EXPECT_EQ(pipeline.BuildDisplayImage(frame, SensorLayout{}, test::plainSettings(), wb), -1);
        EXPECT_EQ(pipeline.displayImage(), display);
        EXPECT_EQ(pipeline.mosaicImage(), mosaic);
    }
    EXPECT_EQ(log, QStringList(4, QStringLiteral("Gimage Data disappeared! ")));
}

// The AOI {6, 4, 9, 5} spans columns 6 to 9 and rows 4 to 5, giving a 4 × 2 mosaic. Its pixels are
// read from offset 384 on, while the black reference is indexed in sensor coordinates.
TEST(DisplayPipeline, LiveFramePixelsStartAfterTheHeaderAndSensorOffsetPicksBlack) {
    std::vector<uint8_t> live(384 + 4 * 2, 0xEE); // header bytes first
    const uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::copy(pixels, pixels + 8, live.begin() + 384);
    QImage black(10, 10, QImage::Format_BGR888);
    black.fill(Qt::black);
    // Format_BGR888 stores blue, green, red, so byte 3 × 6 + 1 is the green of column 6. Only that
    // one value is nonzero, so only AOI (1, 0) loses anything: 50 - 7.
    black.scanLine(5)[3 * 6 + 1] = 7; // sensor (6, 5), green byte
    FrameInput frame;
    frame.pixels = live.data();
    frame.size = live.size();
    frame.pixelOffset = 384;
    frame.aoi = AoiRect{6, 4, 9, 5};
    frame.blackReference = &black;
    DisplaySettings settings = test::plainSettings();
    settings.subtractBlack = true;
    WhiteBalanceState wb;
    TDisplayPipeline pipeline;
    // The second member is the same phase that the colour mosaic test passes on to mosaicColourAt.
    ASSERT_EQ(pipeline.BuildDisplayImage(frame, SensorLayout{true, 1}, settings, wb), 0);
    const QImage& mosaic = pipeline.mosaicImage();
    ASSERT_EQ(mosaic.size(), QSize(4, 2));
    EXPECT_EQ(mosaic.constScanLine(0)[2], 10);     // red at AOI (0,0)
    EXPECT_EQ(mosaic.constScanLine(0)[3 + 1], 20); // green at AOI (0,1)
    EXPECT_EQ(mosaic.constScanLine(1)[1], 50 - 7); // green at AOI (1,0) = sensor (6,5)
    // Byte 3 × 3 is the blue byte of the fourth pixel in the row.
    EXPECT_EQ(mosaic.constScanLine(1)[3 * 3], 80); // blue at AOI (1,3)
}

// Colour mosaic rows of every width class (whole blocks of 16 pixels, a remainder, odd widths)
// and both phases: each pixel carries its raw value in its own colour's byte and 0 in the others.
TEST(DisplayPipeline, ColourMosaicKeepsEachValueInItsColour) {
    // The crop starts at (3, 7), so the photograph must be at least 104 pixels wide and 12 high
    // for the widest case.
    const cv::Mat photo = test::loadPhoto("coffee.png");
    for (const int32_t phase : {0, 1}) {
        // Widths 16 and 64 are whole blocks of 16. Widths 17, 35 and 101 leave remainders of 1, 3
        // and 5 and are odd.
        for (const int32_t width : {16, 17, 35, 64, 101}) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << ", width " << width);
            const int32_t height = 5;
            const std::vector<uint8_t> raw =
                test::greyFromPhoto(photo(cv::Rect(3, 7, width, height)).clone());
            WhiteBalanceState wb;
            TDisplayPipeline pipeline;
            ASSERT_EQ(pipeline.BuildDisplayImage(test::frameOver(raw, width, height),
                                                 SensorLayout{true, phase}, test::plainSettings(), wb),
                      0);
            const QImage& mosaic = pipeline.mosaicImage();
            ASSERT_EQ(mosaic.size(), QSize(width, height));
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t byte =
                        2 - static_cast<int32_t>(mosaicColourAt(y, x, phase)); // blue, green, red
                    for (int32_t b = 0; b < 3; ++b) {
                        // Only the byte of the pixel's own colour holds the raw value, and the
                        // other two must be exactly 0.
                        const uint8_t expected = b == byte ? raw[static_cast<std::size_t>(y * width + x)] : 0;
                        ASSERT_EQ(mosaic.constScanLine(y)[3 * x + b], expected) << "at " << x << ", " << y;
                    }
                }
            }
        }
    }
}

// The photograph's green channel goes through the mono path with gamma 2. Every output byte must
// be the gamma table entry of its raw value. Since 0.299 + 0.587 + 0.114 = 1, a grey pixel's
// luminance equals its value, so the green and luminance histograms both equal the counts of the
// mapped values.
TEST(DisplayPipeline, MonoPathAppliesGammaBeforeHistogramsOnPhotograph) {
    const cv::Mat photo = test::loadPhoto("camera.png");
    const auto raw = test::greyFromPhoto(photo);
    DisplaySettings settings = test::plainSettings();
    settings.gamma = 2;
    WhiteBalanceState wb;
    TDisplayPipeline pipeline;
    ASSERT_EQ(pipeline.BuildDisplayImage(test::frameOver(raw, photo.cols, photo.rows), SensorLayout{},
                                         settings, wb),
              0);
    const ToneTable gamma = gammaTable(2);
    const QImage& d = pipeline.displayImage();
    std::array<int32_t, 256> expected{};
    // allMatch gathers every pixel into one result, so a mismatch gives one failure rather than
    // one per pixel.
    bool allMatch = true;
    for (int y = 0; y < photo.rows; ++y) {
        for (int x = 0; x < photo.cols; ++x) {
            const uint8_t want = gamma[raw[static_cast<std::size_t>(y * photo.cols + x)]];
            const uint8_t* p = d.constScanLine(y) + 3 * x;
            allMatch = allMatch && p[0] == want && p[1] == want && p[2] == want;
            ++expected[want];
        }
    }
    EXPECT_TRUE(allMatch);
    EXPECT_EQ(pipeline.histograms().green, expected);
    EXPECT_EQ(pipeline.histograms().luminance, expected);

    // Enhancement runs after the histograms: they still describe the image before it.
    const QImage plain = d.copy();
    // Only enhance changes between the two builds. The same white balance state is passed again.
    settings.enhance = 3;
    ASSERT_EQ(pipeline.BuildDisplayImage(test::frameOver(raw, photo.cols, photo.rows), SensorLayout{},
                                         settings, wb),
              0);
    EXPECT_EQ(pipeline.histograms().green, expected);
    EXPECT_NE(pipeline.displayImage(), plain);
}

} // namespace
} // namespace display
