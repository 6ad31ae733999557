/*
 * Implements the back-end-independent parts of TBaseCamera: sensor-sized image buffers at
 * construction, range checks on the display settings, state changes with their window hook, and
 * the frame-rate and waveform algorithms. The algorithms read frame headers through a HeaderReader
 * supplied by the VIRK and file back-ends. MeasureFrameRateFrom keeps the last live time stamp and
 * counter between calls, and ForgetFrameRateReference clears the stamp. TLiveVideoPause suspends
 * the live-video thread for its scope, and BusyCursor shows the wait cursor during the waveform
 * load.
 */
#include "virklink/camera/TBaseCamera.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/display/TDisplayPipeline.h"
#include "virklink/settings/LogHelpers.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Shows the hourglass while a long operation runs on the GUI thread.
class BusyCursor {
public:
    // The cursor is overridden only when a QGuiApplication exists, and the flag makes the
    // destructor restore only an override it actually set.
    BusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

} // namespace

TBaseCamera::TBaseCamera(int32_t sensorWidth, int32_t sensorHeight, const CameraSettings& settings)
    : Settings(settings),
      pipeline_(std::make_unique<display::TDisplayPipeline>([](const QString& text) { Log(text); })) {
    Identity.SensorWidth = sensorWidth;
    Identity.SensorHeight = sensorHeight;
    // max(..., 1) keeps the AOI at least 1x1 for a size of 0 or less: a 0x0 sensor gives the AOI
    // 0,0,0,0 rather than edges at -1.
    Acquisition.Aoi = TAoi{0, 0, std::max(sensorWidth, 1) - 1, std::max(sensorHeight, 1) - 1};
    Acquisition.FpsList = QString::fromLatin1(kBaseFpsList);
    Buffers.MosaicImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.DisplayImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.DemosaicImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.ScratchImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.BlackRefImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.HostBlackImage = MakeCameraImage(sensorWidth, sensorHeight);
    Buffers.ItRefImage = MakeCameraImage(1, 1);
    Buffers.InfoPanelImage = MakeCameraImage(1, 1);
    Buffers.PanelStripImage = MakeCameraImage(1, 1);
}

TBaseCamera::~TBaseCamera() = default;

// ---- operations with a base behaviour ------------------------------------------------------
int32_t TBaseCamera::SaveSettings() {
    return 0;
}
int32_t TBaseCamera::RestoreSettings() {
    return 0;
}
int32_t TBaseCamera::WriteSettings() {
    return 0;
}

int32_t TBaseCamera::Unsupported(const char* operation, const char* kind) {
    Log(QString::fromLatin1(operation) + QStringLiteral(" is not available for ") +
        QString::fromLatin1(kind));
    return -1;
}

// The text is logged first, so it reaches the log even when the main window set no ShowMessage
// hook.
void TBaseCamera::TellOperator(TMessageKind kind, const QString& text) {
    Log(text);
    if (Windows.ShowMessage)
        Windows.ShowMessage(kind, text);
}

// ---- display settings: stored here, applied by the display pipeline -----------------------
// A value outside its range is refused (-1) and the previous one kept, so the pipeline never
// indexes a table with it.
int32_t TBaseCamera::SetWhiteBalance(int32_t mode) {
    // Modes 0..5 are accepted; a new mode clears WbTablesValid so the white-balance tables count
    // as stale for it.
    if (mode < 0 || mode > 5)
        return -1;
    Display.WhiteBalanceMode = mode;
    Display.WbTablesValid = false;
    return 0;
}

int32_t TBaseCamera::SetGamma(int32_t gamma) {
    if (gamma < 0 || gamma > 3)
        return -1;
    Display.Gamma = gamma;
    return 0;
}

int32_t TBaseCamera::SetChroma(int32_t percent) {
    if (percent < 0 || percent > 200)
        return -1;
    Display.Chroma = percent;
    return 0;
}

int32_t TBaseCamera::SetRotation(int32_t degrees) {
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return -1;
    Display.Rotation = degrees;
    return 0;
}

