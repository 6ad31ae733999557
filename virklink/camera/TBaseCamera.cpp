#include "virklink/camera/TBaseCamera.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/display/TDisplayPipeline.h"
#include "virklink/settings/Globals.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Shows the hourglass while a long operation runs on the GUI thread.
class BusyCursor {
public:
    BusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (active_) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

}  // namespace

int32_t RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    return static_cast<int32_t>(std::nearbyint(value));
}

QString CameraStateName(int32_t state) {
    switch (state) {
        case csReady: return QStringLiteral("READY");
        case csView: return QStringLiteral("VIEW");
        case csArm: return QStringLiteral("ARM");
        case csRec: return QStringLiteral("REC");
        case csRecd: return QStringLiteral("RECD");
        case csExport: return QStringLiteral("EXPT");
        case csWait: return QStringLiteral("WAIT");
        default: return {};
    }
}

TAbstractCameraCall::TAbstractCameraCall(const char* operation)
    : std::logic_error(std::string("Abstract camera operation called: ") + operation) {}

QImage MakeCameraImage(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), kCameraImageFormat);
    image.fill(Qt::black);
    return image;
}

TBaseCamera::TBaseCamera(int32_t sensorWidth, int32_t sensorHeight)
    : SensorWidth(sensorWidth),
      SensorHeight(sensorHeight),
      pipeline_(std::make_unique<display::TDisplayPipeline>([](const QString& text) { Log(text); })) {
    Aoi = TAoi{0, 0, std::max(sensorWidth, 1) - 1, std::max(sensorHeight, 1) - 1};
    FpsList = QString::fromLatin1(kBaseFpsList);
    MosaicImage = MakeCameraImage(sensorWidth, sensorHeight);
    DisplayImage = MakeCameraImage(sensorWidth, sensorHeight);
    DemosaicImage = MakeCameraImage(sensorWidth, sensorHeight);
    ScratchImage = MakeCameraImage(sensorWidth, sensorHeight);
    BlackRefImage = MakeCameraImage(sensorWidth, sensorHeight);
    HostBlackImage = MakeCameraImage(sensorWidth, sensorHeight);
    ItRefImage = MakeCameraImage(1, 1);
    InfoPanelImage = MakeCameraImage(1, 1);
    PanelStripImage = MakeCameraImage(1, 1);
}

TBaseCamera::~TBaseCamera() = default;

