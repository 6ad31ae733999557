#pragma once
// The record workflow of the main window: what the operator does to make a recording. It puts
// TRecordPanel on the main window's "Control" page (and its Advanced page into the page
// control), plugs itself into the main window's TWindowHooks and the item list's context menu,
// and from then on:
//   - enables the controls by the current item's status (ControlStateFor) and writes the item's
//     settings into them;
//   - runs View/Arm, the software trigger and Stop for all cameras;
//   - follows the cameras through status and temperature events: the REC wait (the REC lamp
//     blinks until the camera reports the end), the ARM progress bar (TempTimer), automatic
//     re-arm on the next segment and automatic saving (Auto Run);
//   - sends every change of the record controls and image settings to the current camera.
//
// Nothing here sleeps: the waits of the procedure are timers, and status events that arrive
// meanwhile are handled as they come (the main window hands them over one at a time).
//
// Threading: GUI thread only. The object is a child of the main window and is destroyed with
// it; the main window's shut-down may still call the hooks (Stop) before that.

#include "virklink/record/ArmProgress.h"
#include "virklink/record/ControlState.h"
#include "virklink/record/ShutterList.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <vector>

class QMenu;
class QTimer;
class TAnyCamera;
class TBaseCamera;
class TCameraDownload;
class TCustTrigForm;
class TRecordPanel;
class TVIRKMain;

class TRecordWorkflow : public QObject {
    Q_OBJECT
public:
    // The time between the toggles of the blinking REC lamp.
    static constexpr int kRecBlinkMs = 250;

    explicit TRecordWorkflow(TVIRKMain& main);
    ~TRecordWorkflow() override;

    TRecordPanel& Panel() const { return *panel_; }
    const TArmProgress& ArmProgress() const { return progress_; }
    bool RecWaitRunning() const { return recWaitCamera_ != nullptr; }
    bool AutoSaveRunning() const { return autoSaveCamera_ != nullptr; }
    // The custom exposure value of an item, in microseconds.
    int32_t CustomShutterUs(const TBaseCamera& item) const;
    // True while the item's AOI is one the operator chose in the AOI window.
    bool CustomAoiInUse(const TBaseCamera& item) const;

    // ---- commands (buttons and the main window's hooks) --------------------------------------
    void VAButClick();
    void TriggerButClick();
    void StopButClick();
    void AllCamerasToView();
    void AllCamerasToArm();
    // The trigger procedure: every camera gets the software trigger.
    void TriggerAllCameras();
    // Every camera that is not idle back to READY.
    void ReturnAllCamerasToReady();
    // The record hot keys: Alt+V all cameras to VIEW, Alt+A to ARM, Alt+T Trigger, Alt+H Stop.
    // True when the key was one of them.
    bool HotKey(int key, Qt::KeyboardModifiers modifiers);

    // ---- control state and the item's settings ------------------------------------------------
    void UpdateControlState();
    void ShowItemSettings();

    // ---- events ---------------------------------------------------------------------------------
    void StatusEvent(TBaseCamera& camera, int32_t status);
    void TemperatureEvent(TBaseCamera& camera, int32_t temperature);

    // ---- record controls and image settings (the handlers of the panel's controls) --------------
    void FrameRateChanged(int index);
    void ShutterChanged(int index);
    // "Custom Shutter" OK: the value becomes the custom value and the exposure.
    void ApplyCustomShutter(int32_t microseconds);
    void CustomShutterClick();
    void TriggerChanged(int index);
    void CustomTriggerClick();
    // The trigger position the custom trigger window sends (at most 99).
    void ApplyCustomTrigger(int32_t percent);
    void LowLightClick(bool on);
    void GainChanged(int index);
    void DigitalShiftChanged(int index);
    void AutoExposureClick(bool on);
    void AutoExposureLevelChanged(int index);
    void SpeedBoostClick(bool on);
    void WhiteBalanceChanged(int index);
    void ChromaChanged(int index);
    void GammaChanged(int index);
    void EnhanceChanged(int index);
    void RotationClick(int32_t degrees);
    void BlackBalanceClick();
    void CustomAoiClick();
    // The AOI window's choice: a centred width x height with an upscaling code, or (defaults)
    // the camera's own AOI for its frame rate.
    void ApplyAoiChoice(TAnyCamera& camera, bool defaults, int32_t width, int32_t height,
                        int32_t upscaleCode);

