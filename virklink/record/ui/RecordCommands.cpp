// View/Arm, the software trigger and Stop for all cameras, and the ARM progress bar.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/settings/Globals.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace {

std::vector<TAnyCamera*> LiveCameras(const TVIRKMain& main) {
    std::vector<TAnyCamera*> cameras;
    for (TBaseCamera* item : main.Cameras())
        if (!main.IsMissing(item))
            if (auto* camera = dynamic_cast<TAnyCamera*>(item))
                cameras.push_back(camera);
    return cameras;
}

// The frames the camera records into per ARM: the capacity of its current segment.
int32_t AvailableFrames(const TAnyCamera& camera) {
    const auto segment = static_cast<size_t>(camera.Segment.SegmentId);
    if (segment < camera.Segment.Segments.size() && camera.Segment.Segments[segment].Capacity > 0)
        return camera.Segment.Segments[segment].Capacity;
    return camera.Segment.FrameCount;
}

} // namespace

TBaseCamera* TRecordWorkflow::FirstCamera() const {
    const std::vector<TAnyCamera*> cameras = LiveCameras(main_);
    return cameras.empty() ? nullptr : cameras.front();
}

// View/Arm: from READY or RECD every camera goes to VIEW, from VIEW to ARM; the first camera
// in the list decides. In ARM and REC the button does nothing.
void TRecordWorkflow::VAButClick() {
    TBaseCamera* first = FirstCamera();
    if (first == nullptr)
        return;
    const int32_t status = first->Status.State;
    if (status == csReady || status == csRecd) {
        AllCamerasToView();
    } else if (status == csView) {
        AllCamerasToArm();
    }
}

void TRecordWorkflow::AllCamerasToView() {
    panel_->LightLabel(TStatusLabel::View, true);
    panel_->ShowViewArmImage(TViewArmImage::GoArm);
    TFrameGrabThread* live = main_.LiveThread();
    for (TAnyCamera* camera : LiveCameras(main_)) {
        camera->EnterView();
        if (live != nullptr)
            live->SetCamera(camera);
    }
    // The status events put the live video on once the cameras report VIEW. The live video
    // shows the current camera, whatever its kind: left on the last camera of the loop, the
    // picture under the current camera's name would be another camera's.
    RebindLiveToCurrent();
}

void TRecordWorkflow::RebindLiveToCurrent() {
    TFrameGrabThread* live = main_.LiveThread();
    if (live == nullptr)
        return;
    for (TAnyCamera* camera : LiveCameras(main_))
        if (camera == main_.CurrentItem()) {
            live->SetCamera(camera);
            return;
        }
}

void TRecordWorkflow::AllCamerasToArm() {
    panel_->ShowViewArmImage(TViewArmImage::Armed);
    panel_->LightLabel(TStatusLabel::View, false);
    panel_->LightLabel(TStatusLabel::Arm, true);
    if (main_.Hooks.EnablePlayback)
        main_.Hooks.EnablePlayback(false);
    TFrameGrabThread* live = main_.LiveThread();
    for (TAnyCamera* camera : LiveCameras(main_)) {
        if (camera->Acquisition.LowLight)
            SwitchLowLightOff(*camera);
        if (live != nullptr)
            live->SetCamera(camera);
        if (camera == main_.CurrentItem())
            StartArmProgress(*camera);
        camera->EnterArm();
    }
    RebindLiveToCurrent();
}

// Low light is for looking, not for recording: the frame rate and the exposure go back to the
// operator's values before ARM.
void TRecordWorkflow::SwitchLowLightOff(TAnyCamera& camera) {
    camera.Acquisition.LowLight = false;
    auto* virk = dynamic_cast<TVIRKCamera*>(&camera);
    if (virk != nullptr)
        virk->SuppressAoiFit = true;
    camera.SetFps(camera.Acquisition.Fps);
    int32_t shutter = camera.HostData.ShutterDisplayMode == smCustom ? Extras(camera).customShutterUs
                                                                     : camera.Acquisition.ShutterUs;
    camera.SetShutter(shutter);
    if (virk != nullptr)
        virk->SuppressAoiFit = false;
    if (&camera == main_.CurrentItem()) {
        const QSignalBlocker quiet(panel_->LowLightSpeed);
        panel_->LowLightSpeed->setChecked(false);
    }
}

