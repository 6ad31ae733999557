#pragma once
// Readers of the still images an image sequence is made of: TIFF (libtiff), JPEG (libjpeg-turbo)
// and BMP (8-bit with palette, 24- and 32-bit, uncompressed). Each gives a 24-bit camera image
// (bytes blue, green, red), or false with `error` naming the file and the fault.

#include <QImage>

#include <string>

namespace filecam {

bool ReadTiffImage(const std::string& path, QImage& image, std::string& error);
bool ReadJpegImage(const std::string& path, QImage& image, std::string& error);
bool ReadBmpImage(const std::string& path, QImage& image, std::string& error);

} // namespace filecam
