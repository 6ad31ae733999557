#pragma once
// Helpers shared by the display tests: photographs from tests/data, mosaics made from them, and
// conversions between QImage and OpenCV matrices.

#include "virklink/display/DisplayTypes.h"

#include <QImage>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace display::test {

// A photograph from tests/data as an 8-bit BGR matrix (fails the test when missing).
cv::Mat loadPhoto(const std::string& name);

// The raw sensor bytes a colour camera of `bayerPhase` would deliver for a BGR photograph.
std::vector<uint8_t> mosaicFromPhoto(const cv::Mat& bgr, int32_t bayerPhase);
// The raw bytes of a mono camera (the photograph's green channel).
std::vector<uint8_t> greyFromPhoto(const cv::Mat& bgr);

// A frame over `pixels` whose AOI starts at the sensor origin.
FrameInput frameOver(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);

cv::Mat toMat(const QImage& image); // deep copy, CV_8UC3
QImage toImage(const cv::Mat& bgr); // deep copy, Format_BGR888

// Display settings that leave the colour untouched (no gamma, enhancement, chroma or smoothing).
DisplaySettings plainSettings();

} // namespace display::test
