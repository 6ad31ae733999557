// Status and temperature events: the REC wait while the current camera records, the end of a
// recording (RECD) with automatic re-arm or saving, and the temperature box.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QTimer>

void TRecordWorkflow::StatusEvent(TBaseCamera& item, int32_t status) {
    auto* camera = dynamic_cast<TAnyCamera*>(&item);
    if (camera == nullptr)
        return;
    const bool current = &item == main_.CurrentItem();
    // A camera that leaves REC ends its REC wait first.
    if (recWaitCamera_ == camera && status != csRec)
        EndRecWait();
    if (current) {
        if (status == csArm && main_.Hooks.RebuildSegmentList)
            main_.Hooks.RebuildSegmentList();
        if (status == csRec)
            StartRecWait(*camera);
        UpdateControlState();
    }
    if (status == csRecd)
        RecordingFinished(*camera);
}

// The current camera records its post-trigger frames: the REC lamp blinks and the progress
// bar counts the recording time until the camera reports that it has finished.
void TRecordWorkflow::StartRecWait(TAnyCamera& camera) {
    camera.Status.StateLabel = QStringLiteral("REC");
    panel_->ShowViewArmImage(TViewArmImage::GoView);
    progress_.StartRec(clock_.elapsed() / 1000.0);
    tempTimer_->start();
    panel_->LightLabel(TStatusLabel::View, false);
    panel_->LightLabel(TStatusLabel::Arm, false);
    panel_->LightLabel(TStatusLabel::Trig, true);
    recWaitCamera_ = &camera;
    recBlinkTimer_->start();
}

void TRecordWorkflow::RecWaitTick() {
    if (recWaitCamera_ == nullptr || recWaitCamera_->Status.State != csRec) {
        EndRecWait();
        return;
    }
    panel_->LightLabel(TStatusLabel::Rec, !panel_->LabelLit(TStatusLabel::Rec));
}

void TRecordWorkflow::EndRecWait() {
    TAnyCamera* camera = recWaitCamera_;
    if (camera == nullptr)
        return;
    recWaitCamera_ = nullptr;
    recBlinkTimer_->stop();
    Extras(*camera).liveMonitor = false;
    if (camera == main_.CurrentItem()) {
        const QSignalBlocker quiet(panel_->LiveMonitor);
        panel_->LiveMonitor->setChecked(false);
    }
    panel_->LightLabel(TStatusLabel::Rec, false);
    panel_->LightLabel(TStatusLabel::Trig, false);
    camera->ReadTriggerTime();
    camera->GetFrameRange();
    if (main_.Hooks.ResetDownloadRange)
        main_.Hooks.ResetDownloadRange();
    camera->Status.StateLabel.clear();
    if (main_.Hooks.EnablePlayback)
        main_.Hooks.EnablePlayback(true);
    UpdateControlState();
}

// RECD: the recording is complete. The camera is armed again on its next segment, or its
// recording saved, as the operator chose.
void TRecordWorkflow::RecordingFinished(TAnyCamera& camera) {
    Log(QStringLiteral("Camera ID : ") + QString::number(camera.Identity.CameraId) +
        QStringLiteral(" Rec Finished"));
    camera.ReadTriggerTime();
    camera.GetFrameRange();
    // The host's copy of the segment learns that it now holds a recording (review reads it).
    if (dynamic_cast<TVIRKCamera*>(&camera) != nullptr)
        camera.LoadSegmentInfo();
    const bool rearmed = panel_->AutoReArm->isChecked() && AutoReArm(camera);
    if (!rearmed)
        AutoSave(camera);
    if (&camera != main_.CurrentItem())
        return;
    if (main_.Hooks.RebuildSegmentList)
        main_.Hooks.RebuildSegmentList();
    UpdateControlState();
    if (main_.Hooks.ResetDownloadRange)
        main_.Hooks.ResetDownloadRange();
    // The recording's frame, once the camera has settled.
    const int serial = ++redrawSerial_;
    QTimer::singleShot(500, this, [this, serial, item = static_cast<TBaseCamera*>(&camera)] {
        if (serial != redrawSerial_ || main_.CurrentItem() != item || item->Status.State != csRecd)
            return;
        if (item->GetFrame(item->Segment.CurrentFrame) == 0)
            main_.ImageControl()->ShowImage(item->Buffers.DisplayImage);
    });
}

void TRecordWorkflow::TemperatureEvent(TBaseCamera& camera, int32_t temperature) {
    // The main window has stored and logged it; only the current VIRK camera's reach here.
    if (&camera != main_.CurrentItem())
        return;
    ShowTemperature(camera, temperature, false);
}