// ---- operations every concrete class must supply ------------------------------------------
int32_t TBaseCamera::GetDoubleExposure() { throw TAbstractCameraCall("GetDoubleExposure"); }
int32_t TBaseCamera::ReadSettings() { throw TAbstractCameraCall("ReadSettings"); }
int32_t TBaseCamera::SaveSettings() { return 0; }
int32_t TBaseCamera::RestoreSettings() { return 0; }
void TBaseCamera::LoadIdentity() { throw TAbstractCameraCall("LoadIdentity"); }
int32_t TBaseCamera::Disconnect() { throw TAbstractCameraCall("Disconnect"); }
int32_t TBaseCamera::SetAOI(const TAoi&) { throw TAbstractCameraCall("SetAOI"); }
int32_t TBaseCamera::GetAOI() { throw TAbstractCameraCall("GetAOI"); }
int32_t TBaseCamera::GetStatus() { throw TAbstractCameraCall("GetStatus"); }
int32_t TBaseCamera::GetFps() { throw TAbstractCameraCall("GetFps"); }
int32_t TBaseCamera::SetFps(int32_t) { throw TAbstractCameraCall("SetFps"); }
int32_t TBaseCamera::GetShutter() { throw TAbstractCameraCall("GetShutter"); }
int32_t TBaseCamera::GetGain() { throw TAbstractCameraCall("GetGain"); }
int32_t TBaseCamera::SetGain(int32_t) { throw TAbstractCameraCall("SetGain"); }
int32_t TBaseCamera::SetCaption(const QString&) { throw TAbstractCameraCall("SetCaption"); }
QString TBaseCamera::GetCaption() { throw TAbstractCameraCall("GetCaption"); }
int32_t TBaseCamera::SetShutter(int32_t&) { throw TAbstractCameraCall("SetShutter"); }
int32_t TBaseCamera::SetAutoShutter(int32_t&) { throw TAbstractCameraCall("SetAutoShutter"); }
int32_t TBaseCamera::CreateSegment(int32_t) { throw TAbstractCameraCall("CreateSegment"); }
int32_t TBaseCamera::RefreshParameters() { throw TAbstractCameraCall("RefreshParameters"); }
int32_t TBaseCamera::ReadTriggerTime() { throw TAbstractCameraCall("ReadTriggerTime"); }
int32_t TBaseCamera::MeasureFrameRate() { throw TAbstractCameraCall("MeasureFrameRate"); }
int32_t TBaseCamera::SaveRecording(const QString&) { throw TAbstractCameraCall("SaveRecording"); }
int32_t TBaseCamera::GetFrameRange() { throw TAbstractCameraCall("GetFrameRange"); }
int32_t TBaseCamera::ReadBlackReference() { throw TAbstractCameraCall("ReadBlackReference"); }
int32_t TBaseCamera::SetTriggerPosition(int32_t) { throw TAbstractCameraCall("SetTriggerPosition"); }
int32_t TBaseCamera::GetFrame(int32_t) { throw TAbstractCameraCall("GetFrame"); }
int32_t TBaseCamera::LoadWaveSummary() { throw TAbstractCameraCall("LoadWaveSummary"); }
int32_t TBaseCamera::LoadSegmentInfo() { throw TAbstractCameraCall("LoadSegmentInfo"); }
int32_t TBaseCamera::WriteSettings() { return 0; }
int32_t TBaseCamera::GetFpsList(QStringList&) { throw TAbstractCameraCall("GetFpsList"); }
int32_t TBaseCamera::GetWaveInserter() { throw TAbstractCameraCall("GetWaveInserter"); }
int32_t TBaseCamera::SetWaveInserter(int32_t, int32_t, int32_t, int32_t) {
    throw TAbstractCameraCall("SetWaveInserter");
}
int32_t TBaseCamera::LoadWaveData() { throw TAbstractCameraCall("LoadWaveData"); }
int32_t TBaseCamera::EnterView() { throw TAbstractCameraCall("EnterView"); }
int32_t TBaseCamera::EnterArm() { throw TAbstractCameraCall("EnterArm"); }
int32_t TBaseCamera::WriteRecordingFile(const QString&) { throw TAbstractCameraCall("WriteRecordingFile"); }

// ---- display settings: stored here, applied by the display pipeline -----------------------
// A value outside its range is refused (-1) and the previous one kept, so the pipeline never
// indexes a table with it.
int32_t TBaseCamera::SetWhiteBalance(int32_t mode) {
    if (mode < 0 || mode > 5) return -1;
    WhiteBalanceMode = mode;
    WbTablesValid = false;
    return 0;
}

int32_t TBaseCamera::SetGamma(int32_t gamma) {
    if (gamma < 0 || gamma > 3) return -1;
    Gamma = gamma;
    return 0;
}

int32_t TBaseCamera::SetChroma(int32_t percent) {
    if (percent < 0 || percent > 200) return -1;
    Chroma = percent;
    return 0;
}

int32_t TBaseCamera::SetRotation(int32_t degrees) {
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return -1;
    Rotation = degrees;
    return 0;
}

int32_t TBaseCamera::SetEnhance(int32_t level) {
    if (level < 0 || level > 4) return -1;
    Enhance = level;
    return 0;
}

int32_t TBaseCamera::AdjustFrameTime(double& milliseconds) {
    if (HostData.LayoutLevel > 1075) milliseconds = Frame.Header.FrameTimeMs;
    return 0;
}

// ---- non-virtual operations ----------------------------------------------------------------
void TBaseCamera::DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize> header) {
    Frame.Header = FrameHeader::Decode(header);
    WaveSamples = DecodeWaveSamples(Frame.Header.WaveBytes, Frame.Header.WaveChannels);
}

float TBaseCamera::FrameTimeSeconds() const {
    if (Fps == 0) return 0.0f;
    return static_cast<float>(CurrentFrame) / static_cast<float>(Fps);
}

