#pragma once
// The camera object of the Optronis GigE high-speed cameras. It drives the camera through the
// Optronis client library (TCCLibrary, entry points of Cam600Api.h); every call names the
// camera by its node index (Identity.CameraId) and 0 is success. The camera records into its
// own memory in one or more sequences; the host shows live video, arms, triggers, reads frames
// back and downloads a recording into a KYF file with TCCDownloadThread.
//
// Life: the main window constructs the object for a node (the constructor runs the camera's
// start-up sequence: initialise, keep or reset the memory, identity, settings), then calls
// RestoreSequence, and LoadHeldRecording when it wants a held recording shown.
//
// Results: 0 success, -1 a library failure (logged with the camera's texts; fields keep their
// previous values) or an operation without meaning for these cameras (Unsupported).
//
// Threading: as TBaseCamera, every operation runs on the GUI thread. The download thread has
// its own pixel buffer, file and copy of the recording's geometry; the GUI thread only polls
// GetSaveProgress and may call AbortSave. While it runs (state SAVE) GetFrame does not read
// from the camera, so the download alone talks to the camera's memory.

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/optronis/CCModels.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct CCApi;
class TCCDownloadThread;

class TKYCCCamera : public TAnyCamera {
public:
    // The camera-list state text of the download state.
    static constexpr const char* kSaveLabel = "SAVE";
    // Camera event message id and kind (first parameter node * 65536 + state).
    static constexpr uint32_t kEventMessage = 1425;
    static constexpr intptr_t kEventKind = 41;

    TKYCCCamera(const CCApi& api, int32_t node, const CameraSettings& settings, bool downgrade1280);
    ~TKYCCCamera() override;

    // ---- fields of the Optronis camera -----------------------------------------------------
    int32_t CameraType = 0;
    CCModel Model;
    QString IpAddress;
    QString SerialNumber;
    bool HasSequence = false; // the camera held a recording when the object was created
    std::atomic<bool> GrabBusy{false};
    int32_t SequenceCount = 1;
    int32_t SequenceFrames = 0; // frames per sequence, odd
    int32_t MaxFramesOverride = -1;
    int32_t PreTriggerFrames = 0;
    bool ExternalSync = false;
    bool WideMode = false;       // the reduced-height sizes of the "w" rates
    bool SuppressAoiFit = false; // SetFps leaves the AOI alone
    // How long the camera needs after live video stops before it takes new sensor settings,
    // and after a live start before its first frame; the simulated library needs none.
    int32_t SettleMs = 500;
    // What the operator should hear about this camera once it is in the list (a camera type
    // outside the tables); empty for none. Also logged.
    QString ConnectMessage;
    // Posts a camera event to the main window (message, first and second parameter); set by
    // the main window. Without it the event is only logged.
    std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> PostEvent;

    // ---- operations of the camera model ----------------------------------------------------
    int32_t GetDoubleExposure() override;
    int32_t ReadSettings() override;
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
    int32_t GetFrame(int32_t frame) override;
    int32_t LoadWaveSummary() override;
    int32_t LoadSegmentInfo() override;
    int32_t GetFpsList(QStringList& list) override;
    int32_t GetWaveInserter() override;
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

    // ---- further operations ---------------------------------------------------------------
    // A rate list entry: "10000w" selects the reduced-height size, then SetFps.
    int32_t SelectRate(const QString& entry);
    int32_t SelectSequence(int32_t index);
    int32_t SetSequenceCount(int32_t count);
    int32_t SetExternalSync(bool on);
    int32_t ResetWhiteBalance();
    // Gives the camera a new IPv4 address ("a.b.c.d"); a text that is not one is refused
    // before the camera sees it (-1, "Can't set IP Address").
    int32_t SetIp(const QString& address);
    int32_t GoLive();
    int32_t StopLive();
    int32_t GrabOneFrame();
    int32_t ComputeMaxFrames();
    void RestoreSequence();
    bool LoadHeldRecording();
    // Marks the camera RECD (a held recording found) and posts that state, so it follows the
    // READY event the start-up posted.
    void MarkRecorded();
    // Why the last download ended without all its frames (empty when it completed).
    QString SaveError() const;

private:
    struct Probe;
    TKYCCCamera(const CCApi& api, const Probe& probe, const CameraSettings& settings);
    int32_t node() const { return Identity.CameraId; }
    void PostState(int32_t state);
    // Waits `ms` with the event loop running; false when the camera was destroyed meanwhile.
    bool Settle(int32_t ms);
    // Reads memory frame `frame` + PreTriggerFrames into `pixels` and turns it upside down.
    int32_t ReadMemoryFrame(int32_t frame, TByteArray& pixels);
    void FinishDownload();
    QStringList NoImageLines() const;
    void SetAeRegion();

    const CCApi& api_;
    std::unique_ptr<TCCDownloadThread> download_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
