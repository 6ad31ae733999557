#pragma once
// The main window "Kestryl Link": the open item list (connected cameras and opened files) with
// its list view, the image control, the right-hand page control, menus, tool buttons, hot keys
// and the status bar. It is the only place where camera objects are created and destroyed: it
// owns the driver object, every item and the live-video thread.
//
// What it does itself: the connect procedure for VIRK cameras, the routing of camera events
// (message ids 1024..2000 posted by the driver's notification sink and by the other camera
// families), arrival and departure of cameras with the rescan, row selection, closing items,
// Exit and the orderly shut-down (items closed, live thread stopped, then the driver's
// notification target cleared and the driver object freed last).
//
// What other windows add through TWindowHooks: the record workflow (control state, status and
// temperature events, all cameras to VIEW / ARM, trigger, the record controls on the "Control"
// page), review and playback, memory segments and the automatic firmware update. Each hook may
// be left empty; the window then does the plain part itself (see TWindowHooks).
//
// Threading: GUI thread only. Camera events arrive from the driver's threads as posted events
// (TCameraEventSink) and are handled one at a time on the GUI thread. Long procedures run as
// steps of a TStepQueue with the event loop turning in between; the window never sleeps.

#include "virklink/mainwindow/TOwnerForm.h"
#include "virklink/settings/FirmwareReferenceVersions.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseCamera;
class TCKyDrv;
class TCameraEventSink;
class TFrameGrabThread;
class TImageView;
class TStepQueue;
class TVIRKCamera;
class Tconform;
struct TVirkConnectJob;
struct TGenieConnectJob;
enum class TMessageKind;

// The kinds of item the list holds.
enum class TItemKind { VirkCamera, GenieCamera, OptronisCamera, KyfFile, AviFile, Other };
TItemKind ItemKindOf(const TBaseCamera& item);
bool IsCameraKind(TItemKind kind);

// The texts of an item's row: "Nickname", "ID", "Type", "Status", "Mode".
QStringList ItemRowTexts(const TBaseCamera& item);
// The sync mode letters of the "Mode" column: 0 "M", 1 "SR", 2 "SF", 3 "MA"; empty otherwise.
QString SyncModeLetters(int32_t mode);

// What the other parts of the application plug into the main window. Every member may be empty.
struct TWindowHooks {
    // Enables the controls by the current item's status. Empty: the window only runs or
    // suspends live video (running while the current camera is in VIEW).
    std::function<void()> UpdateControlState;
    // A status event for `camera` (its status already stored and shown in its row). Empty: the
    // window updates the control state when `camera` is the current item.
    std::function<void(TBaseCamera& camera, int32_t status)> StatusEvent;
    // A temperature event for the current VIRK camera with that id (after the window stored it).
    std::function<void(TBaseCamera& camera, int32_t temperature)> TemperatureEvent;
    // Writes the current item's settings into the record controls.
    std::function<void()> ShowItemSettings;
    // All cameras to VIEW / to ARM, the software trigger of all cameras, Stop. Empty: VIEW and
    // the trigger do the plain camera operations on every camera in row order; ARM and Stop do
    // nothing.
    std::function<void()> AllCamerasToView;
    std::function<void()> AllCamerasToArm;
    std::function<void()> TriggerAllCameras;
    std::function<void()> Stop;
    // Review (playback controls, download range, information panel, the shown frame).
    std::function<void(bool enabled)> EnablePlayback;
    std::function<void()> ResetDownloadRange;
    std::function<void()> RefreshInfoPanel;
    // Memory segments: rebuild the segment list of the current camera; the segment chosen in
    // it (empty: segment 1).
    std::function<void()> RebuildSegmentList;
    std::function<int32_t()> SelectedSegment;
    // The trigger position chosen in the record controls, in percent (empty: the camera keeps
    // its own).
    std::function<int32_t()> SelectedTriggerPercent;
    // The automatic firmware update of a camera whose firmware differs from the reference
    // versions; true when it succeeded (the camera must then be closed). Empty: the camera is
    // connected as it is.
    std::function<bool(TVIRKCamera& camera)> AutomaticFirmwareUpdate;
    // Auto run became available (exactly one camera open) or unavailable.
    std::function<void(bool available)> AutoRunAvailable;
    // Hot keys, asked before the window's own (F1-F4, Ctrl+Alt+U, Alt+V all cameras to VIEW,
    // Alt+A all to ARM, Alt+T and Alt+H press the buttons "TriggerBut" and "StopBut"): true when
    // the key was used. Space, Alt+Enter, Alt+I/O and the arrows belong to review and playback.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> HotKey;
    // Commands whose windows belong to other parts. Empty: the command tells the operator that
    // it is not available in this version.
    std::function<void()> OpenFile;
    std::function<void()> Download;
    std::function<void()> FormatConvert;
    std::function<void()> BulkConvert;
    std::function<void()> AutoRunSettings;
    std::function<void()> CameraInfo;
    std::function<void()> ShowHistogram;
    std::function<void()> Reticle;
};

