// TAVIinfo: opening AVI files and image sequences and loading their frames.
#include "virklink/camera/file/TAVIinfo.h"

#include "virklink/camera/CameraRecords.h"
#include "virklink/camera/file/AviInfoBlock.h"
#include "virklink/camera/file/AviInfoChunk.h"
#include "virklink/camera/file/StillImageReaders.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Reads four bytes least significant first, as a signed value: FF FF FF FF gives -1. There is no
// bounds check; the caller checks the block size.
int32_t LittleEndianInt32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

// The side file older recordings keep their information in: the path with its first "."
// replaced by "_", and ".txt" appended.
QString InfoSideFile(const QString& path) {
    // The first dot anywhere in the path is replaced, even one in a folder name: shot.avi gives
    // shot_avi.txt.
    QString side = path;
    const qsizetype dot = side.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        side[dot] = QLatin1Char('_');
    return side + QStringLiteral(".txt");
}

} // namespace

int32_t TAVIinfo::Fail(const QString& message) {
    error_ = message;
    return -1;
}

int32_t TAVIinfo::Open(const QString& path) {
    *this = TAVIinfo{};
    if (!QFileInfo(path).isFile())
        return Fail(QStringLiteral("File not found : ") + path);
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (extension == QLatin1String("AVI"))
        return OpenAvi(path);
    if (extension == QLatin1String("TIF"))
        Kind = TiffSequence;
    else if (extension == QLatin1String("JPG"))
        Kind = JpegSequence;
    else if (extension == QLatin1String("BMP"))
        Kind = BmpSequence;
    else
        return Fail(QStringLiteral("Not a video or image file : ") + path);
    return OpenSequence(path);
}

// The decoder's frame count is checked against the int32 range before narrowing. Without an
// information block the AVI counts from 0 at kDefaultFrameRate. An unreadable chunk fails the
// open, while a missing one only sets HasInfo from the side file.
int32_t TAVIinfo::OpenAvi(const QString& path) {
    Kind = Avi;
    if (!decoder_->Open(path.toStdString()))
        return Fail(QString::fromStdString(decoder_->Error()));
    if (decoder_->FrameCount() > std::numeric_limits<int32_t>::max())
        return Fail(QStringLiteral("Too many frames in ") + path);
    FrameWidth = decoder_->Width();
    FrameHeight = decoder_->Height();
    FrameCount = static_cast<int32_t>(decoder_->FrameCount());
    First = 0;
    Last = FrameCount - 1;
    Current = 0;
    FrameRate = kDefaultFrameRate;

    std::vector<uint8_t> block;
    std::string error;
    const filecam::AviInfoResult info =
        filecam::ReadAviInfoChunk(path.toStdString(), filecam::kAviInfoBlockSize, block, error);
    if (info == filecam::AviInfoResult::Unreadable)
        return Fail(QString::fromStdString(error));
    if (info == filecam::AviInfoResult::Found && block.size() >= filecam::aviinfo::kFrameRate + 4) {
        FrameRate = LittleEndianInt32(block, filecam::aviinfo::kFrameRate);
        StartOffset = LittleEndianInt32(block, filecam::aviinfo::kStartFrame);
        // Opening at StartOffset makes the camera's first shown frame its frame 0; LoadFrame
        // clamps it into First..Last if the block names a frame outside them.
        Current = StartOffset;
        HasInfo = true;
        // The camera counts from First - StartOffset; a damaged block must not overflow it.
        if (int64_t{First} - StartOffset < std::numeric_limits<int32_t>::min() ||
            int64_t{Last} - StartOffset > std::numeric_limits<int32_t>::max())
            return Fail(QStringLiteral("The information block of ") + path +
                        QStringLiteral(" names an impossible start frame ") + QString::number(StartOffset));
        if (FrameRate <= 0)
            FrameRate = kDefaultFrameRate;
    } else {
        HasInfo = QFileInfo(InfoSideFile(path)).isFile();
    }
    return 0;
}