int32_t TBaseCamera::SetEnhance(int32_t level) {
    if (level < 0 || level > 4)
        return -1;
    Display.Enhance = level;
    return 0;
}

// At layout level 1075 or below (the default level written is 1074) the caller's value is left
// unchanged; above it, the value becomes FrameTimeMs of the header decoded last. The result is 0
// in both cases.
int32_t TBaseCamera::AdjustFrameTime(double& milliseconds) {
    if (HostData.LayoutLevel > 1075)
        milliseconds = Buffers.Frame.Header.FrameTimeMs;
    return 0;
}

// ---- non-virtual operations ----------------------------------------------------------------
void TBaseCamera::DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize> header) {
    // Decode replaces the whole header record, Raw included; the samples are then decoded with
    // that header's own channel count.
    Buffers.Frame.Header = FrameHeader::Decode(header);
    const FrameHeader& decoded = Buffers.Frame.Header;
    Buffers.WaveSamples = DecodeWaveSamples(decoded.WaveBytes, decoded.WaveChannels);
}

float TBaseCamera::FrameTimeSeconds() const {
    if (Acquisition.Fps == 0)
        return 0.0f;
    // Example: CurrentFrame 250 at 500 fps gives 0.5 s; a negative frame gives a negative time.
    return static_cast<float>(Segment.CurrentFrame) / static_cast<float>(Acquisition.Fps);
}

void TBaseCamera::UpdateState(int32_t state) {
    // The early return on an unchanged state is what limits OnStateChange to one call per change.
    if (state == Status.State)
        return;
    Status.State = state;
    if (Windows.OnStateChange)
        Windows.OnStateChange(*this);
}

// Only images whose size differs are rebuilt, so repeated calls with the same AOI keep the
// existing images; an AOI without positive size leaves all four alone.
void TBaseCamera::ResizeAoiImages() {
    const int w = Acquisition.Aoi.Width();
    const int h = Acquisition.Aoi.Height();
    if (w <= 0 || h <= 0)
        return;
    for (QImage* image :
         {&Buffers.MosaicImage, &Buffers.DisplayImage, &Buffers.DemosaicImage, &Buffers.ScratchImage})
        if (image->width() != w || image->height() != h)
            *image = MakeCameraImage(w, h);
}

// ---- frame rate and waveform algorithms shared by the VIRK and file cameras -----------------
void TBaseCamera::ForgetFrameRateReference() {
    previousTimeStampUs_.reset();
}

int32_t TBaseCamera::MeasureFrameRateFrom(const HeaderReader& readHeader) {
    FrameHeader current;
    const int32_t currentFrame = Segment.CurrentFrame;
    // Any reader failure answers with the stored Acquisition.Fps instead of a measurement.
    if (readHeader(currentFrame, current) != 0)
        return Acquisition.Fps;

    // Outside ARM the rate is 1e6 divided by the absolute stamp difference of two recorded frames:
    // stamps 1000 and 3000 us give 2000 us and 500 fps; equal stamps return Acquisition.Fps.
    if (Status.State != csArm) {
        // Compare with the neighbouring recorded frame: the next one at the first frame.
        const int32_t other = currentFrame == Segment.FirstFrame ? currentFrame + 1 : currentFrame - 1;
        FrameHeader neighbour;
        if (readHeader(other, neighbour) != 0)
            return Acquisition.Fps;
        const double d = std::abs(static_cast<double>(current.TimeStampUs) - neighbour.TimeStampUs);
        return d == 0.0 ? Acquisition.Fps : RoundHalfEven(1000000.0 / d);
    }

    // ARM: compare the live header with the one seen at the previous call.
    const std::optional<int32_t> previous = previousTimeStampUs_;
    const int32_t previousCounter = previousFrameCounter_;
    previousTimeStampUs_ = current.TimeStampUs;
    previousFrameCounter_ = current.FrameCounter;
    if (!previous)
        return Acquisition.Fps;
    // Dividing by the counter difference keeps frames skipped between calls from lowering the
    // rate: 10000 us over 5 frames is 2000 us per frame, 500 fps. Equal counters leave the
    // difference undivided.
    double d = static_cast<double>(current.TimeStampUs) - *previous;
    const double frames = static_cast<double>(current.FrameCounter) - previousCounter;
    if (frames != 0.0)
        d /= frames;
    d = std::abs(d);
    return d == 0.0 ? Acquisition.Fps : RoundHalfEven(1000000.0 / d);
}

