#pragma once
// The state every camera object carries, as value records grouped by concern. TBaseCamera
// holds one of each; back-ends fill them, windows read them. Field names are the names the
// rest of the application uses (Fps, Aoi, DisplayImage, ...).

#include "common/link/CameraSettingsRecord.h"
#include "virklink/camera/FrameHeader.h"
#include "virklink/camera/SegmentInfo.h"
#include "virklink/camera/WaveSamples.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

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

// Camera images are 24-bit, bytes in blue, green, red order.
constexpr QImage::Format kCameraImageFormat = QImage::Format_BGR888;
// A black camera image; a size below 1 counts as 1.
QImage MakeCameraImage(int width, int height);

// Round to nearest, halves to even.
int32_t RoundHalfEven(double value);

// ---- the records ------------------------------------------------------------------------

// Who the camera is. The back-end fills it when it connects or opens its file.
struct CameraIdentity {
    int32_t CameraId = 0; // driver camera id (VIRK), node index (Optronis), or unused
    QString Nickname;
    QString ModelCode; // 2 characters, the key of the model table
    // The camera's settings record as read (VIRK), or as a recording file stores it.
    std::array<uint8_t, kestryl::link::kCameraSettingsRecordSize> SettingsRecord{};
    QString ModelName;
    bool IsColour = false;
    int32_t BayerPhase = 0; // which of the two mosaic layouts (0 or 1)
    int32_t SensorWidth = 0;
    int32_t SensorHeight = 0;
    int32_t MaxFullFrameFps = 0;
    QString Caption; // drawn in the overlay, kept in the host data block
    // VIRK 512 cameras show live frames as frame 0 in multi-camera live view.
    bool LiveFrameIsZero = false;
};

// Where the camera is in its state sequence, and how warm it is.
struct CameraStatus {
    int32_t State = csReady;
    QString StateLabel; // "WAIT" while a change runs, then "VIEW", "ARM", ...
    int32_t Temperature = 0;
    int32_t TempHighThreshold = 0;
    int32_t TempFaultThreshold = 0;
    int32_t TempHighClearThreshold = 0;
    int32_t TempFaultClearThreshold = 0;
};

// The host's copy of the current segment's recording parameters.
struct AcquisitionParameters {
    int32_t Fps = 0;
    int32_t MeasuredFps = 0;
    int32_t ShutterUs = 0;
    int32_t AppliedShutterUs = 0;
    int32_t MaxShutterUs = 0;
    int32_t GainCode = 0;
    int32_t DigitalShift = 0;
    int32_t TriggerPercent = 0; // trigger position in the segment, 0..100
    TAoi Aoi;
    int32_t SyncInMode = 0; // 0 "M", 1 "SR", 2 "SF", 3 "MA"
    int32_t SyncOutMode = 0;
    bool DoubleExposure = false;
    bool LowLight = false;
    QString FpsList; // comma-separated rates (GetFpsList)
};

// The memory segments, the current one and its frame range.
struct SegmentState {
    int32_t SegmentId = 0;
    SegmentArray Segments;
    // Frame numbers count from the trigger: FirstFrame is zero or negative.
    int32_t FirstFrame = 0;
    int32_t LastFrame = 0;
    int32_t SaveStart = 0; // the range chosen for saving
    int32_t SaveEnd = 0;
    int32_t CurrentFrame = 0;
    int32_t FrameCount = 0;
    int32_t LiveFrames = 0;   // live frames fetched; the overlay's frame number while live
    double TriggerTime = 0.0; // days since 1899-12-30; 0 = unknown
    int32_t TriggerMicroseconds = 0;
};

// The waveform inserter's setting and the series loaded from a recording's frame headers.
struct WaveformState {
    // Indexes into WaveSeries.
    enum SeriesIndex { wsChannel0 = 0, wsChannel1, wsChannel2, wsChannel3, wsSpare, wsTime, wsCount };

    int32_t WaveChannels = 0; // 0, 1, 2 or 4
    int32_t WaveRange = 0;    // range code
    int32_t WaveSamplesPerFrame = 0;
    bool WaveLoaded = false;
    bool WaveSummary = false; // load one sample per frame only
    std::array<std::vector<float>, wsCount> WaveSeries;
};

// The last frame, the images made from it and their histograms. The camera owns them all.
struct FrameBuffers {
    TFrameData Frame;
    WaveSampleSet WaveSamples; // decoded from Frame.Header
    QImage MosaicImage;        // AOI size
    QImage DisplayImage;       // AOI size, or rotated and resized
    QImage DemosaicImage;      // AOI size
    QImage BlackRefImage;      // full sensor
    QImage HostBlackImage;     // full sensor
    QImage ItRefImage;         // image-trigger reference, region size
    QImage InfoPanelImage;
    QImage PanelStripImage;
    QImage ScratchImage;
    std::array<int32_t, 256> HistRed{}, HistGreen{}, HistBlue{}, HistLum{};
};

// How frames are turned into display images and what is drawn on the views. Persisted in the
// host data block for VIRK cameras and in recording files.
struct CameraDisplaySettings {
    int32_t WhiteBalanceMode = 4; // 0..5; 4 the measured means
    int16_t WbRefRed = 0, WbRefGreen = 0, WbRefBlue = 0;
    std::array<int32_t, 3> WbCustom{255, 255, 255}; // red, green, blue
    std::array<int32_t, 3> WbMeans{1, 1, 1};        // red, green, blue
    std::array<int32_t, 256> WbTableRed{}, WbTableGreen{}, WbTableBlue{};
    bool WbTablesValid = false;
    int32_t Gamma = 0;    // 0..3
    int32_t Chroma = 100; // percent, 0..200
    int32_t Enhance = 2;  // 0..4
    int32_t Rotation = 0; // 0, 90, 180, 270
    int32_t OutputSize = 0;
    bool CustomAoi = false; // the operator's own AOI ("Custom AOI") is in force
    bool SubtractBlack = false;
    bool UseHostBlack = false;
    int32_t BlackMinimum = 0; // smallest value of the black image in use
    bool SmoothColour = true;
    bool SpeedBoost = false; // 2 x 2 block colour
    bool Upscale2x = false;  // file playback
    int32_t BlendMode = 0;   // 0..4, double-exposure view
    bool ImagePair = false;  // review steps by frame pairs even without a blend
    bool CrossHair = false;
    QColor CrossHairColour = Qt::yellow;
    // The main window's "FPS Debug" switch: the overlay measures the frame rate.
    bool FpsDebug = false;
};

// The steps the live thread runs after every live frame.
struct LiveSteps {
    bool AutoExposure = false;
    TRegion AeRegion;
    int32_t AeTarget = 0; // mean luminance to reach
    float AeMeasured = 0.0f;
    int32_t AeLastShutter = 0;
    bool ImageTrigger = false;
    TRegion ItRegion;
    int32_t ItThreshold = 0; // percent
    int32_t ItMeasured = 0;  // percent
};

// What the motion analysis keeps with the camera.
struct AnalysisState {
    Tcalibration Calibration;
    QColor ReticleColour = Qt::yellow;
};