void TRecordWorkflow::TriggerButClick() {
    TFrameGrabThread* live = main_.LiveThread();
    const bool liveRunning = live != nullptr && !live->IsSuspended();
    if (!liveRunning && panel_->ViewArmImage() != TViewArmImage::Armed) {
        // Reviewing: the trigger button goes to the trigger frame (the review's slider).
        Log(QStringLiteral("Trigger: go to frame 0"));
        return;
    }
    TriggerAllCameras();
}

void TRecordWorkflow::TriggerAllCameras() {
    panel_->ShowViewArmImage(TViewArmImage::GoView);
    panel_->LightLabel(TStatusLabel::View, false);
    panel_->LightLabel(TStatusLabel::Arm, false);
    panel_->LightLabel(TStatusLabel::Trig, true);
    for (TAnyCamera* camera : LiveCameras(main_))
        camera->SoftwareTrigger();
    panel_->LightLabel(TStatusLabel::Trig, false);
}

bool TRecordWorkflow::HotKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers != Qt::AltModifier)
        return false;
    switch (key) {
    case Qt::Key_V:
        AllCamerasToView();
        return true;
    case Qt::Key_A:
        AllCamerasToArm();
        return true;
    case Qt::Key_T:
        panel_->TriggerBut->click();
        return true;
    case Qt::Key_H:
        panel_->StopBut->click();
        return true;
    default:
        return false;
    }
}

void TRecordWorkflow::StopButClick() {
    ReturnAllCamerasToReady();
    panel_->ShowViewArmImage(TViewArmImage::GoView);
    UpdateControlState();
}

void TRecordWorkflow::ReturnAllCamerasToReady() {
    const TBaseCamera* item = main_.CurrentItem();
    const bool idle = item == nullptr || item->Status.State == csReady || item->Status.State == csRecd;
    // Every camera that records or shows live video, whatever the current one does (the main
    // window also stops this way before closing its items).
    bool stopped = false;
    for (TAnyCamera* camera : LiveCameras(main_)) {
        const int32_t state = camera->Status.State;
        if (!idle || state == csView || state == csArm || state == csRec) {
            camera->ReturnToReady();
            if (camera->Windows.ListRow)
                camera->Windows.ListRow(2, QStringLiteral("READY"));
            stopped = true;
        }
    }
    if (stopped) {
        StopArmProgress();
        EndRecWait();
        panel_->LightLabel(TStatusLabel::View, false);
        panel_->LightLabel(TStatusLabel::Arm, false);
        // The cameras report READY by their status events; the controls follow once they
        // have settled.
        QTimer::singleShot(500, this, [this] {
            UpdateControlState();
            if (main_.Hooks.ResetDownloadRange)
                main_.Hooks.ResetDownloadRange();
        });
    }
    panel_->ShowViewArmImage(TViewArmImage::GoView);
}

// ---- ARM progress ---------------------------------------------------------------------------------

void TRecordWorkflow::StartArmProgress(TAnyCamera& camera) {
    const int32_t percent = camera.Acquisition.TriggerPercent;
    progress_.StartArm(AvailableFrames(camera), camera.Acquisition.Fps, percent, percent > 0,
                       clock_.elapsed() / 1000.0);
    tempTimer_->start();
}

void TRecordWorkflow::StopArmProgress() {
    progress_.Stop();
    tempTimer_->stop();
    panel_->TRiggerProg->setVisible(false);
}

void TRecordWorkflow::TempTimerTick() {
    const TArmProgressBar bar = progress_.Tick(clock_.elapsed() / 1000.0);
    if (!progress_.TimerRunning())
        tempTimer_->stop();
    QProgressBar* prog = panel_->TRiggerProg;
    prog->setVisible(bar.visible);
    if (!bar.visible)
        return;
    prog->setValue(bar.percent);
    prog->setFormat(bar.caption);
}
