// The main window's connect procedure. It runs as steps of a TStepQueue: the "Connecting ..."
// window animates and the window answers between the steps, while each step makes a few short
// driver calls on the GUI thread (where camera objects live).

#include "virklink/mainwindow/TVIRKMain.h"

#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKModels.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/TStepQueue.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/settings/Globals.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr int kCameraIdSlots = 32;
const char* const kNoCamerasFound = "No {additonal} Cameras Found!\n\rPlease check Connection and Power";

// Trigger position of the trigger list items "Start", "Center (50%)", "End"; -1 for "Custom".
int32_t TriggerPercentForItem(int32_t item) {
    switch (item) {
    case 0:
        return 5;
    case 1:
        return 50;
    case 2:
        return 95;
    default:
        return -1;
    }
}

// The centred rectangle covering 80 % of each side (right and bottom exclusive).
TRegion CentredRegion(const TAoi& aoi) {
    const int32_t w = aoi.Width();
    const int32_t h = aoi.Height();
    const int32_t tw = static_cast<int32_t>(std::lround(0.8 * w));
    const int32_t th = static_cast<int32_t>(std::lround(0.8 * h));
    const int32_t left = (w - tw) / 2;
    const int32_t top = (h - th) / 2;
    return TRegion{left, top, left + tw, top + th};
}

} // namespace

// One VIRK camera on its way into the item list; shared by the steps that connect it.
struct TVirkConnectJob {
    int32_t cameraId = -1;
    QString modelCode;
    std::unique_ptr<TVIRKCamera> camera; // until it joins the item list
    TVIRKCamera* added = nullptr;        // once it is in the item list
    bool ended = false;                  // a step failed; the later steps do nothing
};

// A Genie camera being found and opened on a worker thread. The worker owns `result` with the
// window; the window takes the camera once `done` is set. A job dropped before that (connect
// cancelled, window closing) lets the worker finish on its own and free what it made.
struct TGenieConnectJob {
    struct Result {
        std::atomic<bool> done{false};
        std::unique_ptr<TKYGenieCamera> camera;
    };
    std::shared_ptr<Result> result = std::make_shared<Result>();
    std::thread worker;
    ~TGenieConnectJob() {
        if (worker.joinable())
            worker.detach();
    }
};

// Counts the cameras the driver lists; each one found enables Connect.
int TVIRKMain::CountVirkCameras() {
    std::array<int32_t, kCameraIdSlots> ids;
    ids.fill(-999);
    int32_t status = 0;
    LogCall(QStringLiteral("VIRK_GetAvailableCameras()"));
    driver_->VIRK_GetAvailableCameras(ids.data(), kCameraIdSlots, &status);
    int found = 0;
    for (int slot = 0; slot < kCameraIdSlots; ++slot) {
        // -1 marks an empty slot; a slot the driver did not write (still -999) is no camera
        // either.
        if (ids[static_cast<size_t>(slot)] < 0)
            continue;
        connectButton_->setEnabled(true);
        connectAction_->setEnabled(true);
        Log(QStringLiteral("Found Camera @ [") + QString::number(slot) + QStringLiteral("] ID is : ") +
            QString::number(ids[static_cast<size_t>(slot)]));
        ++found;
    }
    return found;
}

int TVIRKMain::LowestFreeVirkId() const {
    for (int32_t id = 0;; ++id) {
        bool used = false;
        for (const OpenItem& open : items_)
            if (ItemKindOf(*open.item) == TItemKind::VirkCamera && open.item->Identity.CameraId == id)
                used = true;
        if (!used)
            return id;
    }
}

bool TVIRKMain::ConnectRunning() const {
    return connectRunning_;
}

