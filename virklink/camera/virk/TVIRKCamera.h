#pragma once
// The camera object of the VIRK high-speed cameras. Every operation is a short sequence of
// driver calls on the shared TCKyDrv (camera id CameraId, segment SegmentId); every driver call
// is preceded by its line in the camera call log ("VIRK_GetFps()"), results go to the main log.
// TVIRK512 and TVIRK1280 (TVIRKModels.h) fix the sensor.
//
// Life: the main window creates the object for the model code of the camera's settings record
// (MakeVirkCamera), sets CameraId and Driver, and then runs its connect sequence (SetVideoMode,
// SetClock, ReadBlackReference, ReadSettings, ApplySyncSettings, ReadHostData or LoadIdentity,
// RefreshParameters, ResetSegments(-1), ComputeLineLimit). Destruction disconnects and forgets
// the driver, which belongs to the main window.
//
// Results: 0 success; -1 when no driver is set (nothing is sent) or the driver failed; other
// values as each operation says. Driver failures are logged, never thrown; fields keep their
// previous values when a call fails.
//
// Threading: as TBaseCamera, every operation runs on the GUI thread. The one exception is the
// live-frame reader (VirkLiveReader): while the camera shows live video it reads the next live
// frame through the driver on a worker thread of its own, into a buffer only it and GetFrame
// touch; GetFrame takes that frame on the GUI thread. No other field is touched off the GUI
// thread. Operations that wait (SetSyncIn, UpdateFirmware) run a local event loop, so the
// windows stay alive and other events may run in between.

#include "virklink/camera/TAnyCamera.h"
#include "virklink/settings/FirmwareReferenceVersions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TCKyDrv;
class VirkLiveReader;

// What distinguishes the two sensor variants.
struct VirkModel {
    int32_t SensorWidth = 0;
    int32_t SensorHeight = 0;
    int32_t MaxFullFrameFps = 0;      // above this rate the AOI shrinks
    int32_t ClocksPerRow = 0;         // sensor clocks to read one row
    const char* ModelCode = "";       // "02", "13"
    const char* ModelName = "";       // "512", "MEGA"
    const char* DefaultNickname = ""; // "Kestryl 512", "KY Mega SC"
    const char* CreatedLogLine = "";  // the middle line of the constructor's call-log banner
    const char* FpsList = "";
    // Frame rates at which the rows read in time are cut further (rate, rows taken off the
    // height, rows the top moves down).
    struct RowCut {
        int32_t Fps;
        int32_t LessRows;
        int32_t TopDown;
    };
    RowCut Cuts[2]{};
    // A rate whose row count is fixed instead of computed (0: none).
    int32_t FixedRowsFps = 0;
    int32_t FixedRows = 0;
};

// Both halves come from the settings record; their quotient scales frame counts.
struct TMemoryRatio {
    uint16_t Numerator = 1;
    uint16_t Denominator = 1;
    double Value() const { return Denominator == 0 ? 1.0 : double(Numerator) / double(Denominator); }
};

class TVIRKCamera : public TAnyCamera {
public:
    // The camera list column that shows the sync mode letters (the one after the status).
    static constexpr int kModeColumn = 3;
    // Pixel clock a camera starts with (the main window stores the settings record's value).
    static constexpr int32_t kDefaultPixelClock = 70312;

    TVIRKCamera(const VirkModel& model, const CameraSettings& settings,
                const TFirmwareReferenceVersions& firmware);
    ~TVIRKCamera() override;

    // ---- fields of the VIRK camera -------------------------------------------------------
    TCKyDrv* Driver = nullptr;        // shared, not owned
    bool NeedsFirmwareUpdate = false; // set by ReadSettings
    int32_t PixelClock = kDefaultPixelClock;
    int64_t BlackFrameBytes = 0; // 384 + sensor pixels + 1
    TMemoryRatio MemoryRatio;
    bool SaveAborted = false;
    // The versions ReadSettings compares the camera's firmware with (from "virk.ini", read
    // by the main window).
    TFirmwareReferenceVersions FirmwareReference;
    // Set by the main window while it switches low-light mode: SetFps leaves the AOI alone.
    bool SuppressAoiFit = false;
    // The application-wide firmware-update progress value, written by the main window's
    // camera event handler (event kind 3); UpdateFirmware waits on it. Not owned; may be null.
    int32_t* FirmwareProgress = nullptr;

    const VirkModel& Model() const { return model_; }

