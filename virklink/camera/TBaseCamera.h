#pragma once
// The camera model every window works with: live cameras and recorded files alike are
// TBaseCamera objects. TBaseCamera is abstract. It holds the state every camera carries, in
// value records (CameraRecords.h), does the frame conversion and the overlay, and declares the
// operations each back-end supplies as pure virtual functions: a back-end that leaves one out
// does not compile. An operation that has no meaning for a kind of camera is still written
// out by that back-end, which answers it with Unsupported() (a status and a log line) or with
// the plain result its kind gives (a file camera's ReadSettings succeeds doing nothing).
//
// Threading: a camera object belongs to the GUI thread. Every operation, including the
// live-video frame step that TFrameGrabThread schedules, runs there, and so do the window
// hooks (CameraWindows). A back-end's own download or callback thread may touch only what that
// back-end documents, and reaches the windows only through queued signals or events.
//
// Settings: a camera never reads the process-wide settings record. The main window passes a
// CameraSettings record at construction and assigns a new one to Settings when the
// preferences change. The camera writes to the logs through the log helpers.
//
// Results: operations return an int32 status (0 success, -1 no driver, driver failure or not
// supported by this kind of camera, other values as each operation states) and never throw.

#include "virklink/camera/CameraRecords.h"
#include "virklink/camera/CameraSettings.h"
#include "virklink/camera/FrameHeader.h"
#include "virklink/camera/HostDataBlock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class TBaseCamera;
class TFrameGrabThread;
class TImageTarget;
namespace display {
class TDisplayPipeline;
}

// The kinds of operator message a camera gives (message boxes of the main window).
enum class TMessageKind { Error, Information, Warning };

// Where a camera reaches the windows. The main window sets these hooks; each may be empty.
struct CameraWindows {
    // Writes a text into a column of this camera's row of the main window's camera list.
    std::function<void(int column, const QString& text)> ListRow;
    // A separate viewer window fed in multi-camera live view; not owned.
    TImageTarget* ViewerWindow = nullptr;
    // Called once per state change, after State holds the new value.
    std::function<void(TBaseCamera& camera)> OnStateChange;
    // Shows an operator message. It must not wait for the operator: the camera operation that
    // reports goes on (questions to the operator belong to the windows, before an operation).
    std::function<void(TMessageKind kind, const QString& text)> ShowMessage;
    // The live-video thread, for operations that must suspend it while they reconfigure the
    // camera (TLiveVideoPause); not owned.
    TFrameGrabThread* LiveThread = nullptr;
};

class TBaseCamera {
public:
    using enum WaveformState::SeriesIndex;
    static constexpr int32_t kRecordingLoadLimit = 5000;

    // The sensor- and AOI-sized images start at the sensor size; `settings` as described above.
    TBaseCamera(int32_t sensorWidth, int32_t sensorHeight, const CameraSettings& settings = {});
    virtual ~TBaseCamera();
    TBaseCamera(const TBaseCamera&) = delete;
    TBaseCamera& operator=(const TBaseCamera&) = delete;

