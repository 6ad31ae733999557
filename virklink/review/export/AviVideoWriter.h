#pragma once
// An exported video: frames encoded with the chosen codec into our AVI container with its info
// block. Close() (also run by the destructor) drains the codec and finalises the file, so an
// export that stops early still leaves a playable video of every frame written.

#include <QImage>

#include <memory>
#include <string>

#include "virklink/camera/file/AviInfoBlock.h"
#include "virklink/review/export/AviFrameEncoder.h"
#include "virklink/review/export/AviRiffWriter.h"

namespace review {

// What the writer puts into the file's information block (its layout is shared with the AVI
// file camera that reads it back).
using filecam::AviInfoFields;

struct AviVideoSettings {
    std::string fourCC = kUncompressedFourCC; // CodecFCC
    int quality = 7500;                       // CodecQual, 0..10000
    int bitCount = 24;                        // 8: uncompressed grey with palette
    int framesPerSecond = 25;
};

class AviVideoWriter {
public:
    ~AviVideoWriter();

    // Creates `path` for frames of width x height. False with Error() set on failure.
    bool Open(const std::string& path, int width, int height, const AviVideoSettings& settings,
              const AviInfoFields& info);
    bool WriteFrame(const QImage& image);
    bool Close();

    int64_t FramesWritten() const { return riff_.FramesWritten(); }
    const std::string& Error() const { return error_; }

private:
    bool WritePackets();

    std::unique_ptr<AviFrameEncoder> encoder_;
    AviRiffWriter riff_;
    std::vector<EncodedFrame> packets_;
    std::string error_;
};

} // namespace review
