#pragma once
// Frame encoders for exported videos: "DIB " writes uncompressed bitmaps (24-bit, or 8-bit grey
// with a palette); the other codes go through libavcodec. AvailableAviEncoders() lists what this
// machine can write, for the codec dialog.

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "virklink/review/export/AviRiffWriter.h"

namespace review {

inline constexpr char kUncompressedFourCC[] = "DIB ";

struct AviEncoderInfo {
    std::string name;   // shown in the codec dialog
    std::string fourCC; // stored as CodecFCC
    int minQuality = 0; // CodecQual range (0..10000); equal bounds: the quality has no effect
    int maxQuality = 0;
    int defaultQuality = 0;
    bool lossless = false;
};

std::vector<AviEncoderInfo> AvailableAviEncoders();

struct EncodedFrame {
    std::vector<uint8_t> data;
    bool keyFrame = true;
};

class AviFrameEncoder {
public:
    virtual ~AviFrameEncoder() = default;
    // Stream format for the container (size, bit depth, FourCCs, palette, codec data).
    virtual const AviStreamFormat& Format() const = 0;
    // Encodes one image of the size given at creation; may hand back no packet yet (codecs with
    // delay) or several. False with `error` set on failure.
    virtual bool Encode(const QImage& image, std::vector<EncodedFrame>& out, std::string& error) = 0;
    // Drains what the codec still holds, at the end of the video.
    virtual bool Flush(std::vector<EncodedFrame>& out, std::string& error) = 0;

    // `fourCC` "DIB " or one of AvailableAviEncoders(); `bitCount` 8 only for "DIB ".
    // Null with `error` set when the codec is missing or refuses the size.
    static std::unique_ptr<AviFrameEncoder> Create(const std::string& fourCC, int quality, int width,
                                                   int height, int bitCount, int framesPerSecond,
                                                   std::string& error);
};

std::unique_ptr<AviFrameEncoder> CreateDibFrameEncoder(int width, int height, int bitCount,
                                                       int framesPerSecond);
std::unique_ptr<AviFrameEncoder> CreateCodecFrameEncoder(const std::string& fourCC, int quality, int width,
                                                         int height, int framesPerSecond, std::string& error);

// Green byte of each pixel of a 24-bit image, 255 written as 254 (the grey palette has 255
// entries). Rows top-down, no padding.
std::vector<uint8_t> GreyBytesForAvi(const QImage& image);

} // namespace review
