// TVIRKFILECAM: frames, frame headers and the black reference update of an opened file, and the
// operations a file has no use for.
#include "virklink/camera/file/TVIRKFILECAM.h"

#include "common/kyf/KyfWriter.h"
#include "virklink/camera/file/FileUpscale.h"
#include "virklink/settings/LogHelpers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString Num(int64_t n) {
    return QString::number(n);
}
} // namespace

// The requested frame is stored in Segment.CurrentFrame before any check, so even a failed read
// leaves it as the current frame. The frame chunk's payload starts with a FrameHeader of kSize
// bytes, and the pixels follow it; the header is decoded into the frame buffers, the pixels are
// copied, and a display image is built from them. Fail returns -1 for a closed file or a frame the
// reader cannot give.
int32_t TVIRKFILECAM::GetFrame(int32_t frame) {
    Segment.CurrentFrame = frame;
    if (!parsed_)
        return Fail(QStringLiteral("GetFrame : no recording file is open"));
    // Only a frame the file holds is read: a file cut short never shows another frame's pixels.
    if (!reader_.readFrame(frame, frameBytes_)) {
        return Fail(QStringLiteral("Frame ") + Num(frame) + QStringLiteral(" : ") +
                    QString::fromStdString(reader_.error()));
    }
    DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize>(frameBytes_.data(), FrameHeader::kSize));
    // The wave channel count, range and samples per frame are taken from the first frame shown
    // after construction only; later frames do not change them.
    if (!waveInfoTaken_) {
        Waveform.WaveChannels = Buffers.Frame.Header.WaveChannels;
        Waveform.WaveRange = Buffers.Frame.Header.WaveRange;
        Waveform.WaveSamplesPerFrame = Buffers.Frame.Header.WaveSamplesPerFrame;
        waveInfoTaken_ = true;
    }
    // Only the pixel part is copied, so the buffer starts at the first pixel and PixelStart is 0.
    Buffers.Frame.Pixels.assign(frameBytes_.begin() + FrameHeader::kSize, frameBytes_.end());
    Buffers.Frame.PixelStart = 0;
    if (const int32_t built = BuildDisplayImage(); built != 0)
        return built;
    // The image is doubled before the overlay is drawn, so the overlay lands on the enlarged
    // image.
    if (Display.Upscale2x)
        Buffers.DisplayImage = UpscaleTwice(Buffers.DisplayImage);
    DrawFrameOverlay();
    return 0;
}

// Reads only the first kSize bytes of a frame chunk and decodes them, leaving frameBytes_ and the
// display untouched. MeasureFrameRate and LoadWaveData pass it as their header source. When no
// file is parsed, the logged text carries whatever reader_.error() holds.
int32_t TVIRKFILECAM::ReadFrameHeader(int32_t frame, FrameHeader& header) {
    std::vector<uint8_t> bytes;
    if (!parsed_ || !reader_.readFramePrefix(frame, FrameHeader::kSize, bytes)) {
        return Fail(QStringLiteral("Frame header ") + Num(frame) + QStringLiteral(" : ") +
                    QString::fromStdString(reader_.error()));
    }
    header =
        FrameHeader::Decode(std::span<const uint8_t, FrameHeader::kSize>(bytes.data(), FrameHeader::kSize));
    return 0;
}

int32_t TVIRKFILECAM::MeasureFrameRate() {
    return MeasureFrameRateFrom(
        [this](int32_t frame, FrameHeader& header) { return ReadFrameHeader(frame, header); });
}

int32_t TVIRKFILECAM::LoadWaveData() {
    return LoadWaveDataFrom(
        [this](int32_t frame, FrameHeader& header) { return ReadFrameHeader(frame, header); });
}

// Forces the summary flag on for one LoadWaveData call and puts the old value back whatever that
// call returns.
int32_t TVIRKFILECAM::LoadWaveSummary() {
    const bool summary = Waveform.WaveSummary;
    Waveform.WaveSummary = true;
    const int32_t status = LoadWaveData();
    Waveform.WaveSummary = summary;
    return status;
}

