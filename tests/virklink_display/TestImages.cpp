/*
 * Builds test inputs from photographs in the test data directory: raw mosaic bytes following
 * mosaicColourAt, grey bytes from the green channel, and frames that point at such bytes with an
 * AOI covering them. Images are copied row by row between OpenCV and Qt. plainSettings turns off
 * every colour change so that pipeline tests see raw values.
 */
#include "TestImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace display::test {

cv::Mat loadPhoto(const std::string& name) {
    const std::string path = std::string(KESTRYL_TESTDATA_DIR) + "/" + name;
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    // EXPECT rather than ASSERT lets the helper return, so callers receive an empty matrix and
    // carry on.
    EXPECT_FALSE(image.empty()) << "missing test photograph " << path;
    return image;
}

std::vector<uint8_t> mosaicFromPhoto(const cv::Mat& bgr, int32_t bayerPhase) {
    std::vector<uint8_t> raw(static_cast<std::size_t>(bgr.cols) * bgr.rows);
    for (int r = 0; r < bgr.rows; ++r) {
        for (int c = 0; c < bgr.cols; ++c) {
            const cv::Vec3b px = bgr.at<cv::Vec3b>(r, c);
            const auto colour = mosaicColourAt(r, c, bayerPhase);
            // The index is the BGR byte of the pixel's mosaic colour: 2 for red, 1 for green, 0
            // for blue.
            const int byte = colour == MosaicColour::Red ? 2 : colour == MosaicColour::Green ? 1 : 0;
            raw[static_cast<std::size_t>(r) * bgr.cols + c] = px[byte];
        }
    }
    return raw;
}

std::vector<uint8_t> greyFromPhoto(const cv::Mat& bgr) {
    std::vector<uint8_t> raw(static_cast<std::size_t>(bgr.cols) * bgr.rows);
    for (int r = 0; r < bgr.rows; ++r) {
        for (int c = 0; c < bgr.cols; ++c) {
            raw[static_cast<std::size_t>(r) * bgr.cols + c] = bgr.at<cv::Vec3b>(r, c)[1];
        }
    }
    return raw;
}

FrameInput frameOver(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    FrameInput frame;
    // The frame only points at the vector's bytes. The vector must outlive every use of the frame.
    frame.pixels = pixels.data();
    frame.size = pixels.size();
    frame.pixelOffset = 0;
    // The AOI's right and bottom are inclusive, so width 16 gives right = 15.
    frame.aoi = AoiRect{0, 0, width - 1, height - 1};
    return frame;
}

cv::Mat toMat(const QImage& image) {
    // Rows are copied one at a time because Qt pads each scan line to a multiple of 4 bytes. A
    // 3-byte pixel row is not contiguous with the next one.
    cv::Mat out(image.height(), image.width(), CV_8UC3);
    for (int r = 0; r < image.height(); ++r) {
        std::copy(image.constScanLine(r), image.constScanLine(r) + 3 * image.width(), out.ptr<uint8_t>(r));
    }
    return out;
}

QImage toImage(const cv::Mat& bgr) {
    QImage out(bgr.cols, bgr.rows, QImage::Format_BGR888);
    for (int r = 0; r < bgr.rows; ++r) {
        std::copy(bgr.ptr<uint8_t>(r), bgr.ptr<uint8_t>(r) + 3 * bgr.cols, out.scanLine(r));
    }
    return out;
}

DisplaySettings plainSettings() {
    DisplaySettings s;
    s.smoothColour = false;
    s.enhance = 0;
    s.gamma = 0;
    // A chroma of 100 is the percentage that leaves colour differences unscaled.
    s.chroma = 100;
    return s;
}

} // namespace display::test
