// Windows bitmaps: file header, BITMAPINFOHEADER, a 256-entry grey palette for 8-bit images, and
// the rows bottom-up, each padded to four bytes.

#include <cstring>

#include "virklink/review/export/FileBytes.h"
#include "virklink/review/export/ImageFileWriters.h"

namespace review {
namespace {

// Little-endian, as BMP stores all fields: Put32(out, 0x12345678) appends 78 56 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

bool WriteBmpImage(const std::string& path, const QImage& image, int bitCount, std::string& error) {
    const bool grey = bitCount == 8;
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = width * (grey ? 1 : 3);
    // Rounds each row up to a multiple of four: width 5 in colour gives 15 bytes, stored in 16; in
    // grey 5 bytes, stored in 8.
    const int stride = (rowBytes + 3) & ~3;
    const uint32_t paletteBytes = grey ? 256 * 4 : 0;
    // A 14-byte file header and a 40-byte info header, then the palette, so pixels start at 1078
    // for grey and at 54 for colour.
    const uint32_t pixelOffset = 14 + 40 + paletteBytes;
    const uint32_t imageBytes = static_cast<uint32_t>(stride) * static_cast<uint32_t>(height);

    std::vector<uint8_t> file;
    file.reserve(pixelOffset + imageBytes);
    file.push_back('B');
    file.push_back('M');
    Put32(file, pixelOffset + imageBytes);
    Put32(file, 0);
    Put32(file, pixelOffset);
    Put32(file, 40);
    Put32(file, static_cast<uint32_t>(width));
    Put32(file, static_cast<uint32_t>(height)); // positive: bottom-up
    Put16(file, 1);
    Put16(file, static_cast<uint16_t>(grey ? 8 : 24));
    Put32(file, 0); // BI_RGB
    Put32(file, imageBytes);
    Put32(file, 2835); // 72 dpi
    Put32(file, 2835);
    Put32(file, grey ? 256 : 0);
    Put32(file, 0);
    // Palette entry i is stored as bytes i, i, i, 0 (blue, green, red, reserved), so index i shows
    // grey level i.
    for (uint32_t i = 0; grey && i < 256; ++i)
        Put32(file, i * 0x010101u);

    // Zero-filled, so the padding at the end of each row is written as zeros.
    file.resize(pixelOffset + imageBytes, 0);
    uint8_t* pixels = file.data() + pixelOffset;
    if (grey) {
        const std::vector<uint8_t> green = GreenChannel(image);
        // Source row y lands in file row height-1-y, since a positive height means the first
        // stored row is the bottom one.
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride),
                        &green[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                        static_cast<std::size_t>(rowBytes));
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride),
                        bgr.constScanLine(y), static_cast<std::size_t>(rowBytes));
    }
    return WriteFileBytes(path, file.data(), file.size(), error);
}

} // namespace review
