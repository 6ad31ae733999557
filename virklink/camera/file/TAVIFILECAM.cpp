// TAVIFILECAM: an AVI video or image sequence shown as a camera holding one recording.
#include "virklink/camera/file/TAVIFILECAM.h"

#include "virklink/settings/LogHelpers.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// The camera is sized by the file's frames once it is open.
constexpr int32_t kUnopenedSize = 512;
// Passed to Unsupported together with each refused operation's name.
constexpr const char* kFileKind = "video files";
} // namespace

// The camera starts at kUnopenedSize until Open takes the frame size. Open writes Segments[1], so
// the list is made two long here and SegmentId points at that entry.
TAVIFILECAM::TAVIFILECAM(const CameraSettings& settings)
    : TBaseCamera(kUnopenedSize, kUnopenedSize, settings) {
    Status.State = csAviFile;
    Segment.Segments.resize(2);
    Segment.SegmentId = 1;
}

std::unique_ptr<TAVIFILECAM> TAVIFILECAM::CreateFromFile(const QString& path,
                                                         const CameraSettings& settings) {
    auto camera = std::make_unique<TAVIFILECAM>(settings);
    camera->path_ = path;
    camera->Identity.Nickname = QFileInfo(path).fileName();
    return camera;
}

// Keeps the message for LastError, writes it to the log and returns -1, so callers can return its
// result directly.
int32_t TAVIFILECAM::Fail(const QString& message) {
    lastError_ = message;
    Log(message);
    return -1;
}

// open_ is cleared first, so a failed reopen leaves GetFrame refusing. The AOI is the whole frame
// in inclusive corners: 640 x 480 gives 0,0..639,479. Reader numbers are shifted by StartOffset.
// An AVI of 100 frames whose start frame is 40 has First 0 and Last 99, so the camera shows
// -40..59 and opens at its frame 0.
int32_t TAVIFILECAM::Open() {
    open_ = false;
    if (info_.Open(path_) != 0 || info_.LoadFrame() != 0)
        return Fail(QStringLiteral("Cannot open ") + path_ + QStringLiteral(" : ") + info_.Error());
    Identity.SensorWidth = info_.FrameWidth;
    Identity.SensorHeight = info_.FrameHeight;
    Acquisition.Aoi = TAoi{0, 0, info_.FrameWidth - 1, info_.FrameHeight - 1};
    ResizeAoiImages();
    Buffers.DisplayImage = info_.FrameImage;
    Segment.FirstFrame = Segment.SaveStart = info_.First - info_.StartOffset;
    Segment.LastFrame = Segment.SaveEnd = info_.Last - info_.StartOffset;
    Segment.FrameCount = info_.FrameCount;
    Segment.CurrentFrame = info_.Current - info_.StartOffset;
    Segment.TriggerTime = 0.0; // the files do not keep it
    SegmentInfo& segment = Segment.Segments[1];
    segment.FirstFrame = segment.SaveStart = Segment.FirstFrame;
    segment.LastFrame = segment.SaveEnd = Segment.LastFrame;
    Acquisition.Fps = info_.FrameRate;
    open_ = true;
    return 0;
}

// Maps a camera frame back to a reader number and clamps it. With StartOffset 40 and Last 99,
// frame 200 becomes 240, is clamped to 99, and CurrentFrame becomes 59. The sum is taken in 64
// bits so extreme frame numbers cannot overflow before the clamp. CurrentFrame is set before
// loading, so it names the requested frame even when loading fails and DisplayImage keeps the old
// picture.
int32_t TAVIFILECAM::GetFrame(int32_t frame) {
    if (!open_)
        return Fail(QStringLiteral("GetFrame : no video file is open"));
    info_.Current = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{frame} + info_.StartOffset, info_.First, info_.Last));
    Segment.CurrentFrame = info_.Current - info_.StartOffset;
    if (info_.LoadFrame() != 0)
        return Fail(QStringLiteral("Frame ") + QString::number(frame) + QStringLiteral(" of ") + path_ +
                    QStringLiteral(" : ") + info_.Error());
    Buffers.DisplayImage = info_.FrameImage;
    return 0;
}

// ---- operations with a fixed answer for video files --------------------------------------------

int32_t TAVIFILECAM::GetStatus() {
    return csAviFile;
}
int32_t TAVIFILECAM::GetFps() {
    return Acquisition.Fps;
}
int32_t TAVIFILECAM::MeasureFrameRate() {
    return Acquisition.Fps; // the frames carry no time stamps
}
// Answers 0 only once a file is open; Open sets the trigger time itself to 0.
int32_t TAVIFILECAM::ReadTriggerTime() {
    return open_ ? 0 : -1;
}
// No frame rates can be chosen, so the list is left as it is.
int32_t TAVIFILECAM::GetFpsList(QStringList&) {
    return 0;
}
int32_t TAVIFILECAM::ReadSettings() {
    return 0;
}
int32_t TAVIFILECAM::GetFrameRange() {
    return 0;
}
int32_t TAVIFILECAM::ReadBlackReference() {
    return 0;
}
int32_t TAVIFILECAM::GetDoubleExposure() {
    return 0;
}
void TAVIFILECAM::LoadIdentity() {}
int32_t TAVIFILECAM::Disconnect() {
    return 0;
}
int32_t TAVIFILECAM::GetAOI() {
    return 0;
}
// Shutter and gain answer whatever Acquisition holds; Open does not change them.
int32_t TAVIFILECAM::GetShutter() {
    return Acquisition.ShutterUs;
}
int32_t TAVIFILECAM::GetGain() {
    return Acquisition.GainCode;
}
int32_t TAVIFILECAM::RefreshParameters() {
    return 0;
}
int32_t TAVIFILECAM::GetWaveInserter() {
    return 0;
}
int32_t TAVIFILECAM::LoadSegmentInfo() {
    return 0;
}
// Video files carry no waveform channels.
int32_t TAVIFILECAM::LoadWaveData() {
    return -1;
}
int32_t TAVIFILECAM::LoadWaveSummary() {
    return -1;
}
int32_t TAVIFILECAM::SetAOI(const TAoi&) {
    return Unsupported("SetAOI", kFileKind);
}
int32_t TAVIFILECAM::SetFps(int32_t) {
    return Unsupported("SetFps", kFileKind);
}
int32_t TAVIFILECAM::SetGain(int32_t) {
    return Unsupported("SetGain", kFileKind);
}
int32_t TAVIFILECAM::SetShutter(int32_t&) {
    return Unsupported("SetShutter", kFileKind);
}
int32_t TAVIFILECAM::SetAutoShutter(int32_t&) {
    return Unsupported("SetAutoShutter", kFileKind);
}
int32_t TAVIFILECAM::CreateSegment(int32_t) {
    return Unsupported("CreateSegment", kFileKind);
}
int32_t TAVIFILECAM::SaveRecording(const QString&) {
    return Unsupported("SaveRecording", kFileKind);
}
int32_t TAVIFILECAM::SetTriggerPosition(int32_t) {
    return Unsupported("SetTriggerPosition", kFileKind);
}
int32_t TAVIFILECAM::SetWaveInserter(int32_t, int32_t, int32_t, int32_t) {
    return Unsupported("SetWaveInserter", kFileKind);
}
int32_t TAVIFILECAM::EnterView() {
    return Unsupported("EnterView", kFileKind);
}
int32_t TAVIFILECAM::EnterArm() {
    return Unsupported("EnterArm", kFileKind);
}
int32_t TAVIFILECAM::WriteRecordingFile(const QString&) {
    return Unsupported("WriteRecordingFile", kFileKind);
}
