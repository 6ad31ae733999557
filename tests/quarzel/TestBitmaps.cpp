/*
 * Builds, reads, converts and compares pictures for the library tests, treating a library bitmap
 * as rows reached through QRZL_BitmapScanLine with three bytes per pixel in blue, green, red
 * order. CV_8UC3 rows use the same byte order, so fromMat, toMat and the bitmap comparison copy or
 * compare width * 3 bytes per row. makeBitmap, pixel, setPixel and makeKernel throw standard
 * exceptions on a failed creation, a bad size or a coordinate outside the bitmap. The rest report
 * differences as counts or shares.
 */
#include "tests/quarzel/TestBitmaps.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <stdexcept>

namespace quarzel_test {

// Each pixel goes through setPixel, so the fill uses the same bounds checks and byte layout as
// single-pixel writes.
BitmapPtr makeBitmap(int32_t width, int32_t height, Bgr fill) {
    BitmapPtr bitmap(QRZL_BitmapCreate(width, height));
    if (!bitmap)
        throw std::runtime_error("QRZL_BitmapCreate failed");
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            setPixel(bitmap.get(), x, y, fill);
    }
    return bitmap;
}

Bgr pixel(QRZL_Bitmap* bitmap, int32_t x, int32_t y) {
    const uint8_t* row = QRZL_BitmapScanLine(bitmap, y);
    // A null scan line is treated the same as a y outside the bitmap, and x is checked here
    // against the width.
    if (row == nullptr || x < 0 || x >= QRZL_BitmapWidth(bitmap))
        throw std::out_of_range("pixel outside bitmap");
    // Pixel x starts at byte 3 * x. For example, x = 2 reads bytes 6, 7 and 8 as blue, green and
    // red.
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

void setPixel(QRZL_Bitmap* bitmap, int32_t x, int32_t y, Bgr colour) {
    uint8_t* row = QRZL_BitmapScanLine(bitmap, y);
    if (row == nullptr || x < 0 || x >= QRZL_BitmapWidth(bitmap))
        throw std::out_of_range("pixel outside bitmap");
    std::memcpy(row + 3 * x, colour.data(), 3);
}

BitmapPtr fromMat(const cv::Mat& bgr) {
    // Any other type, such as a one-channel grey CV_8UC1, raises cv::Exception before anything is
    // allocated.
    CV_Assert(bgr.type() == CV_8UC3);
    BitmapPtr bitmap(QRZL_BitmapCreate(bgr.cols, bgr.rows));
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(QRZL_BitmapScanLine(bitmap.get(), y), bgr.ptr(y), bgr.cols * 3);
    return bitmap;
}

cv::Mat toMat(QRZL_Bitmap* bitmap) {
    cv::Mat out(QRZL_BitmapHeight(bitmap), QRZL_BitmapWidth(bitmap), CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        std::memcpy(out.ptr(y), QRZL_BitmapScanLine(bitmap, y), out.cols * 3);
    return out;
}

cv::Mat loadPhoto(const std::string& name) {
    // IMREAD_COLOR always gives three 8-bit channels in BGR order.
    cv::Mat image = cv::imread(std::string(KESTRYL_TESTDATA_DIR) + "/" + name, cv::IMREAD_COLOR);
    if (image.empty())
        throw std::runtime_error("cannot read test photograph " + name);
    return image;
}

bool samePixels(QRZL_Bitmap* a, QRZL_Bitmap* b) {
    if (QRZL_BitmapWidth(a) != QRZL_BitmapWidth(b) || QRZL_BitmapHeight(a) != QRZL_BitmapHeight(b))
        return false;
    for (int32_t y = 0; y < QRZL_BitmapHeight(a); ++y) {
        // Only width * 3 bytes are compared on each row, so any bytes beyond the last pixel of a
        // scan line are ignored.
        if (std::memcmp(QRZL_BitmapScanLine(a, y), QRZL_BitmapScanLine(b, y), QRZL_BitmapWidth(a) * 3) != 0)
            return false;
    }
    return true;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    // reshape(1) turns the picture into one channel so that != compares every byte on its own. The
    // size and type checks come first because != needs them to match.
    return a.size() == b.size() && a.type() == b.type() &&
           cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

cv::Mat noisePicture(int rows, int cols, uint64_t seed) {
    cv::Mat bgr(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound 256 is exclusive, so values cover 0..255. The same seed always yields the
    // same picture.
    rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    return bgr;
}

int maxAbsDifference(const cv::Mat& a, const cv::Mat& b) {
    return static_cast<int>(cv::norm(a, b, cv::NORM_INF));
}

double differingShare(const cv::Mat& a, const cv::Mat& b) {
    // The denominator assumes three channels: total() counts pixels, not channel values.
    return static_cast<double>(cv::countNonZero(a.reshape(1) != b.reshape(1))) /
           static_cast<double>(a.total() * 3);
}

MatrixPtr makeKernel(int32_t rows, int32_t cols, std::initializer_list<float> values) {
    MatrixPtr kernel(QRZL_NewMatrix(rows, cols));
    // If the count is wrong, the kernel that was already created is freed by MatrixPtr when the
    // exception unwinds. A 3 x 3 kernel needs exactly 9 values.
    if (!kernel || static_cast<int32_t>(values.size()) != rows * cols)
        throw std::invalid_argument("kernel size");
    auto it = values.begin();
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c)
            kernel->cells[r][c] = *it++;
    }
    return kernel;
}

} // namespace quarzel_test
