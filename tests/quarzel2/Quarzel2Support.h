// Test helpers: owning bitmap handles and conversions between library bitmaps and
// OpenCV matrices (both hold 24-bit pixels as blue, green, red bytes).
#pragma once

#include "quarzel/Quarzel.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <string>

namespace quarzel_test {

struct BitmapDeleter {
    void operator()(QRZL_Bitmap* bitmap) const { QRZL_BitmapFree(bitmap); }
};
using BitmapPtr = std::unique_ptr<QRZL_Bitmap, BitmapDeleter>;

struct ImageDeleter {
    void operator()(imagerec* image) const { QRZL_FreeImage(image); }
};
using ImagePtr = std::unique_ptr<imagerec, ImageDeleter>;

struct ComplexDeleter {
    void operator()(complex_imagerec* spectrum) const { QRZL_FreeComplex(spectrum); }
};
using ComplexPtr = std::unique_ptr<complex_imagerec, ComplexDeleter>;

inline BitmapPtr bitmapFromMat(const cv::Mat& bgr) {
    BitmapPtr bitmap(QRZL_BitmapCreate(bgr.cols, bgr.rows));
    for (int r = 0; r < bgr.rows; ++r) {
        std::memcpy(QRZL_BitmapScanLine(bitmap.get(), r), bgr.ptr<uint8_t>(r), static_cast<size_t>(bgr.cols) * 3);
    }
    return bitmap;
}

inline cv::Mat matFromBitmap(QRZL_Bitmap* bitmap) {
    cv::Mat bgr(QRZL_BitmapHeight(bitmap), QRZL_BitmapWidth(bitmap), CV_8UC3);
    for (int r = 0; r < bgr.rows; ++r) {
        std::memcpy(bgr.ptr<uint8_t>(r), QRZL_BitmapScanLine(bitmap, r), static_cast<size_t>(bgr.cols) * 3);
    }
    return bgr;
}

// A test photograph as 8-bit BGR (grey photographs get three equal channels).
inline cv::Mat loadPhoto(const std::string& name) {
    cv::Mat photo = cv::imread(std::string(KESTRYL_TESTDATA_DIR) + "/" + name, cv::IMREAD_COLOR);
    EXPECT_FALSE(photo.empty()) << name;
    return photo;
}

// Deterministic pseudo-random 8-bit BGR picture.
inline cv::Mat noisePicture(int rows, int cols, uint64_t seed) {
    cv::Mat bgr(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    return bgr;
}

inline int maxAbsDifference(const cv::Mat& a, const cv::Mat& b) {
    return static_cast<int>(cv::norm(a, b, cv::NORM_INF));
}

// Share of channel values that differ at all.
inline double differingShare(const cv::Mat& a, const cv::Mat& b) {
    return static_cast<double>(cv::countNonZero(a.reshape(1) != b.reshape(1))) / static_cast<double>(a.total() * 3);
}

inline bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

}  // namespace quarzel_test
