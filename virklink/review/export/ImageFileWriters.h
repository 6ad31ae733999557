#pragma once
// Still-image writers of the export: TIFF (one page per file, or pages appended to one file),
// JPEG at quality 100 and BMP, each as 8-bit grey or 24-bit colour. An 8-bit file takes the green
// byte of each pixel (mono display images have equal channels). On failure `error` holds the
// system's message and the path.

#include <QImage>

#include <string>

namespace review {

// `append`: add the image as a new page after those already in the file (created if missing).
bool WriteTiffImage(const std::string& path, const QImage& image, int bitCount, bool append,
                    std::string& error);
bool WriteJpegImage(const std::string& path, const QImage& image, int bitCount, std::string& error);
bool WriteBmpImage(const std::string& path, const QImage& image, int bitCount, std::string& error);

// The green byte of each pixel, rows top-down without padding.
std::vector<uint8_t> GreenChannel(const QImage& image);

} // namespace review
