#pragma once
// The reader behind the AVI file camera: an AVI video (frames decoded through libavformat and
// libavcodec) or a numbered TIFF, JPEG or BMP image sequence, or one still image.
//
// Frame numbers: First..Last are the reader's own numbers (an AVI counts from 0, a sequence
// from the number in its first file name); StartOffset is the number of the trigger frame
// (from the "qrvc" information block of our exported AVI files), so a camera shows frame
// Current - StartOffset.
//
// Results: Open and LoadFrame answer 0, or -1 with Error() set; a frame that cannot be read
// never leaves another frame's picture in FrameImage.

#include "virklink/camera/file/AviFrameDecoder.h"
#include "virklink/camera/file/SequenceNames.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class TAVIinfo {
public:
    enum SourceKind : int32_t { Avi = 0, TiffSequence = 2, JpegSequence = 3, BmpSequence = 4 };
    static constexpr int32_t kDefaultFrameRate = 1000;

    // Opens `path` by its extension (.AVI, .TIF, .JPG, .BMP in any case).
    int32_t Open(const QString& path);
    // Loads frame Current (clamped to First..Last) into FrameImage.
    int32_t LoadFrame();

    SourceKind Kind = Avi;
    int32_t First = 0;
    int32_t Last = 0;
    int32_t Current = 0;
    int32_t FrameCount = 0;
    int32_t FrameRate = kDefaultFrameRate;
    int32_t StartOffset = 0;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    QString Prefix; // sequences: folder and name before the number
    int32_t NumberWidth = 0;
    bool SingleImage = false;
    bool HasInfo = false; // the AVI carries the information block, or a side ".txt" file
    QImage FrameImage;

    const QString& Error() const { return error_; }

private:
    int32_t Fail(const QString& message);
    int32_t OpenAvi(const QString& path);
    int32_t OpenSequence(const QString& path);
    int32_t ReadStill(const QString& path, QImage& image);

    std::unique_ptr<filecam::AviFrameDecoder> decoder_ = std::make_unique<filecam::AviFrameDecoder>();
    filecam::SequenceName name_;
    QString singlePath_;
    QString error_;
};
