// What happens on its own after a recording: automatic re-arm on the next memory segment,
// automatic saving (Auto Run), and the automatic trigger's settings.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/RecordItemKind.h"
#include "virklink/record/ui/TARunForm.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/review/download/TCameraDownload.h"
#include "virklink/settings/FileHelpers.h"
#include "virklink/settings/Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace {

// The wait cursor is removed after this time by its own timer, whether or not the save has ended.
constexpr int kAutoSaveCursorMs = 3000;
// The pause between a successful save and arming every camera again.
constexpr int kRearmAfterSaveMs = 1000;

// A name taken from a camera or the settings as one file-name part: no folder separators and
// no parent references, so the file stays in the chosen folder.
QString FileNamePart(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Runs after the separators are replaced, so "../x" becomes ".._x" and then "__x".
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    return text.trimmed();
}

} // namespace

// ---- automatic re-arm -------------------------------------------------------------------------------

bool TRecordWorkflow::AutoReArm(TAnyCamera& camera) {
    // Segments are numbered 1..n; the count includes segment 0.
    const int32_t next = camera.Segment.SegmentId + 1;
    // Example: SegmentCount 4 means segments 1..3; from segment 3, next is 4, which is above 3, so
    // nothing changes and false is returned.
    if (next > camera.Sizes.SegmentCount - 1)
        return false;
    // The new segment is set before LoadSegmentInfo so that the information read belongs to it.
    camera.Segment.SegmentId = next;
    // The segment list is rebuilt only when this camera is the one on screen.
    if (&camera == main_.CurrentItem() && main_.Hooks.RebuildSegmentList)
        main_.Hooks.RebuildSegmentList();
    camera.LoadSegmentInfo();
    const int32_t state = camera.GetStatus();
    Log(QStringLiteral("Auto ReArm on segment ") + QString::number(next));
    // Arms every camera, not only this one. When the camera is not READY and overwriting is not
    // allowed, the segment still advances but nothing is armed, and the result is still true.
    if (state == csReady || panel_->AllowOverwrite->isChecked())
        AllCamerasToArm();
    return true;
}

// ---- automatic saving -----------------------------------------------------------------------------------

