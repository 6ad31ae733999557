#pragma once
// The libavcodec encoders an export can use, with the FourCC written into the AVI and how the
// dialog's quality (0..10000) reaches the codec. Internal to export/.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <string>

namespace review {

enum class AviQualityKind { None, QScale, Crf };

struct AviCodecEntry {
    const char* name; // at most 16 characters (CodecName)
    const char* fourCC;
    const char* encoderName; // libavcodec's name
    AVPixelFormat pixelFormat;
    AviQualityKind quality;
    bool lossless;
    bool fullRange; // YUV levels 0..255 (JPEG) rather than 16..235
};

// The known codecs, whether or not this machine has their encoder.
const AviCodecEntry* AviCodecs(int& count);
const AviCodecEntry* FindAviCodec(const std::string& fourCC);

} // namespace review
