/*
 * Holds the fixed table of libavcodec encoders with two ways into it: a lookup by FourCC in any
 * letter case, and a probe that opens each encoder on a 64x48 frame to list the ones this machine
 * has. AviFrameEncoder::Create then chooses between the uncompressed bitmap writer and a codec
 * encoder.
 */
#include <algorithm>
#include <cctype>
#include <iterator>

#include "virklink/review/export/AviCodecTable.h"
#include "virklink/review/export/AviFrameEncoder.h"

namespace review {
namespace {

constexpr AviCodecEntry kCodecs[] = {
    {"Motion JPEG", "MJPG", "mjpeg", AV_PIX_FMT_YUVJ420P, AviQualityKind::QScale, false, true},
    {"FFV1 Lossless", "FFV1", "ffv1", AV_PIX_FMT_BGR0, AviQualityKind::None, true, true},
    {"MPEG-4 Part 2", "XVID", "mpeg4", AV_PIX_FMT_YUV420P, AviQualityKind::QScale, false, false},
    {"H.264", "H264", "libx264", AV_PIX_FMT_YUV420P, AviQualityKind::Crf, false, false},
};

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

const AviCodecEntry* AviCodecs(int& count) {
    count = static_cast<int>(std::size(kCodecs));
    return kCodecs;
}

// The argument is upper-cased, so "mjpg" finds the Motion JPEG entry; the table's codes are stored
// in capitals.
const AviCodecEntry* FindAviCodec(const std::string& fourCC) {
    for (const AviCodecEntry& entry : kCodecs)
        if (Upper(fourCC) == entry.fourCC)
            return &entry;
    return nullptr;
}

std::vector<AviEncoderInfo> AvailableAviEncoders() {
    std::vector<AviEncoderInfo> list;
    // The uncompressed entry is listed first and is not probed; its equal quality bounds of 0 mean
    // the quality has no effect.
    list.push_back({"Full Frames (Uncompressed)", kUncompressedFourCC, 0, 0, 0, true});
    for (const AviCodecEntry& entry : kCodecs) {
        // A codec counts as available when it opens on a small frame (hardware-only builds do not).
        std::string error;
        if (!CreateCodecFrameEncoder(entry.fourCC, 7500, 64, 48, 25, error))
            continue;
        const bool tunable = entry.quality != AviQualityKind::None;
        // Codecs with a quality kind get the range 0..10000 with 7500 as default; FFV1, with none,
        // gets 0..0.
        list.push_back(
            {entry.name, entry.fourCC, 0, tunable ? 10000 : 0, tunable ? 7500 : 0, entry.lossless});
    }
    return list;
}

std::unique_ptr<AviFrameEncoder> AviFrameEncoder::Create(const std::string& fourCC, int quality, int width,
                                                         int height, int bitCount, int framesPerSecond,
                                                         std::string& error) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        error = "Invalid frame size for a video";
        return nullptr;
    }
    // 8-bit frames go to the bitmap writer whatever FourCC was asked for, as do an empty code and
    // "DIB"/"DIB " in any case; every other depth is written as 24-bit.
    if (bitCount == 8 || fourCC.empty() || Upper(fourCC) == kUncompressedFourCC || Upper(fourCC) == "DIB")
        return CreateDibFrameEncoder(width, height, bitCount == 8 ? 8 : 24, framesPerSecond);
    return CreateCodecFrameEncoder(fourCC, quality, width, height, framesPerSecond, error);
}

} // namespace review
