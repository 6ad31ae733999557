// Independent reference for the frequency-domain operations, built on OpenCV's
// dft: the working image (last row and column read as 0), the centred padding
// to powers of two, and the magnitude window read back at the padding offsets.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace quarzel_test {

inline int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

struct PaddedSpectra {
    int rowOffset = 0;
    int colOffset = 0;
    std::vector<cv::Mat> channels; // CV_32FC2, P x Q, in blue, green, red order
};

// The bitmap's working image padded and centred, one complex plane per channel.
inline PaddedSpectra paddedWorkingImage(const cv::Mat& bgr) {
    const int rows = bgr.rows;
    const int cols = bgr.cols;
    const int p = nextPowerOfTwo(rows);
    const int q = nextPowerOfTwo(cols);
    PaddedSpectra padded;
    padded.rowOffset = (p - rows) / 2;
    padded.colOffset = (q - cols) / 2;
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    for (const cv::Mat& plane : planes) {
        cv::Mat real = cv::Mat::zeros(p, q, CV_32F);
        cv::Mat source;
        plane(cv::Rect(0, 0, cols - 1, rows - 1)).convertTo(source, CV_32F);
        source.copyTo(real(cv::Rect(padded.colOffset, padded.rowOffset, cols - 1, rows - 1)));
        cv::Mat complex;
        cv::merge(std::vector<cv::Mat>{real, cv::Mat::zeros(p, q, CV_32F)}, complex);
        padded.channels.push_back(complex);
    }
    return padded;
}

// rows x cols picture of the clamped, truncated magnitudes at the padding offsets.
inline cv::Mat magnitudeWindow(const PaddedSpectra& spectra, int rows, int cols) {
    std::vector<cv::Mat> planes;
    for (const cv::Mat& complex : spectra.channels) {
        cv::Mat plane(rows, cols, CV_8U);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const cv::Vec2f v = complex.at<cv::Vec2f>(r + spectra.rowOffset, c + spectra.colOffset);
                const float magnitude = std::sqrt(v[0] * v[0] + v[1] * v[1]);
                plane.at<uint8_t>(r, c) = magnitude >= 255.0f ? 255 : static_cast<uint8_t>(magnitude);
            }
        }
        planes.push_back(plane);
    }
    cv::Mat bgr;
    cv::merge(planes, bgr);
    return bgr;
}

// The library's forward transform is OpenCV's unscaled dft; its inverse is the scaled inverse.
inline void referenceTransform(PaddedSpectra& spectra, int direction) {
    for (cv::Mat& complex : spectra.channels) {
        cv::dft(complex, complex, direction < 0 ? cv::DFT_COMPLEX_OUTPUT : (cv::DFT_INVERSE | cv::DFT_SCALE));
    }
}

} // namespace quarzel_test
