#pragma once
// The camera model every window works with: live cameras and recorded files alike are
// TBaseCamera objects. The class holds the state every camera carries and declares the
// virtual operations each back-end supplies.
//
// Threading: a camera object belongs to the GUI thread. Every operation, including the
// live-video frame step that TFrameGrabThread schedules, runs there. A back-end's own download
// thread may touch only what that back-end documents.
//
// Operations return an int32 status (0 success, -1 no driver or driver failure) and never
// throw; an "abstract" operation that a class does not supply throws TAbstractCameraCall,
// a programming error caught at thread and event-handler boundaries.

#include "virklink/camera/FrameHeader.h"
#include "virklink/camera/HostDataBlock.h"
#include "virklink/camera/SegmentInfo.h"
#include "virklink/camera/WaveSamples.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class TImageTarget;
namespace display {
class TDisplayPipeline;
}

// Camera states as GetStatus reports them.
enum TCameraState : int32_t {
    csReady = 0,
    csView = 1,
    csArm = 2,
    csRec = 3,
    csRecd = 4,
    csExport = 5,
    csWait = 9,
    csKyfFile = 10,
    csAviFile = 11,
};

// Name shown for a state ("READY", "VIEW", ...); empty for the file states.
QString CameraStateName(int32_t state);

// Inclusive sensor rectangle: width = right - left + 1.
struct TAoi {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
    bool operator==(const TAoi&) const = default;
};

// Auto-exposure and image-trigger rectangle on the display or mosaic image: right and bottom
// are exclusive (its area is (right - left) x (bottom - top)); left = -1 means "none".
struct TRegion {
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    bool IsSet() const { return left >= 0; }
    bool operator==(const TRegion&) const = default;
};

using TByteArray = std::vector<uint8_t>;

// The last frame fetched: its decoded header and its pixel bytes (8 bits per pixel). A VIRK
// live frame repeats the header in the first 384 pixel bytes, so its pixels start at 384.
struct TFrameData {
    FrameHeader Header;
    TByteArray Pixels;
    int32_t PixelStart = 0;
};

// Per-camera distance calibration; the analysis windows fill it.
struct Tcalibration {
    std::array<double, 4> Corner{-1.0, -1.0, -1.0, -1.0};
    QString Unit = QStringLiteral("Pixels");
    double Scale = 1.0;
    bool Calibrated = false;
};

class TAbstractCameraCall : public std::logic_error {
public:
    explicit TAbstractCameraCall(const char* operation);
};

// Camera images are 24-bit, bytes in blue, green, red order.
constexpr QImage::Format kCameraImageFormat = QImage::Format_BGR888;
QImage MakeCameraImage(int width, int height);

class TBaseCamera {
public:
    // Indexes into WaveSeries.
    enum WaveSeriesIndex { wsChannel0 = 0, wsChannel1, wsChannel2, wsChannel3, wsSpare, wsTime,
                           wsCount };
    static constexpr int32_t kRecordingLoadLimit = 5000;

    // A subclass sets SensorWidth/SensorHeight through these arguments so the sensor- and
    // AOI-sized images start at the sensor size.
    TBaseCamera(int32_t sensorWidth, int32_t sensorHeight);
    virtual ~TBaseCamera();
    TBaseCamera(const TBaseCamera&) = delete;
    TBaseCamera& operator=(const TBaseCamera&) = delete;

