// Uncompressed bitmaps: rows bottom-up, each padded to four bytes, BGR or 8-bit palette indexes.

#include <algorithm>
#include <cstring>

#include "virklink/review/export/AviFrameEncoder.h"

namespace review {
namespace {

// The palette gets grey levels 0 to 254, one for each value GreyBytesForAvi can return.
constexpr int kGreyPaletteEntries = 255;

class DibFrameEncoder final : public AviFrameEncoder {
public:
    DibFrameEncoder(int width, int height, int bitCount, int framesPerSecond) {
        format_.width = width;
        format_.height = height;
        format_.bitCount = bitCount;
        format_.handler = FourCC(kUncompressedFourCC);
        format_.compression = 0;
        format_.framesPerSecond = static_cast<uint32_t>(framesPerSecond);
        // Bytes per row, rounded up to a multiple of four: width 5 gives 15 then 16 at 24 bits,
        // and 5 then 8 at 8 bits.
        stride_ = ((width * bitCount / 8) + 3) & ~3;
        format_.imageBytes = static_cast<uint32_t>(stride_ * height);
        // Each palette entry is blue, green, red, reserved, with all three colours equal, so index
        // i shows grey level i.
        if (bitCount == 8) {
            for (int i = 0; i < kGreyPaletteEntries; ++i) {
                const auto v = static_cast<uint8_t>(i);
                format_.palette.insert(format_.palette.end(), {v, v, v, 0});
            }
        }
    }

    const AviStreamFormat& Format() const override { return format_; }

    bool Encode(const QImage& image, std::vector<EncodedFrame>& out, std::string& error) override {
        if (image.width() != format_.width || image.height() != format_.height) {
            error = "The frame size changed during the export";
            return false;
        }
        EncodedFrame frame;
        // A fresh zeroed buffer per frame leaves the row padding zero. Each call outputs exactly
        // one frame and holds nothing back.
        frame.data.assign(format_.imageBytes, 0);
        const int rowBytes = format_.width * format_.bitCount / 8;
        if (format_.bitCount == 8) {
            const std::vector<uint8_t> grey = GreyBytesForAvi(image);
            for (int y = 0; y < format_.height; ++y) {
                // Source row y goes to row height-1-y, giving the bottom-up order of a bitmap.
                std::memcpy(&frame.data[static_cast<std::size_t>((format_.height - 1 - y) * stride_)],
                            &grey[static_cast<std::size_t>(y * rowBytes)],
                            static_cast<std::size_t>(rowBytes));
            }
        } else {
            const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
            for (int y = 0; y < format_.height; ++y) {
                std::memcpy(&frame.data[static_cast<std::size_t>((format_.height - 1 - y) * stride_)],
                            bgr.constScanLine(y), static_cast<std::size_t>(rowBytes));
            }
        }
        out.push_back(std::move(frame));
        return true;
    }

    // Nothing is held between calls, so there is nothing to drain.
    bool Flush(std::vector<EncodedFrame>&, std::string&) override { return true; }

private:
    AviStreamFormat format_;
    int stride_ = 0;
};

} // namespace

// Takes the green byte of each pixel (offset 1 in BGR order), capped at 254 so every value indexes
// the 255-entry palette. Rows are packed without padding, width bytes each.
std::vector<uint8_t> GreyBytesForAvi(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    std::vector<uint8_t> grey(static_cast<std::size_t>(bgr.width()) * static_cast<std::size_t>(bgr.height()));
    for (int y = 0; y < bgr.height(); ++y) {
        const uchar* row = bgr.constScanLine(y);
        uint8_t* dst = &grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(bgr.width())];
        for (int x = 0; x < bgr.width(); ++x)
            dst[x] = std::min<uint8_t>(row[3 * x + 1], 254);
    }
    return grey;
}

std::unique_ptr<AviFrameEncoder> CreateDibFrameEncoder(int width, int height, int bitCount,
                                                       int framesPerSecond) {
    return std::make_unique<DibFrameEncoder>(width, height, bitCount, framesPerSecond);
}

} // namespace review