int32_t TAVIinfo::OpenSequence(const QString& path) {
    FrameRate = kDefaultFrameRate;
    StartOffset = 0;
    const filecam::SequenceNameKind kind = filecam::ParseSequenceName(path, name_);
    if (kind == filecam::SequenceNameKind::TooManyMinuses)
        return Fail(QStringLiteral("Invalid filename, too many minuses"));
    // A name the parser sees as a single image is opened as a one-frame sequence numbered 0.
    if (kind == filecam::SequenceNameKind::SingleImage) {
        SingleImage = true;
        singlePath_ = path;
        First = Last = Current = 0;
        FrameCount = 1;
        if (ReadStill(path, FrameImage) != 0)
            return -1;
        FrameWidth = FrameImage.width();
        FrameHeight = FrameImage.height();
        return 0;
    }
    Prefix = name_.prefix;
    NumberWidth = name_.width;
    First = name_.number;
    // Counts consecutive files from the first number: shot0007..shot0010 present and shot0011
    // absent give count 4, First 7, Last 10. The loop stops below the int32 maximum, so First +
    // count - 1 stays in range.
    int64_t count = 0;
    while (int64_t{First} + count < std::numeric_limits<int32_t>::max() &&
           QFileInfo(filecam::SequenceFileName(name_, int64_t{First} + count)).isFile())
        ++count;
    FrameCount = static_cast<int32_t>(count);
    Last = First + FrameCount - 1;
    Current = First;
    // A missing file in the middle would end the sequence early and hide the frames after it.
    if (const std::optional<int64_t> later = filecam::FirstNumberAbove(name_, Last)) {
        // If shot0012 exists in that example, the message names frame 11 as missing and frame 12
        // as held.
        return Fail(QStringLiteral("Image sequence ") + path + QStringLiteral(" has no frame ") +
                    QString::number(Last + 1) + QStringLiteral(" but holds frame ") +
                    QString::number(*later));
    }
    // The first image gives the frame size every frame is shown at.
    if (ReadStill(filecam::SequenceFileName(name_, First), FrameImage) != 0)
        return -1;
    FrameWidth = FrameImage.width();
    FrameHeight = FrameImage.height();
    return 0;
}

// Picks the reader by Kind; an AVI has no still reader, so it fails. The reader's message goes
// through Fail into Error().
int32_t TAVIinfo::ReadStill(const QString& path, QImage& image) {
    std::string error;
    const std::string file = path.toStdString();
    bool ok = false;
    switch (Kind) {
    case TiffSequence:
        ok = filecam::ReadTiffImage(file, image, error);
        break;
    case JpegSequence:
        ok = filecam::ReadJpegImage(file, image, error);
        break;
    case BmpSequence:
        ok = filecam::ReadBmpImage(file, image, error);
        break;
    case Avi:
        error = "not an image sequence";
        break;
    }
    return ok ? 0 : Fail(QString::fromStdString(error));
}

// FrameCount is 0 until an open succeeds, so this refuses a reset or failed reader. An AVI frame
// is decoded at index Current - First, and a sequence builds its file name from Current.
// FrameImage is assigned only after a successful read.
int32_t TAVIinfo::LoadFrame() {
    if (FrameCount <= 0)
        return Fail(QStringLiteral("No video or image sequence is open"));
    Current = std::clamp(Current, First, Last);
    QImage image;
    if (Kind == Avi) {
        if (!decoder_->Read(Current - First, image))
            return Fail(QString::fromStdString(decoder_->Error()));
    } else {
        const QString file = SingleImage ? singlePath_ : filecam::SequenceFileName(name_, Current);
        if (ReadStill(file, image) != 0)
            return -1;
        // Every frame is shown at the first frame's size.
        if (image.size() != QSize(FrameWidth, FrameHeight))
            image = image.scaled(FrameWidth, FrameHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(kCameraImageFormat);
    }
    FrameImage = std::move(image);
    return 0;
}