class TVIRKMain : public TOwnerForm {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1008;
    static constexpr int kClientHeight = 760;

    // Columns of the item list view.
    enum Column { colNickname = 0, colId, colType, colStatus, colMode, colCount };

    // Creates the driver object (libvidhost's Vidhost.KyDrv) and everything the window holds.
    explicit TVIRKMain(QWidget* parent = nullptr);
    ~TVIRKMain() override;

    TWindowHooks Hooks;

    // After the connect procedure started by the first show (AutoConnect), put every camera
    // into VIEW: the quick start with a simulated camera shows live video at once.
    void SetGoLiveAfterAutoConnect(bool on) { goLiveAfterAutoConnect_ = on; }

    // ---- what the other windows read ------------------------------------------------------
    TBaseCamera* CurrentItem() const { return current_; }
    // The open items in row order.
    std::vector<TBaseCamera*> Items() const;
    int ItemCount() const { return static_cast<int>(items_.size()); }
    // Cameras (not files) in row order.
    std::vector<TBaseCamera*> Cameras() const;
    // True while a rescan has marked the item as departed.
    bool IsMissing(const TBaseCamera* item) const;
    TCKyDrv* Driver() const { return driver_.get(); }
    TFrameGrabThread* LiveThread() const { return liveThread_; }
    TImageView* ImageControl() const { return image_; }
    QTreeWidget* ItemListView() const { return itemlistview_; }
    QTabWidget* PageControl() const { return pageControl_; }
    // The first page of the page control, where the record controls go.
    QWidget* ControlPage() const { return controlPage_; }
    // The strip under the image control (vertical layout), where the review controls go.
    QWidget* ReviewArea() const { return reviewArea_; }
    const TFirmwareReferenceVersions& FirmwareReference() const { return firmwareReference_; }
    // The application-wide firmware-update progress value (event kind 3); the firmware update
    // windows poll it.
    int32_t FirmwareProgress() const { return firmwareProgress_; }
    int32_t* FirmwareProgressVariable() { return &firmwareProgress_; }

    bool Busy() const { return busy_; }
    bool Closing() const { return closing_; }
    bool UpdatingControls() const { return updatingControls_; }
    void SetUpdatingControls(bool on) { updatingControls_ = on; }
    bool EngineeringMode() const { return engineeringMode_; }
    // Once on, engineering mode stays on until the program ends.
    void SwitchEngineeringModeOn();
    bool ConnectRunning() const;

    // ---- what the other windows do ----------------------------------------------------------
    // Selects row `row` (0-based) as the operator would; false when there is no such row.
    bool SelectRow(int row);
    void UpdateControlState();
    // Writes an item's nickname cell again after another window renamed it.
    void ShowNickname(const TBaseCamera& item);
    // Puts the idle picture into the image control.
    void ShowIdlePicture();
    // Adds an opened recording file as an item with its row and selects it (made current, its
    // range reset). The window owns it from then on.
    void AddFileItem(std::unique_ptr<TBaseCamera> item);
    // The wave inserter's "Sub Sampled" rule: true while the marked range holds more frames than
    // the graphs show one by one ("Sub Sampled" checked and locked). Review sets it whenever the
    // marked range changes; SubSampledRuleChanged reports each change.
    bool SubSampledLocked() const { return subSampledLocked_; }
    void SetSubSampledLocked(bool locked);
    // An operator message: logged and shown without waiting for the operator.
    void TellOperator(TMessageKind kind, const QString& text);