    // ---- Auto Run and the automatic trigger ----------------------------------------------------
    void AutoRunButClick(bool on);
    void AutoRunAvailable(bool available);
    // Settings > "Auto Run ...": the Auto Run settings window.
    void AutoRunSettingsClick();
    void DefineTriggerAreaClick();
    void EnableAutoTriggerClick(bool on);
    void LiveMonitorClick(bool on);

    // The item list's context menu for `item` (sync, trigger and comment entries by kind).
    QMenu* BuildItemMenu(TBaseCamera& item, QWidget* parent);

signals:
    // An automatic save of `camera`'s recording ended (status 0 success).
    void AutoSaveFinished(TBaseCamera* camera, int32_t status, const QString& path);

private:
    // Per-item values of the record controls that the camera object does not keep.
    struct ItemExtras {
        int32_t customShutterUs = 1000;
        int32_t shutterBeforeAutoExposure = 0;
        bool liveMonitor = false;
        int32_t triggerSensitivity = 15;
    };

    // ---- TRecordWorkflow.cpp ----
    void ConnectControls();
    void InstallHooks();
    ItemExtras& Extras(const TBaseCamera& item);
    // The current item when it is a live camera and no handler must stay out; else null.
    TAnyCamera* CurrentCameraForChange() const;
    bool HandlersQuiet() const;
    void Redraw();
    void ShowLiveVideo(bool running);
    void ApplyControlState(const TControlState& state, TBaseCamera& item);
    void RebuildFrameRateList(TBaseCamera& item);
    void RebuildShutterList(TBaseCamera& item);
    void ShowAoi(const TBaseCamera& item);
    void ShowTemperature(const TBaseCamera& item, int32_t celsius, bool settingsShown);
    void ForgetItem(TBaseCamera* item);

    // ---- RecordCommands.cpp ----
    TBaseCamera* FirstCamera() const;
    void SwitchLowLightOff(TAnyCamera& camera);
    // Points the live-video thread at the current item when it is a live camera.
    void RebindLiveToCurrent();
    void StartArmProgress(TAnyCamera& camera);
    void StopArmProgress();
    void TempTimerTick();

    // ---- RecordStatusEvents.cpp ----
    void StartRecWait(TAnyCamera& camera);
    void RecWaitTick();
    void EndRecWait();
    void RecordingFinished(TAnyCamera& camera);

    // ---- RecordSettingsHandlers.cpp ----
    void ApplyShutterChoice(TAnyCamera& camera, const TShutterEntry& entry);
    void ApplyTriggerPosition(TAnyCamera& camera, int32_t percent);
    // The AOI window's choice, behind the wait window while a Genie camera re-creates its buffers.
    void ApplyAoiChoiceWaiting(TAnyCamera& camera, bool defaults, int32_t width, int32_t height,
                               int32_t upscaleCode);

    // ---- RecordAutoRun.cpp ----
    // True when the camera was armed again on its next segment (the auto save is then skipped).
    bool AutoReArm(TAnyCamera& camera);
    void AutoSave(TAnyCamera& camera);
    void EndAutoSave(int32_t status);

    // ---- RecordSyncMenus.cpp ----
    void ItemListContextMenu(const QPoint& at);
    void EditComment(TBaseCamera& item);

    TVIRKMain& main_;
    TRecordPanel* panel_ = nullptr;
    QTimer* tempTimer_ = nullptr;         // ARM progress, 100 ms
    QTimer* recBlinkTimer_ = nullptr;     // REC wait
    TCameraDownload* autoSave_ = nullptr; // the download routine of the Download command
    TArmProgress progress_;
    QElapsedTimer clock_;
    std::vector<TShutterEntry> shutterList_;
    std::map<const TBaseCamera*, ItemExtras> extras_;
    TAnyCamera* recWaitCamera_ = nullptr;
    TAnyCamera* autoSaveCamera_ = nullptr;
    QString autoSavePath_;
    QPointer<TCustTrigForm> customTrigger_;
    int redrawSerial_ = 0;
};