    // ---- operations of the camera model --------------------------------------------------
    int32_t GetDoubleExposure() override;
    int32_t ReadSettings() override;
    int32_t SaveSettings() override;
    int32_t RestoreSettings() override;
    void LoadIdentity() override;
    int32_t Disconnect() override;
    int32_t SetAOI(const TAoi& aoi) override;
    int32_t GetAOI() override;
    int32_t GetStatus() override;
    int32_t GetFps() override;
    int32_t SetFps(int32_t fps) override;
    int32_t GetShutter() override;
    int32_t GetGain() override;
    int32_t SetGain(int32_t gainIndex) override;
    int32_t SetCaption(const QString& caption) override;
    int32_t SetShutter(int32_t& microseconds) override;
    int32_t SetAutoShutter(int32_t& microseconds) override;
    int32_t CreateSegment(int32_t frameCount) override;
    int32_t RefreshParameters() override;
    int32_t ReadTriggerTime() override;
    int32_t MeasureFrameRate() override;
    int32_t SaveRecording(const QString& path) override;
    int32_t GetFrameRange() override;
    int32_t ReadBlackReference() override;
    int32_t SetTriggerPosition(int32_t percent) override;
    int32_t SetWhiteBalance(int32_t mode) override;
    int32_t SetGamma(int32_t gamma) override;
    int32_t SetChroma(int32_t percent) override;
    int32_t SetRotation(int32_t degrees) override;
    int32_t SetEnhance(int32_t level) override;
    int32_t GetFrame(int32_t frame) override;
    int32_t LoadWaveSummary() override;
    int32_t LoadSegmentInfo() override;
    int32_t WriteSettings() override;
    int32_t GetFpsList(QStringList& list) override;
    int32_t GetWaveInserter() override;
    // `samples` is not used: the samples per frame follow from the channels and the rate.
    int32_t SetWaveInserter(int32_t mode, int32_t samples, int32_t range, int32_t digitalControl) override;
    int32_t LoadWaveData() override;
    int32_t EnterView() override;
    int32_t EnterArm() override;
    int32_t WriteRecordingFile(const QString& path) override;
    void ShowStatus() override;
    int32_t GetSaveProgress() override;
    int32_t ReturnToReady() override;
    int32_t SoftwareTrigger() override;
    int32_t AbortSave() override;
    int32_t FitAoiToFps(int32_t fps) override;
    int32_t SetCentredAoi(int32_t width, int32_t height) override;

    // ---- further operations the windows call ---------------------------------------------
    // The samples per frame SetWaveInserter chooses for `channels` at the current rate.
    int32_t WaveSamplesFor(int32_t channels) const;
    int32_t SetAoiAndSegments(const TAoi& aoi);
    int32_t ReadDigitalShift();
    int32_t SetDigitalShift(int32_t shift);
    int32_t SetSyncOut(int32_t mode);
    int32_t SetSyncIn(int32_t mode);
    int32_t ReadSync();
    int32_t ApplySyncSettings();
    int32_t SetTriggerArmMode(int32_t mode);
    int32_t SetClock(const QDateTime& time);
    int32_t SetVideoMode(int32_t mode);
    int32_t SetDoubleExposure(bool on);
    int32_t SetDac(int32_t index, int32_t value);
    int32_t GetActiveSegment();
    int32_t SetSegmentDefaults();
    // n segments of equal size; -1 only reloads the segment table.
    int32_t ResetSegments(int32_t n);
    int32_t ApplyParameters(const TAoi& aoi, int32_t fps, int32_t shutterUs);
    int32_t SetFullSensorAoi();
    int32_t CaptureBlackReference();
    int32_t CreateBlackReference();
    int32_t InvalidateBlackReference();
    int32_t CreateHostBlackReference();
    void ComputeLineLimit();
    int32_t GenerateTestData(bool on);
    // Sends a firmware image file to `target` (0 camera program, 1 CPU, 2 memory, 3 image
    // FPGA); true on success.
    bool UpdateFirmware(int32_t target, const QString& path, bool quiet);
    int32_t Reboot();
    // The host data block: read from the camera (display settings, nickname, caption) and
    // written back.
    int32_t ReadHostData();
    int32_t WriteHostData();

    // The AOI of `rows` full-width rows that FitAoiToFps picks at `fps` (before the
    // frame-size rule of host data word 140), and its row count; exposed for the windows that
    // show the limit.
    TAoi FittedAoi(int32_t fps, int32_t& lineLimit) const;
    // Rows readable at `fps` by the plain formula (rounded down to a multiple of 8).
    int32_t RowsAt(int32_t fps) const;

protected:
    int32_t cam() const { return Identity.CameraId; }
    int32_t seg() const { return Segment.SegmentId; }
    // The camera call-log line that precedes every driver call.
    static void Calls(const char* method);
    int32_t SaveSegmentControl();
    void ResizeForAoi();
    void StoreTriggerTime(const uint16_t* date, const uint16_t* time);
    // Waits `ms` with the event loop running; false when the camera was destroyed meanwhile
    // (the caller then returns at once, touching nothing).
    bool WaitProcessingEvents(int ms);
    // Invalidates a live frame read ahead before a change of geometry, timing or state.
    void ForgetLiveFrame();

private:
    int32_t ReadHeader(int32_t frame, FrameHeader& header);
    // The current segment's entry, the table grown to hold it; null for an impossible id.
    SegmentInfo* CurrentSegmentInfo();
    // Takes a live frame read ahead, or reads it now; false when no frame was delivered.
    bool FetchFrame(int32_t frame, int32_t& status);
    QStringList NoImageLines() const;

    VirkModel model_;
    int32_t readHostVersion_ = 0;                                // version of the host data block last read
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // expires with the object
    uint64_t liveGeneration_ = 0; // changes whenever a live frame read ahead becomes stale
    std::unique_ptr<VirkLiveReader> liveReader_;
    TByteArray readBuffer_; // the frame being read, swapped with Frame.Pixels on success
};