    // ---- operations every back-end supplies, in slot order ------------------------------
    virtual int32_t GetDoubleExposure() = 0;
    virtual int32_t ReadSettings() = 0;
    virtual int32_t SaveSettings();    // base: nothing to save, 0
    virtual int32_t RestoreSettings(); // base: nothing to restore, 0
    virtual void LoadIdentity() = 0;
    virtual int32_t Disconnect() = 0;
    virtual int32_t SetAOI(const TAoi& aoi) = 0;
    virtual int32_t GetAOI() = 0;
    virtual int32_t GetStatus() = 0; // the state (csReady ...), file states 10, 11
    virtual int32_t GetFps() = 0;
    virtual int32_t SetFps(int32_t fps) = 0;
    virtual int32_t GetShutter() = 0;
    virtual int32_t GetGain() = 0;
    virtual int32_t SetGain(int32_t gainIndex) = 0;
    // The item's comment. Kept in memory; a back-end that stores it with the recording (the VIRK
    // camera's host data block) overrides SetCaption.
    virtual int32_t SetCaption(const QString& caption);
    virtual QString GetCaption() { return Identity.Caption; }
    virtual int32_t SetShutter(int32_t& microseconds) = 0;
    virtual int32_t SetAutoShutter(int32_t& microseconds) = 0;
    virtual int32_t CreateSegment(int32_t frameCount) = 0;
    virtual int32_t RefreshParameters() = 0;
    virtual int32_t ReadTriggerTime() = 0;
    virtual int32_t MeasureFrameRate() = 0; // frames per second
    virtual int32_t SaveRecording(const QString& path) = 0;
    virtual int32_t GetFrameRange() = 0;
    virtual int32_t ReadBlackReference() = 0;
    virtual int32_t SetTriggerPosition(int32_t percent) = 0;
    // Display settings: the base stores a value in range (-1 and the previous value kept
    // otherwise); a back-end that persists them overrides and calls the base first.
    virtual int32_t SetWhiteBalance(int32_t mode);
    virtual int32_t SetGamma(int32_t gamma);
    virtual int32_t SetChroma(int32_t percent);
    virtual int32_t SetRotation(int32_t degrees);
    virtual int32_t SetEnhance(int32_t level);
    // Fetches frame `frame`, builds the display image and draws the overlay (DrawFrameOverlay);
    // sets CurrentFrame. A failure keeps the previous display image.
    virtual int32_t GetFrame(int32_t frame) = 0;
    virtual int32_t LoadWaveSummary() = 0;
    virtual int32_t LoadSegmentInfo() = 0;
    virtual int32_t WriteSettings(); // base: nothing to write, 0
    virtual int32_t GetFpsList(QStringList& list) = 0;
    virtual int32_t GetWaveInserter() = 0;
    virtual int32_t SetWaveInserter(int32_t mode, int32_t samples, int32_t range, int32_t digitalControl) = 0;
    virtual int32_t LoadWaveData() = 0;
    virtual int32_t EnterView() = 0;
    virtual int32_t EnterArm() = 0;
    virtual int32_t WriteRecordingFile(const QString& path) = 0;
    // Base: the header's millisecond time when the host data block's level is above 1075.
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
    // Logs `text` and shows it to the operator when the main window set ShowMessage.
    void TellOperator(TMessageKind kind, const QString& text);

    // ---- display pipeline (frame -> display image) and the steps on its result -------------
    // Converts the Frame pixel array into MosaicImage and DisplayImage and fills the four
    // histograms; -1 (logged, images unchanged) when the frame holds no pixels for the AOI.
    int32_t BuildDisplayImage();
    // The info overlay style chosen by the setting FINFOON (0 none, 1, 2).
    void DrawFrameOverlay();
    void DrawInfoOverlay(); // style 1, on the display image
    void DrawInfoPanel();   // style 2, replaces the display image by the panel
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

    // ---- state, grouped by concern -------------------------------------------------------
    CameraIdentity Identity;
    CameraStatus Status;
    AcquisitionParameters Acquisition;
    SegmentState Segment;
    WaveformState Waveform;
    FrameBuffers Buffers;
    CameraDisplaySettings Display;
    LiveSteps Live;
    AnalysisState Analysis;
    HostDataBlock HostData;  // the host's own block (VIRK cameras, recording files)
    CameraSettings Settings; // application settings, given by the main window
    CameraWindows Windows;

protected:
    // Reads the header of one frame; 0 on success.
    using HeaderReader = std::function<int32_t(int32_t frame, FrameHeader& header)>;

    // The answer of an operation this kind of camera does not have: logs
    // "<operation> is not available for <kind>" and returns -1.
    int32_t Unsupported(const char* operation, const char* kind);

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

// Suspends the camera's live-video thread (when it has one) for the lifetime of this object
// and resumes it afterwards if it was running. GUI thread only.
class TLiveVideoPause {
public:
    explicit TLiveVideoPause(TBaseCamera& camera);
    ~TLiveVideoPause();
    TLiveVideoPause(const TLiveVideoPause&) = delete;
    TLiveVideoPause& operator=(const TLiveVideoPause&) = delete;

private:
    TFrameGrabThread* thread_;
    bool wasRunning_ = false;
};