void TVIRKMain::NewConnectButClick() {
    if (connectRunning_ || busy_ || shutDown_)
        return;
    connectRunning_ = true;
    const bool goLive = autoConnectRunning_ && goLiveAfterAutoConnect_;
    autoConnectRunning_ = false;

    // 1. The "Connecting ..." window and the hourglass.
    connectingForm_ = new Tconform(QStringLiteral("CONNECT"), QStringLiteral("Connecting ..."), this);
    connectingForm_->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel lets the camera being connected finish and skips the ones still waiting.
    connectCancelled_ = false;
    connectingForm_->AllowCancel();
    connect(connectingForm_, &Tconform::Cancelled, this, [this] { connectCancelled_ = true; });
    connectingForm_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // 2. Every camera counted, each with the lowest id no open VIRK camera has.
    connectSteps_->Then([this] {
        const int found = CountVirkCameras();
        for (int i = 0; i < found; ++i)
            QueueConnectVirkCamera();
    });
    // 3. A Genie camera.
    connectSteps_->Then([this] {
        if (VIRKRegistry().IncludeE)
            QueueConnectGenieCamera();
    });
    // 4. Optronis cameras.
    connectSteps_->Then([this] {
        if (VIRKRegistry().IncludeCC)
            QueueConnectOptronisCameras();
    });
    // 5 to 7.
    connectSteps_->Then([this, goLive] {
        EndConnectProcedure();
        UpdateAutoRunAvailability();
        if (connectCancelled_)
            Log(QStringLiteral("Connect cancelled"));
        else if (items_.empty())
            TellOperator(TMessageKind::Information, QStringLiteral("No cameras found"));
        if (goLive)
            AllCamerasToView();
        emit ConnectFinished();
    });
}

// Restores the cursor and closes the "Connecting ..." window.
void TVIRKMain::EndConnectProcedure() {
    if (!connectRunning_)
        return;
    connectRunning_ = false;
    busy_ = false;
    QApplication::restoreOverrideCursor();
    if (connectingForm_)
        connectingForm_->Finish();
}

// Only when nothing is open. Discovery and the camera's first answers are network round trips,
// so the camera object is made on a worker thread; from the moment it is handed over it belongs
// to the GUI thread like every camera (its Aravis threads post through the event sink).
void TVIRKMain::QueueConnectGenieCamera() {
    if (!items_.empty()) {
        Log(QStringLiteral("Genie camera not looked for: other items are open"));
        return;
    }
    auto job = std::make_shared<TGenieConnectJob>();
    const GenieSettings genie = GenieSettings::FromRegistry(VIRKRegistry());
    const CameraSettings settings = CameraSettings::FromRegistry(VIRKRegistry());
    TCameraEventSink* sink = sink_.get();
    job->worker = std::thread([result = job->result, genie, settings, sink] {
        result->camera = std::make_unique<TKYGenieCamera>(
            genie, settings,
            [sink](uint32_t id, uintptr_t wParam, intptr_t lParam) { sink->post(id, wParam, lParam); });
        result->done = true;
    });
    WaitGenieConnect(job);
}

void TVIRKMain::WaitGenieConnect(std::shared_ptr<TGenieConnectJob> job) {
    connectSteps_->ThenAfter(50, [this, job] {
        if (!job->result->done) {
            WaitGenieConnect(job);
            return;
        }
        job->worker.join();
        std::unique_ptr<TKYGenieCamera> camera = std::move(job->result->camera);
        if (!camera->Found()) {
            Log(camera->NotFoundReason());
            statusPanel_->setStyleSheet(QString());
            statusPanel_->setText(camera->NotFoundReason());
            return;
        }
        TBaseCamera* added = camera.get();
        AddItem(std::move(camera));
        SetCurrent(added);
        SelectRow(RowOf(added));
        const QStringList texts = ItemRowTexts(*added);
        for (int column = colNickname; column < colCount; ++column)
            SetCell(*added, column, texts[column]);
        if (Hooks.ShowItemSettings)
            Hooks.ShowItemSettings();
        UpdateControlState();
    });
}

