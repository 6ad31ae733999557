#pragma once
// Frames of an AVI file by position, decoded by libavformat/libavcodec (any codec FFmpeg
// decodes). A frame of an intra-only codec is read directly; for codecs whose frames depend on
// earlier ones the decoder seeks to the preceding key frame and decodes forward. Reading the
// frame after the last one read goes on without a seek, so playback decodes each frame once.
//
// Results: Open and Read return false with Error() set; a frame the file does not hold (a file
// cut short, a damaged chunk) is an error, never another frame's picture.

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

namespace filecam {

class AviFrameDecoder {
public:
    AviFrameDecoder();
    ~AviFrameDecoder();
    AviFrameDecoder(const AviFrameDecoder&) = delete;
    AviFrameDecoder& operator=(const AviFrameDecoder&) = delete;

    bool Open(const std::string& path);
    // Frame `index` (0 = the first frame of the video stream) as a 24-bit image of Width x Height.
    bool Read(int64_t index, QImage& image);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t FrameCount() const { return frameCount_; }
    const std::string& Error() const { return error_; }

private:
    struct Codec;
    bool Fail(const std::string& message);
    bool Calibrate();
    bool NextFrame();
    bool Seek(int64_t index);
    bool DecodeUpTo(int64_t index, QImage& image);
    int64_t IndexOf(int64_t timestamp) const;
    bool Convert(QImage& image);

    std::unique_ptr<Codec> codec_;
    int width_ = 0;
    int height_ = 0;
    int64_t frameCount_ = 0;
    int64_t lastIndex_ = -1; // the frame the decoder delivered last; -1 after a seek is needed
    bool drained_ = false;
    bool missed_ = false;     // the last DecodeUpTo passed its frame
    int64_t stampOffset_ = 0; // the decoder's delay in frames (see Calibrate)
    std::string error_;
};

} // namespace filecam