    // ---- virtual operations, in slot order ---------------------------------------------
    virtual int32_t GetDoubleExposure();
    virtual int32_t ReadSettings();
    virtual int32_t SaveSettings();
    virtual int32_t RestoreSettings();
    virtual void LoadIdentity();
    virtual int32_t Disconnect();
    virtual int32_t SetAOI(const TAoi& aoi);
    virtual int32_t GetAOI();
    virtual int32_t GetStatus();
    virtual int32_t GetFps();
    virtual int32_t SetFps(int32_t fps);
    virtual int32_t GetShutter();
    virtual int32_t GetGain();
    virtual int32_t SetGain(int32_t gainIndex);
    virtual int32_t SetCaption(const QString& caption);
    virtual QString GetCaption();
    virtual int32_t SetShutter(int32_t& microseconds);
    virtual int32_t SetAutoShutter(int32_t& microseconds);
    virtual int32_t CreateSegment(int32_t frameCount);
    virtual int32_t RefreshParameters();
    virtual int32_t ReadTriggerTime();
    virtual int32_t MeasureFrameRate();
    virtual int32_t SaveRecording(const QString& path);
    virtual int32_t GetFrameRange();
    virtual int32_t ReadBlackReference();
    virtual int32_t SetTriggerPosition(int32_t percent);
    virtual int32_t SetWhiteBalance(int32_t mode);
    virtual int32_t SetGamma(int32_t gamma);
    virtual int32_t SetChroma(int32_t percent);
    virtual int32_t SetRotation(int32_t degrees);
    virtual int32_t SetEnhance(int32_t level);
    virtual int32_t GetFrame(int32_t frame);
    virtual int32_t LoadWaveSummary();
    virtual int32_t LoadSegmentInfo();
    virtual int32_t WriteSettings();
    virtual int32_t GetFpsList(QStringList& list);
    virtual int32_t GetWaveInserter();
    virtual int32_t SetWaveInserter(int32_t mode, int32_t samples, int32_t range,
                                    int32_t digitalControl);
    virtual int32_t LoadWaveData();
    virtual int32_t EnterView();
    virtual int32_t EnterArm();
    virtual int32_t WriteRecordingFile(const QString& path);
    virtual int32_t AdjustFrameTime(double& milliseconds);