void TRecordWorkflow::AutoSave(TAnyCamera& camera) {
    const TVIRKRegistry& registry = VIRKRegistry();
    if (!registry.ARActive)
        return;
    // autoSaveCamera_ marks a save in progress and is cleared only by EndAutoSave, so a second
    // recording that ends during a save is skipped and logged.
    if (autoSaveCamera_ != nullptr) {
        Log(QStringLiteral("Auto Run: a save is still running; ") + camera.Identity.Nickname +
            QStringLiteral(" not saved"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is set once and removed by the timer after 3000 ms.
    QTimer::singleShot(kAutoSaveCursorMs, this, [] { QApplication::restoreOverrideCursor(); });

    QString folder = registry.ARSavePath;
    // An empty save folder falls back to the user's home folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = QDir(QDir::fromNativeSeparators(folder))
                       .filePath(FileNamePart(camera.Identity.Nickname) + QStringLiteral("_") +
                                 FileNamePart(registry.ARSaveName) + QStringLiteral(".kyf"));
    // When all segments are saved, the file name is not made unique here; the request asks for
    // unique segment names instead.
    if (!registry.ARAllSegs)
        MakeFileNameUnique(path);

    // The frames to save, inside the recording; no range (or an empty one) saves all of it.
    const SegmentState& segment = camera.Segment;
    int32_t start = segment.FirstFrame;
    int32_t end = segment.LastFrame;
    // The range is used only when the end frame is above the start frame. Example: ARSF 10 and
    // AREF 5000 with a segment of frames 0..2000 give 10..2000, while ARSF 100 and AREF 50 save
    // the whole segment.
    if (registry.AREF > registry.ARSF) {
        start = std::clamp(registry.ARSF, segment.FirstFrame, segment.LastFrame);
        end = std::clamp(registry.AREF, segment.FirstFrame, segment.LastFrame);
    }
    Log(QStringLiteral("Auto Run: saving ") + path);
    // The Download command's routine, without its progress window and without opening the file.
    TCameraDownload::Request request;
    request.camera = &camera;
    request.path = path;
    request.start = start;
    request.end = end;
    request.allSegments = registry.ARAllSegs;
    request.uniqueSegmentNames = true;
    TCameraDownload::Display display;
    display.error = [this](const QString& text) { main_.TellOperator(TMessageKind::Error, text); };
    display.segmentSelected = [this](TAnyCamera& selected) {
        if (&selected == main_.CurrentItem() && main_.Hooks.RebuildSegmentList)
            main_.Hooks.RebuildSegmentList();
    };
    // Set before Start so that the failure path through EndAutoSave(-1) finds the camera and
    // reports the path.
    autoSaveCamera_ = &camera;
    autoSavePath_ = path;
    // If Start fails, EndAutoSave(-1) clears the busy marker and emits AutoSaveFinished with
    // status -1; no re-arm follows.
    if (!autoSave_->Start(request, std::move(display)))
        EndAutoSave(-1);
}

void TRecordWorkflow::EndAutoSave(int32_t status) {
    // The marker is cleared before anything else, so a call made while no save is running returns
    // at once.
    TAnyCamera* camera = autoSaveCamera_;
    autoSaveCamera_ = nullptr;
    if (camera == nullptr)
        return;
    Log(QStringLiteral("Auto Run: save of ") + autoSavePath_ + QStringLiteral(" ended : Status ") +
        QString::number(status));
    emit AutoSaveFinished(camera, status, autoSavePath_);
    if (status != 0)
        return; // the camera told the operator why
    // Only VIRK cameras go back to segment 1 after a successful save.
    if (dynamic_cast<TVIRKCamera*>(camera) != nullptr) {
        camera->Segment.SegmentId = 1;
        if (camera == main_.CurrentItem() && main_.Hooks.RebuildSegmentList)
            main_.Hooks.RebuildSegmentList();
    }
    // The next recording, once the camera has settled.
    QTimer::singleShot(kRearmAfterSaveMs, this, [this] {
        // Checked again when the timer fires, because Auto Run may have been switched off, or
        // every camera closed, within that second.
        if (VIRKRegistry().ARActive && !main_.Cameras().empty())
            AllCamerasToArm();
    });
}

// ---- Auto Run button -------------------------------------------------------------------------------------

void TRecordWorkflow::AutoRunButClick(bool on) {
    // Auto Run needs exactly one camera; with none or several, the button and the setting are both
    // turned off.
    if (main_.Cameras().size() != 1) {
        panel_->AutoRunBut->setChecked(false);
        VIRKRegistry().ARActive = false;
        main_.TellOperator(TMessageKind::Information,
                           QStringLiteral("Auto Run is NOT available with Multiple Cameras"));
        return;
    }
    VIRKRegistry().ARActive = on;
}

void TRecordWorkflow::AutoRunAvailable(bool available) {
    panel_->AutoRunBut->setEnabled(available);
    if (!available)
        panel_->AutoRunBut->setChecked(false);
}

void TRecordWorkflow::AutoRunSettingsClick() {
    const TBaseCamera* item = main_.CurrentItem();
    auto* form = new TARunForm(VIRKRegistry(),
                               item != nullptr ? item->Identity.Nickname : QStringLiteral("Kestryl"), &main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &TARunForm::Applied, this, [this] {
        // The blocker keeps setChecked from reaching AutoRunButClick, so applying the form does
        // not rerun its camera-count check.
        const QSignalBlocker quiet(panel_->AutoRunBut);
        panel_->AutoRunBut->setChecked(VIRKRegistry().ARActive);
    });
    form->show();
}

// ---- automatic trigger -----------------------------------------------------------------------------------

void TRecordWorkflow::DefineTriggerAreaClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (dynamic_cast<TVIRKCamera*>(item) == nullptr)
        return;
    // Because drawing is not offered, the image trigger, the live monitor, both check boxes and
    // the trigger icon are all turned off before the operator is told.
    item->Live.ImageTrigger = false;
    Extras(*item).liveMonitor = false;
    panel_->EnableAutoTrigger->setChecked(false);
    panel_->LiveMonitor->setChecked(false);
    panel_->TriggerIcon->setVisible(false);
    main_.TellOperator(TMessageKind::Information,
                       QStringLiteral("Drawing the trigger area is not available in this version."));
}

void TRecordWorkflow::EnableAutoTriggerClick(bool on) {
    TBaseCamera* item = main_.CurrentItem();
    if (dynamic_cast<TVIRKCamera*>(item) == nullptr)
        return;
    // The bar's value is stored both in the item's extras and as the live trigger threshold.
    const int32_t sensitivity = panel_->SensitivityBar->value();
    Extras(*item).triggerSensitivity = sensitivity;
    item->Live.ImageTrigger = on;
    item->Live.ItThreshold = sensitivity;
    // The reference the live thread compares with is the picture at the moment of enabling.
    if (on && item->Live.ItRegion.IsSet())
        item->CaptureImageTriggerReference();
    panel_->TriggerIcon->setVisible(on);
}

void TRecordWorkflow::LiveMonitorClick(bool on) {
    TBaseCamera* item = main_.CurrentItem();
    if (dynamic_cast<TVIRKCamera*>(item) == nullptr)
        return;
    Extras(*item).liveMonitor = on;
}