void TBaseCamera::UpdateState(int32_t state) {
    if (state == State) return;
    State = state;
    if (OnStateChange) OnStateChange(*this);
}

void TBaseCamera::ResizeAoiImages() {
    const int w = Aoi.Width();
    const int h = Aoi.Height();
    if (w <= 0 || h <= 0) return;
    for (QImage* image : {&MosaicImage, &DisplayImage, &DemosaicImage, &ScratchImage})
        if (image->width() != w || image->height() != h) *image = MakeCameraImage(w, h);
}

// ---- frame rate and waveform algorithms shared by the VIRK and file cameras -----------------
void TBaseCamera::ForgetFrameRateReference() { previousTimeStampUs_.reset(); }

int32_t TBaseCamera::MeasureFrameRateFrom(const HeaderReader& readHeader) {
    FrameHeader current;
    if (readHeader(CurrentFrame, current) != 0) return Fps;

    if (State != csArm) {
        // Compare with the neighbouring recorded frame: the next one at the first frame.
        const int32_t other = CurrentFrame == FirstFrame ? CurrentFrame + 1 : CurrentFrame - 1;
        FrameHeader neighbour;
        if (readHeader(other, neighbour) != 0) return Fps;
        const double d = std::abs(static_cast<double>(current.TimeStampUs) - neighbour.TimeStampUs);
        return d == 0.0 ? Fps : RoundHalfEven(1000000.0 / d);
    }

    // ARM: compare the live header with the one seen at the previous call.
    const std::optional<int32_t> previous = previousTimeStampUs_;
    const int32_t previousCounter = previousFrameCounter_;
    previousTimeStampUs_ = current.TimeStampUs;
    previousFrameCounter_ = current.FrameCounter;
    if (!previous) return Fps;
    double d = static_cast<double>(current.TimeStampUs) - *previous;
    const double frames = static_cast<double>(current.FrameCounter) - previousCounter;
    if (frames != 0.0) d /= frames;
    d = std::abs(d);
    return d == 0.0 ? Fps : RoundHalfEven(1000000.0 / d);
}

int32_t TBaseCamera::LoadWaveDataFrom(const HeaderReader& readHeader) {
    BusyCursor busy;
    WaveLoaded = false;
    for (auto& series : WaveSeries) series.clear();

    const int32_t frames = SaveEnd - SaveStart + 1;
    if (frames <= 0) return 0;

    FrameHeader first;
    if (const int32_t status = readHeader(SaveStart, first); status != 0) return status;
    const int channels = first.WaveChannels;
    if (channels == 0) return -1;
    const int perChannel = WaveSamplesPerChannel(channels);
    if (perChannel == 0) return -2;

    int samples = first.WaveSamplesPerFrame;
    if (frames > kRecordingLoadLimit || WaveSummary) samples = 1;
    // A header cannot carry more samples than its 80 bytes hold for this channel count.
    samples = std::min(samples, perChannel);

    WaveChannels = channels;
    WaveRange = first.WaveRange;
    WaveSamplesPerFrame = samples;
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(samples);
    for (auto& series : WaveSeries) series.assign(total, 0.0f);

    // A rate of 0 counts as 500 frames per second, as everywhere else a period is derived.
    const double rate = Fps > 0 ? Fps : 500.0;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t frame = SaveStart + f;
        FrameHeader header = first;
        if (f > 0) {
            if (const int32_t status = readHeader(frame, header); status != 0) {
                for (auto& series : WaveSeries) series.clear();
                return status;
            }
        }
        // Every frame is decoded with the channel count of the range's first frame.
        const WaveSampleSet set = DecodeWaveSamples(header.WaveBytes, channels);
        for (int j = 0; j < samples; ++j) {
            const std::size_t at = static_cast<std::size_t>(f) * samples + j;
            for (int c = 0; c < 4; ++c)
                WaveSeries[wsChannel0 + c][at] = ScaleWaveSample(set.Channel[c][j], header.WaveRange);
            WaveSeries[wsTime][at] =
                static_cast<float>((static_cast<double>(frame) * samples + j) / (rate * samples));
        }
    }
    WaveLoaded = true;
    return 0;
}