int32_t TBaseCamera::LoadWaveDataFrom(const HeaderReader& readHeader) {
    // The cursor stays for the whole load, early returns included. Series are cleared and
    // WaveLoaded reset first, so every non-zero return leaves empty series and WaveLoaded false.
    BusyCursor busy;
    Waveform.WaveLoaded = false;
    for (auto& series : Waveform.WaveSeries)
        series.clear();

    const int32_t frames = Segment.SaveEnd - Segment.SaveStart + 1;
    if (frames <= 0)
        return 0;

    FrameHeader first;
    if (const int32_t status = readHeader(Segment.SaveStart, first); status != 0)
        return status;
    const int channels = first.WaveChannels;
    if (channels == 0)
        return -1;
    const int perChannel = WaveSamplesPerChannel(channels);
    if (perChannel == 0)
        return -2;

    // Above kRecordingLoadLimit frames, or for a summary load, one sample per frame is kept: 6000
    // frames at 8 samples load 6000 points per series, not 48000.
    int samples = first.WaveSamplesPerFrame;
    if (frames > kRecordingLoadLimit || Waveform.WaveSummary)
        samples = 1;
    // A header cannot carry more samples than its 80 bytes hold for this channel count.
    samples = std::min(samples, perChannel);

    Waveform.WaveChannels = channels;
    Waveform.WaveRange = first.WaveRange;
    Waveform.WaveSamplesPerFrame = samples;
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(samples);
    auto& out = Waveform.WaveSeries;
    for (auto& series : out)
        series.assign(total, 0.0f);

    // A rate of 0 counts as 500 frames per second, as everywhere else a period is derived.
    const double rate = Acquisition.Fps > 0 ? Acquisition.Fps : 500.0;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t frame = Segment.SaveStart + f;
        // The first header was already read above, so frame SaveStart is not read a second time.
        FrameHeader header = first;
        if (f > 0) {
            if (const int32_t status = readHeader(frame, header); status != 0) {
                for (auto& series : Waveform.WaveSeries)
                    series.clear();
                return status;
            }
        }
        // Every frame is decoded with the channel count of the range's first frame.
        const WaveSampleSet set = DecodeWaveSamples(header.WaveBytes, channels);
        for (int j = 0; j < samples; ++j) {
            const std::size_t at = static_cast<std::size_t>(f) * samples + j;
            for (int c = 0; c < 4; ++c)
                out[wsChannel0 + c][at] = ScaleWaveSample(set.Channel[c][j], header.WaveRange);
            // Seconds from frame 0, spread evenly over the samples of a frame: frame 10, sample 1
            // of 2 at 500 fps gives (10*2+1)/(500*2) = 0.021 s.
            out[wsTime][at] =
                static_cast<float>((static_cast<double>(frame) * samples + j) / (rate * samples));
        }
    }
    Waveform.WaveLoaded = true;
    return 0;
}

// ---- live video pause ----------------------------------------------------------------------
TLiveVideoPause::TLiveVideoPause(TBaseCamera& camera) : thread_(camera.Windows.LiveThread) {
    // Without a live thread the pause does nothing; otherwise it records whether the thread was
    // running, so the destructor resumes only a thread this object stopped.
    if (thread_ == nullptr)
        return;
    wasRunning_ = !thread_->IsSuspended();
    thread_->Suspend();
}

TLiveVideoPause::~TLiveVideoPause() {
    if (thread_ != nullptr && wasRunning_)
        thread_->Resume();
}

int32_t TBaseCamera::SetCaption(const QString& caption) {
    // Only Identity.Caption changes here; HostData.Caption is left as it is.
    Identity.Caption = caption;
    return 0;
}
