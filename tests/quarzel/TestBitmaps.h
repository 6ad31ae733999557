// Test helpers: owning handles for library bitmaps and records, pixel access,
// conversion to and from OpenCV images (both store blue, green, red) and
// comparisons of OpenCV pictures.
#pragma once

#include "quarzel/Quarzel.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace quarzel_test {

struct BitmapDeleter {
    void operator()(QRZL_Bitmap* b) const { QRZL_BitmapFree(b); }
};
using BitmapPtr = std::unique_ptr<QRZL_Bitmap, BitmapDeleter>;

struct ImageDeleter {
    void operator()(imagerec* i) const { QRZL_FreeImage(i); }
};
using ImagePtr = std::unique_ptr<imagerec, ImageDeleter>;

struct MatrixDeleter {
    void operator()(matrixrec* m) const { QRZL_FreeMatrix(m); }
};
using MatrixPtr = std::unique_ptr<matrixrec, MatrixDeleter>;

struct ComplexDeleter {
    void operator()(complex_imagerec* s) const { QRZL_FreeComplex(s); }
};
using ComplexPtr = std::unique_ptr<complex_imagerec, ComplexDeleter>;

// Blue, green, red as stored.
using Bgr = std::array<uint8_t, 3>;

BitmapPtr makeBitmap(int32_t width, int32_t height, Bgr fill = {0, 0, 0});
Bgr pixel(QRZL_Bitmap* bitmap, int32_t x, int32_t y);
void setPixel(QRZL_Bitmap* bitmap, int32_t x, int32_t y, Bgr colour);
// Grey level g in all three channels.
inline Bgr grey(uint8_t g) {
    return {g, g, g};
}

// Copies (library bitmap <-> CV_8UC3).
BitmapPtr fromMat(const cv::Mat& bgr);
cv::Mat toMat(QRZL_Bitmap* bitmap);

// A photograph of tests/data as a 24-bit bitmap (grey files are expanded to three equal channels).
cv::Mat loadPhoto(const std::string& name);

// Byte-exact equality of two bitmaps' pixels, or of two pictures' sizes, types and pixels.
bool samePixels(QRZL_Bitmap* a, QRZL_Bitmap* b);
bool samePixels(const cv::Mat& a, const cv::Mat& b);

// Deterministic pseudo-random 8-bit BGR picture.
cv::Mat noisePicture(int rows, int cols, uint64_t seed);
// Largest difference of any channel value.
int maxAbsDifference(const cv::Mat& a, const cv::Mat& b);
// Share of channel values that differ at all.
double differingShare(const cv::Mat& a, const cv::Mat& b);

MatrixPtr makeKernel(int32_t rows, int32_t cols, std::initializer_list<float> values);

} // namespace quarzel_test