void TVIRKMain::QueueConnectVirkCamera() {
    auto job = std::make_shared<TVirkConnectJob>();
    const auto step = [this, job](void (TVIRKMain::*run)(TVirkConnectJob&)) {
        connectSteps_->Then([this, job, run] {
            if (job->ended)
                return;
            // An item that left the list meanwhile (a departure) ends the connect.
            if (job->added != nullptr && RowOf(job->added) < 0) {
                job->added = nullptr;
                job->ended = true;
                busy_ = false;
                return;
            }
            (this->*run)(*job);
        });
    };
    step(&TVIRKMain::ConnectVirkOpen);
    step(&TVIRKMain::ConnectVirkIdentify);
    step(&TVIRKMain::ConnectVirkPrepare);
    step(&TVIRKMain::ConnectVirkAddToList);
    step(&TVIRKMain::ConnectVirkKnownState);
    step(&TVIRKMain::ConnectVirkShow);
}

// 1. The driver connects the camera.
void TVIRKMain::ConnectVirkOpen(TVirkConnectJob& job) {
    if (connectCancelled_) {
        job.ended = true;
        return;
    }
    busy_ = true;
    job.cameraId = LowestFreeVirkId();
    int32_t status = 0;
    LogCall(QStringLiteral("VIRK_Connect()"));
    driver_->VIRK_Connect(job.cameraId, &status);
    if (status != 0) {
        Log(QStringLiteral("Connect Failed -- Status : ") + QString::number(status));
        TellOperator(TMessageKind::Information, QString::fromLatin1(kNoCamerasFound));
        job.ended = true;
        busy_ = false;
    }
}

// 2. The model code, read by a short-lived camera object (whose end disconnects), then the
// camera connected again.
void TVIRKMain::ConnectVirkIdentify(TVirkConnectJob& job) {
    {
        TVIRK512 probe(CameraSettings::FromRegistry(VIRKRegistry()), firmwareReference_);
        probe.Identity.CameraId = job.cameraId;
        probe.Driver = driver_.get();
        probe.ReadSettings();
        job.modelCode = probe.Identity.ModelCode;
    }
    int32_t status = 0;
    LogCall(QStringLiteral("VIRK_Connect()"));
    driver_->VIRK_Connect(job.cameraId, &status);
}

// 3 to 5. The camera object of the right model, its clock, black reference and settings.
void TVIRKMain::ConnectVirkPrepare(TVirkConnectJob& job) {
    const TVIRKRegistry& registry = VIRKRegistry();
    job.camera = MakeVirkCamera(job.modelCode, CameraSettings::FromRegistry(registry), firmwareReference_);
    TVIRKCamera& camera = *job.camera;
    camera.Identity.CameraId = job.cameraId;
    camera.Driver = driver_.get();
    camera.FirmwareProgress = &firmwareProgress_;
    WireItem(camera);
    camera.SetVideoMode(registry.LiveVidMode);
    camera.SetClock(QDateTime::currentDateTime());
    camera.ReadBlackReference();
    camera.ReadSettings();

    if (camera.NeedsFirmwareUpdate) {
        if (Hooks.AutomaticFirmwareUpdate) {
            if (Hooks.AutomaticFirmwareUpdate(camera)) {
                // Updated: the camera restarts with its new firmware and is connected again later.
                job.camera.reset();
                job.ended = true;
                busy_ = false;
                return;
            }
        } else {
            Log(QStringLiteral("Automatic firmware update not available: the camera is connected as it is"));
        }
    }

    // The pixel clock, five decimal characters of the settings record.
    const QByteArray pixelClock(reinterpret_cast<const char*>(camera.Identity.SettingsRecord.data()) + 20, 5);
    bool ok = false;
    const int32_t clock = QString::fromLatin1(pixelClock).trimmed().toInt(&ok);
    if (ok && clock > 0)
        camera.PixelClock = clock;
}