    // ---- non-virtual operations ------------------------------------------------------------
    // Copies the 384 header bytes into Frame.Header and decodes the waveform samples.
    void DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize> header);
    // CurrentFrame / Fps in seconds since the trigger (0 when Fps is 0).
    float FrameTimeSeconds() const;
    // Fires OnStateChange once when `state` differs from State, after storing it.
    void UpdateState(int32_t state);
    // Resizes the mosaic, display, demosaiced and scratch images to the AOI.
    void ResizeAoiImages();

    // ---- display pipeline (frame -> display image) and the steps on its result -------------
    // Converts the Frame pixel array into MosaicImage and DisplayImage and fills the four
    // histograms; -1 (logged, images unchanged) when the frame holds no pixels for the AOI.
    int32_t BuildDisplayImage();
    // The info overlay style chosen by the registry value FINFOON (0 none, 1, 2).
    void DrawFrameOverlay();
    void DrawInfoOverlay();   // style 1, on the display image
    void DrawInfoPanel();     // style 2, replaces the display image by the panel
    void BuildWhiteBalanceTables();
    // Auto-exposure step after a live frame (when AutoExposure is set).
    void RunAutoExposureStep();
    // Image-trigger step after a live frame (when ItRegion is set): true when the cameras
    // should be triggered.
    bool RunImageTriggerStep();
    // Takes the image-trigger reference from the current mosaic image.
    void CaptureImageTriggerReference();
    // Double-exposure view of frames n and n + 1 by BlendMode; 0 does nothing.
    int32_t BlendWithNextFrame(int32_t frame);
    // A black display image of the AOI size showing `lines` (family, model, serial number,
    // nickname, segment ...) between two "NO IMAGE DATA" rules; the back-end picks the lines.
    void ShowNoImageScreen(const QStringList& lines);
    static constexpr const char* kNoImageRule = "~~~~~~~~~~NO IMAGE DATA~~~~~~~~~~~~~~~";

    // ---- 1. identity and link ----------------------------------------------------------
    int32_t CameraId = 0;
    QString Nickname;
    QString ModelCode;
    std::array<uint8_t, 216> SettingsRecord{};
    QString ModelName;
    bool IsColour = false;
    int32_t BayerPhase = 0;
    int32_t SensorWidth = 0;
    int32_t SensorHeight = 0;
    int32_t MaxFullFrameFps = 0;
    QString Caption;
    QString StateLabel;
    // Writes a text into a column of this camera's row of the main window's camera list.
    std::function<void(int column, const QString& text)> ListRow;
    TImageTarget* ViewerWindow = nullptr;       // not owned
    std::function<void(TBaseCamera& camera)> OnStateChange;
    // VIRK 512 cameras show live frames as frame 0 in multi-camera live view.
    bool LiveFrameIsZero = false;

    // ---- 2. acquisition parameters -------------------------------------------------------
    int32_t SegmentId = 0;
    SegmentArray Segments;
    int32_t Fps = 0;
    int32_t MeasuredFps = 0;
    int32_t ShutterUs = 0;
    int32_t AppliedShutterUs = 0;
    int32_t MaxShutterUs = 0;
    int32_t GainCode = 0;
    int32_t DigitalShift = 0;
    int32_t TriggerPercent = 0;
    TAoi Aoi;
    int32_t State = csReady;
    int32_t Temperature = 0;
    int32_t TempHighThreshold = 0;
    int32_t TempFaultThreshold = 0;
    int32_t TempHighClearThreshold = 0;
    int32_t TempFaultClearThreshold = 0;
    int32_t SyncInMode = 0;
    int32_t SyncOutMode = 0;
    bool DoubleExposure = false;
    bool LowLight = false;
    int32_t FirstFrame = 0;
    int32_t LastFrame = 0;
    int32_t SaveStart = 0;
    int32_t SaveEnd = 0;
    int32_t CurrentFrame = 0;
    int32_t FrameCount = 0;
    double TriggerTime = 0.0;     // days since 1899-12-30; 0 = unknown
    int32_t TriggerMicroseconds = 0;
    int32_t WaveChannels = 0;
    int32_t WaveRange = 0;
    int32_t WaveSamplesPerFrame = 0;
    bool WaveLoaded = false;
    bool WaveSummary = false;     // load one sample per frame only
    std::array<std::vector<float>, wsCount> WaveSeries;

    // ---- 3. frame buffers ----------------------------------------------------------------
    TFrameData Frame;
    WaveSampleSet WaveSamples;
    QImage MosaicImage;
    QImage DisplayImage;
    QImage DemosaicImage;
    QImage BlackRefImage;
    QImage HostBlackImage;
    QImage ItRefImage;
    QImage InfoPanelImage;
    QImage PanelStripImage;
    QImage ScratchImage;

    // ---- 4. display settings -------------------------------------------------------------
    int32_t WhiteBalanceMode = 4;
    int16_t WbRefRed = 0, WbRefGreen = 0, WbRefBlue = 0;
    std::array<int32_t, 3> WbCustom{255, 255, 255};   // red, green, blue
    std::array<int32_t, 3> WbMeans{1, 1, 1};          // red, green, blue
    std::array<int32_t, 256> WbTableRed{}, WbTableGreen{}, WbTableBlue{};
    bool WbTablesValid = false;
    int32_t Gamma = 0;
    int32_t Chroma = 100;
    int32_t Enhance = 2;
    int32_t Rotation = 0;
    int32_t OutputSize = 0;
    bool SubtractBlack = false;
    bool UseHostBlack = false;
    int32_t BlackMinimum = 0;
    bool SmoothColour = true;
    bool SpeedBoost = false;
    bool Upscale2x = false;
    int32_t BlendMode = 0;
    std::array<int32_t, 256> HistRed{}, HistGreen{}, HistBlue{}, HistLum{};

    // ---- 5. auto exposure and image trigger ------------------------------------------------
    bool AutoExposure = false;
    TRegion AeRegion;
    int32_t AeTarget = 0;
    float AeMeasured = 0.0f;
    int32_t AeLastShutter = 0;
    bool ImageTrigger = false;
    TRegion ItRegion;
    int32_t ItThreshold = 0;
    int32_t ItMeasured = 0;

    // ---- 7. attachments ------------------------------------------------------------------
    HostDataBlock HostData;
    Tcalibration Calibration;
    QColor ReticleColour = Qt::yellow;
    QString FpsList;
    bool CrossHair = false;
    QColor CrossHairColour = Qt::yellow;
    // The main window's "FPS Debug" switch: the overlay measures the frame rate.
    bool FpsDebug = false;

protected:
    // Reads the header of one frame; 0 on success.
    using HeaderReader = std::function<int32_t(int32_t frame, FrameHeader& header)>;

    // Frame rate from frame time stamps (VIRK and file cameras differ only in where the
    // headers come from).
    int32_t MeasureFrameRateFrom(const HeaderReader& readHeader);
    // Forgets the previous live time stamp; entering VIEW calls it.
    void ForgetFrameRateReference();
    // Fills the six waveform series over SaveStart..SaveEnd: 0, -1 no channels,
    // -2 a channel count other than 1, 2 or 4, or the reader's failure status.
    int32_t LoadWaveDataFrom(const HeaderReader& readHeader);

private:
    void OverlayWith(int32_t style);

    std::unique_ptr<display::TDisplayPipeline> pipeline_;
    std::optional<int32_t> previousTimeStampUs_;
    int32_t previousFrameCounter_ = 0;
};

// Round to nearest, halves to even.
int32_t RoundHalfEven(double value);