// The file is parsed again first, so blackOffset and blackSize come from what the file holds now.
// The payload has blackSize bytes: a zeroed FrameHeader, then one blue byte per pixel, packed row
// after row with no padding. For example, a 256-wide image puts its second row at payload offset
// kSize + 256. An image larger than the payload is cut off once the payload is full.
int32_t TVIRKFILECAM::WriteBlackImage(const QImage& image) {
    if (ParseHeader() != 0)
        return -1;
    const kestryl::kyf::KyfInfo& info = reader_.info();
    if (!info.hasBlackReference)
        return Fail(QStringLiteral("Recording file ") + path_ + QStringLiteral(" has no black reference"));
    std::vector<uint8_t> payload(static_cast<std::size_t>(info.blackSize), 0);
    const QImage source = image.convertToFormat(kCameraImageFormat);
    // Blue bytes of the image row by row, behind the zero header; what the image lacks stays 0.
    std::size_t at = FrameHeader::kSize;
    for (int y = 0; y < source.height() && at < payload.size(); ++y) {
        const uint8_t* row = source.constScanLine(y);
        for (int x = 0; x < source.width() && at < payload.size(); ++x)
            payload[at++] = row[x * 3]; // blue is the first byte
    }
    // There is no O_CREAT or O_TRUNC, so the file must already exist, and only the black reference
    // range is overwritten. The file length stays the same.
    const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(QStringLiteral("Cannot open ") + path_ + QStringLiteral(" for writing : ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
    ssize_t written = 0;
    // Each write continues at blackOffset plus the bytes already written. A signal interruption
    // retries. An error or a zero-byte write ends the loop, and the short count is caught below.
    while (static_cast<std::size_t>(written) < payload.size()) {
        const ssize_t n =
            ::pwrite(fd, payload.data() + written, payload.size() - static_cast<std::size_t>(written),
                     static_cast<off_t>(info.blackOffset) + written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The file is closed on every path after opening, and a failed close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    Log(QStringLiteral("BFBytes Written = ") + Num(written));
    if (static_cast<std::size_t>(written) != payload.size() || !closed) {
        return Fail(QStringLiteral("Black reference of ") + path_ +
                    QStringLiteral(" was not written completely"));
    }
    // Parsing again reloads the black reference from the bytes just written, so the camera state
    // matches the file.
    return ParseHeader();
}

// ---- operations with a fixed answer for files -------------------------------------------------

int32_t TVIRKFILECAM::GetStatus() {
    // A file always reports the KYF file state, whatever was parsed.
    return csKyfFile;
}
int32_t TVIRKFILECAM::ReadTriggerTime() {
    return parsed_ ? 0 : -1;
} // read with the segment chunk
int32_t TVIRKFILECAM::LoadSegmentInfo() {
    Log(QStringLiteral("File LoadSoftSegInfo - Should not be here!!!"));
    return 0;
}
int32_t TVIRKFILECAM::ReadSettings() {
    return 0;
}
int32_t TVIRKFILECAM::GetFrameRange() {
    return 0;
}
int32_t TVIRKFILECAM::ReadBlackReference() {
    return 0;
}
int32_t TVIRKFILECAM::GetFpsList(QStringList&) {
    return 0;
}
int32_t TVIRKFILECAM::GetDoubleExposure() {
    return 0;
}
void TVIRKFILECAM::LoadIdentity() {}
int32_t TVIRKFILECAM::Disconnect() {
    return 0;
}
int32_t TVIRKFILECAM::GetAOI() {
    return 0;
}
int32_t TVIRKFILECAM::GetFps() {
    // These getters return values already held in Acquisition, with no file read.
    return Acquisition.Fps;
}
int32_t TVIRKFILECAM::GetShutter() {
    return Acquisition.ShutterUs;
}
int32_t TVIRKFILECAM::GetGain() {
    return Acquisition.GainCode;
}
int32_t TVIRKFILECAM::RefreshParameters() {
    return 0;
}
int32_t TVIRKFILECAM::GetWaveInserter() {
    return 0;
}

namespace {
constexpr const char* kFileKind = "recording files";
}
// Every setter and acquisition step is refused through Unsupported with the same kind text, so a
// file's recording and settings never change through these operations.
int32_t TVIRKFILECAM::SetAOI(const TAoi&) {
    return Unsupported("SetAOI", kFileKind);
}
int32_t TVIRKFILECAM::SetFps(int32_t) {
    return Unsupported("SetFps", kFileKind);
}
int32_t TVIRKFILECAM::SetGain(int32_t) {
    return Unsupported("SetGain", kFileKind);
}
int32_t TVIRKFILECAM::SetShutter(int32_t&) {
    return Unsupported("SetShutter", kFileKind);
}
int32_t TVIRKFILECAM::SetAutoShutter(int32_t&) {
    return Unsupported("SetAutoShutter", kFileKind);
}
int32_t TVIRKFILECAM::CreateSegment(int32_t) {
    return Unsupported("CreateSegment", kFileKind);
}
int32_t TVIRKFILECAM::SaveRecording(const QString&) {
    return Unsupported("SaveRecording", kFileKind);
}
int32_t TVIRKFILECAM::SetTriggerPosition(int32_t) {
    return Unsupported("SetTriggerPosition", kFileKind);
}
int32_t TVIRKFILECAM::SetWaveInserter(int32_t, int32_t, int32_t, int32_t) {
    return Unsupported("SetWaveInserter", kFileKind);
}
int32_t TVIRKFILECAM::EnterView() {
    return Unsupported("EnterView", kFileKind);
}
int32_t TVIRKFILECAM::EnterArm() {
    return Unsupported("EnterArm", kFileKind);
}
int32_t TVIRKFILECAM::WriteRecordingFile(const QString&) {
    return Unsupported("WriteRecordingFile", kFileKind);
}