    // The handler of the camera messages (ids 1024..2000); false for any other id. Posted
    // TCameraEvents reach it through the camera event hook; tests may call it directly.
    bool RouteCameraEvent(uint32_t messageId, uintptr_t wParam, intptr_t lParam);

public slots:
    // ---- menu commands and tool buttons, under the names the operators' notes use ----------
    void NewConnectButClick();
    void OpenFileButClick();
    void DownloadButClick();
    void FCButClick();
    void BulkConvertButClick();
    void CloseCamButClick();
    void CloseAllButClick();
    void QuitButClick();
    void Preferences1Click();
    void AutoRunSettings1Click();
    void CameraInfo1Click();
    void ShowHistogram1Click();
    void RetMenuClick();
    void FirmwareUpgrade1Click();
    void AdjustDACs1Click();
    void HotKeys1Click();
    void Manual1Click();
    void About1Click();
    void itemlistviewSelectItem();

signals:
    void CurrentItemChanged(TBaseCamera* item);
    // The connect procedure has finished (cameras added or not).
    void ConnectFinished();
    // The live-video thread put a frame of `camera` into the image control.
    void LiveFrameShown(TBaseCamera* camera);
    // An item was taken out of the list; it is freed right after.
    void ItemClosing(TBaseCamera* item);
    // The service code was accepted for a command (FirmwareUpgrade1Click, AdjustDACs1Click);
    // the firmware and DAC windows open from here.
    void FirmwareUpgradeRequested(TVIRKCamera* camera);
    void AdjustDacsRequested(TVIRKCamera* camera);
    // Engineering mode was switched on (it stays on until the program ends); the service
    // controls of every part become visible from here.
    void EngineeringModeSwitchedOn();
    // The review controls showed recorded frame `frame` of `item` in the image control (slider,
    // play timer, marks, Open File). Overlays, graph cursors and tracking windows follow it.
    void FrameShown(TBaseCamera* item, int32_t frame);
    // The wave inserter's "Sub Sampled" rule changed (SubSampledLocked).
    void SubSampledRuleChanged(bool locked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- construction (TVIRKMain.cpp) ----
    void BuildLayout();
    void BuildMenus();
    void BuildToolButtons(QWidget* panel);
    QAction* AddCommand(QMenu* menu, const QString& text, const char* objectName,
                        void (TVIRKMain::*handler)());
    void CreateDriver();
    void CreateLiveThread();
    void WindowShown();
    // Runs `hook`, or tells the operator that `command` is not available in this version.
    void RunOptionalCommand(const std::function<void()>& hook, const QString& command);

    // ---- items (TVIRKMainItems.cpp) ----
    struct OpenItem {
        std::unique_ptr<TBaseCamera> item;
        bool missing = false;
    };
    void AddItem(std::unique_ptr<TBaseCamera> item);
    // Takes the item out of the list and the list view and frees it.
    void RemoveItem(TBaseCamera* item);
    int RowOf(const TBaseCamera* item) const;
    void WireItem(TBaseCamera& item);
    void SetCell(const TBaseCamera& item, int column, const QString& text);
    void SetCurrent(TBaseCamera* item);
    void CloseCurrentItem();
    void AfterItemsChanged();
    void UpdateAutoRunAvailability();
    void ReturnAllCamerasToReady();
    void PointLiveThreadAt(TBaseCamera* camera);
    void Shutdown();

    // ---- connect procedure (TVIRKMainConnect.cpp) ----
    int CountVirkCameras();
    int LowestFreeVirkId() const;
    void QueueConnectVirkCamera();
    // The Genie camera: found and opened on a worker thread, added when it answers.
    void QueueConnectGenieCamera();
    void WaitGenieConnect(std::shared_ptr<TGenieConnectJob> job);
    void ConnectVirkOpen(TVirkConnectJob& job);
    void ConnectVirkIdentify(TVirkConnectJob& job);
    void ConnectVirkPrepare(TVirkConnectJob& job);
    void ConnectVirkAddToList(TVirkConnectJob& job);
    void ConnectVirkKnownState(TVirkConnectJob& job);
    void ConnectVirkShow(TVirkConnectJob& job);
    void EndConnectProcedure();
    // Optronis cameras (TVIRKMainConnectCC.cpp): counted through the client library, one step each.
    void QueueConnectOptronisCameras();
    void ConnectOptronisCamera(int32_t node);
    void AllCamerasToView();

    // ---- camera events (TVIRKMainEvents.cpp) ----
    void StatusEvent(TItemKind kind, int32_t cameraId, int32_t status);
    void TemperatureEvent(int32_t cameraId, int32_t temperature);
    void DroppedFrameEvent();
    void Rescan();
    QString ReadSerialNumber(int32_t cameraId);
    bool HandleHotKey(QKeyEvent* key);
    bool PressButton(const char* objectName);

    // Driver, event sink and live thread: created at construction, freed in Shutdown().
    std::unique_ptr<TCKyDrv> driver_;
    std::unique_ptr<TCameraEventSink> sink_;
    TFrameGrabThread* liveThread_ = nullptr;

    std::vector<OpenItem> items_;
    TBaseCamera* current_ = nullptr;
    int selectionSerial_ = 0; // changes with every change of the current item or the list
    TFirmwareReferenceVersions firmwareReference_;
    int32_t firmwareProgress_ = 0;

    // Window flags.
    bool busy_ = false;
    bool updatingControls_ = false;
    bool closing_ = false;
    bool engineeringMode_ = false;
    bool shown_ = false;
    bool shutDown_ = false;
    bool eventHookInstalled_ = false;
    bool goLiveAfterAutoConnect_ = false;
    bool autoConnectRunning_ = false;
    bool connectRunning_ = false;
    bool connectCancelled_ = false;
    bool routing_ = false;
    bool selecting_ = false;
    bool subSampledLocked_ = false;

    TStepQueue* connectSteps_ = nullptr;
    QPointer<Tconform> connectingForm_;

    // Controls.
    QTreeWidget* itemlistview_ = nullptr;
    TImageView* image_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    QWidget* controlPage_ = nullptr;
    QWidget* reviewArea_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* itemPanel_ = nullptr;
    QLabel* fpsPanel_ = nullptr;
    QToolButton* connectButton_ = nullptr;
    QAction* connectAction_ = nullptr;
    QAction* autoRunAction_ = nullptr;
};