// 6. Sync settings, nickname, a row in the list, the segment layout read as it is.
void TVIRKMain::ConnectVirkAddToList(TVirkConnectJob& job) {
    TVIRKCamera& camera = *job.camera;
    camera.ApplySyncSettings();
    camera.ReadHostData();
    job.added = job.camera.get();
    AddItem(std::move(job.camera));
    SetCurrent(job.added);
    SelectRow(RowOf(job.added)); // busy: the selection handler stays out
    job.added->RefreshParameters();
    job.added->Segment.SegmentId = 1;
    job.added->ResetSegments(-1);
    const QStringList texts = ItemRowTexts(*job.added);
    for (int column = colNickname; column < colCount; ++column)
        if (column != colStatus)
            SetCell(*job.added, column, texts[column]);
    if (Hooks.RebuildSegmentList)
        Hooks.RebuildSegmentList();
}

// 7. A known state: a camera divided into segments keeps them (and its recordings); any
// other gets one segment with the stored default settings or its own.
void TVIRKMain::ConnectVirkKnownState(TVirkConnectJob& job) {
    TVIRKCamera& camera = *job.added;
    const TVIRKRegistry& registry = VIRKRegistry();
    if (camera.Sizes.SegmentCount > 1) {
        camera.GetStatus();
        camera.GetAOI();
        camera.ResizeAoiImages();
        camera.Live.AeRegion = CentredRegion(camera.Acquisition.Aoi);
        camera.Segment.SegmentId = Hooks.SelectedSegment ? Hooks.SelectedSegment() : 1;
        camera.GetFrameRange();
        if (camera.Status.State == csRecd && Hooks.ResetDownloadRange)
            Hooks.ResetDownloadRange();
    } else if (registry.OverCS == 1) {
        camera.ResetSegments(1);
        camera.Segment.SegmentId = 0;
        camera.SetFps(registry.DFPS);
        int32_t shutter = registry.DSHUTT;
        camera.SetShutter(shutter);
        camera.SetGain(registry.DGain);
        camera.SetDigitalShift(registry.DefDShift);
        const TAoi aoi = camera.Acquisition.Aoi;
        camera.SetAOI(aoi);
        camera.Segment.SegmentId = 1;
        const int32_t percent = TriggerPercentForItem(registry.DTRIG);
        camera.SetTriggerPosition(percent >= 0 ? percent : camera.Acquisition.TriggerPercent);
    } else {
        camera.ResetSegments(1);
        camera.GetAOI();
        camera.FitAoiToFps(camera.Acquisition.Fps);
        camera.Segment.SegmentId = 1;
        camera.SetTriggerPosition(Hooks.SelectedTriggerPercent ? Hooks.SelectedTriggerPercent()
                                                               : camera.Acquisition.TriggerPercent);
    }
}

// 8. The camera's settings in the controls; busy cleared.
void TVIRKMain::ConnectVirkShow(TVirkConnectJob& job) {
    TVIRKCamera& camera = *job.added;
    if (Hooks.ShowItemSettings)
        Hooks.ShowItemSettings();
    camera.SetWhiteBalance(camera.Display.WhiteBalanceMode);
    if (Hooks.RefreshInfoPanel)
        Hooks.RefreshInfoPanel();
    camera.ComputeLineLimit();
    // The row and the controls start from the camera's own state (it may still be live or hold
    // a recording) rather than "Init" until its first status event.
    camera.GetStatus();
    busy_ = false;
    UpdateControlState();
}

// All cameras to VIEW (the record workflow's command when it is there).
void TVIRKMain::AllCamerasToView() {
    if (Hooks.AllCamerasToView) {
        Hooks.AllCamerasToView();
        return;
    }
    for (TBaseCamera* camera : Cameras())
        camera->EnterView();
    if (current_ != nullptr && liveThread_ != nullptr) {
        PointLiveThreadAt(current_);
        liveThread_->Resume();
    }
}
