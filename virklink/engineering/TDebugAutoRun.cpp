/*
 * Runs the debug auto run as a state machine. GoClick picks the current VIRK camera and StartCycle
 * arms it. Tick, fired by the one-shot poll timer or by the AutoTimer in the delay steps, then
 * moves step_ through the trigger wait, the recording wait and the save, and back to StartCycle.
 * Each polled step re-arms the poll timer through WaitFor, so at most one poll is pending. abort_
 * is read by each polled step, and EndRun stops both timers, clears step_ and camera_ and emits
 * Finished. The camera is looked up again through Camera() on every tick, so a camera closed
 * mid-run ends the run as aborted.
 */
#include "virklink/engineering/TDebugAutoRun.h"

#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/engineering/DebugAutoRunRules.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/settings/Globals.h"
#include "virklink/settings/LogHelpers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kHardwareTriggerPollMs = 50;
constexpr int kRecordedPollMs = 100;
constexpr int kSavePollMs = 500;
constexpr int kWatchdogMs = 10000;
constexpr int kPrepareSaveMs = 1000;
constexpr int kAfterSaveMs = 500;
// A save progress of 101 or more counts as finished, while the status line caps the shown
// percentage at 100.
constexpr int kSaveComplete = 101;

// Returns the widget it was given, so creation, naming and assignment fit in one expression.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// Adds a trailing '/' so AutoRunFileName can append the file name directly. An empty folder stays
// empty, which leaves the file name relative.
QString WithSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

// The default draw_ uses QRandomGenerator::bounded(bound), which yields 0..bound-1, the range
// RandomTriggerDelaySeconds expects. SetRandomSource can replace it.
TDebugAutoRun::TDebugAutoRun(TVIRKMain& main, QWidget* groupParent)
    : QObject(&main), main_(main),
      draw_([](int32_t bound) { return static_cast<int32_t>(QRandomGenerator::global()->bounded(bound)); }) {
    BuildGroup(groupParent);
    autoTimer_ = new QTimer(this);
    autoTimer_->setObjectName(QStringLiteral("AutoTimer"));
    autoTimer_->setSingleShot(true);
    // The AutoTimer is both the delay timer and the watchdog. Every expiry sets the flag, but only
    // the delay steps advance at once; in WaitRecorded the next poll reads the flag instead.
    connect(autoTimer_, &QTimer::timeout, this, [this] {
        timerExpired_ = true;
        if (step_ == Step::WaitMinimumDelay || step_ == Step::WaitRandomDelay)
            Tick();
    });
    // Single-shot, so each Tick must re-arm it through WaitFor or the run stops polling.
    pollTimer_ = new QTimer(this);
    pollTimer_->setSingleShot(true);
    connect(pollTimer_, &QTimer::timeout, this, &TDebugAutoRun::Tick);
}

void TDebugAutoRun::BuildGroup(QWidget* parent) {
    group_ = Named(new QGroupBox(QStringLiteral("Auto Run"), parent), "DebugAutoRunGroup");
    auto* layout = new QVBoxLayout(group_);
    auto* form = new QFormLayout;

    // The stored save path gets its separator here, since the edit is read-only and only
    // ChooseSavePath changes it later.
    SavePathEdit = Named(new QLineEdit(WithSeparator(VIRKRegistry().savepath), group_), "SavePathEdit");
    SavePathEdit->setReadOnly(true);
    SavePathBut = Named(new QPushButton(QStringLiteral("..."), group_), "SavePathBut");
    SavePathBut->setMaximumWidth(30);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(SavePathEdit);
    pathRow->addWidget(SavePathBut);
    form->addRow(QStringLiteral("Save Path"), pathRow);
    SaveFilenameEdit = Named(new QLineEdit(QStringLiteral("Autorun"), group_), "SaveFilenameEdit");
    form->addRow(QStringLiteral("Save Filename"), SaveFilenameEdit);
    SaveStartSpin = Spin(group_, "SaveStartSpin", -10000000, 10000000, -50);
    SaveEndSpin = Spin(group_, "SaveEndSpin", -10000000, 10000000, 300);
    form->addRow(QStringLiteral("Save Start"), SaveStartSpin);
    form->addRow(QStringLiteral("Save End"), SaveEndSpin);
    layout->addLayout(form);

    OverwriteCheck = Named(new QCheckBox(QStringLiteral("Overwite File"), group_), "OverwriteCheck");
    OverwriteCheck->setChecked(true);
    WaitForHwTriggerCheck =
        Named(new QCheckBox(QStringLiteral("Wait For H/W trigger"), group_), "WaitForHwTriggerCheck");
    WaitForHwTriggerCheck->setChecked(true);
    layout->addWidget(OverwriteCheck);
    layout->addWidget(WaitForHwTriggerCheck);

    RandomTriggerGroup =
        Named(new QGroupBox(QStringLiteral("Debug (Random Auto Trigger)"), group_), "RandomTriggerGroup");
    // Labels above their spins: the page is too narrow for them beside.
    auto* delays = new QVBoxLayout(RandomTriggerGroup);
    MinDelaySpin = Spin(RandomTriggerGroup, "MinDelaySpin", 0, 86400, 10);
    MaxDelaySpin = Spin(RandomTriggerGroup, "MaxDelaySpin", 0, 86400, 18);
    delays->addWidget(new QLabel(QStringLiteral("Min Trigger Delay (secs)"), RandomTriggerGroup));
    delays->addWidget(MinDelaySpin);
    delays->addWidget(new QLabel(QStringLiteral("Max Trigger Delay (secs)"), RandomTriggerGroup));
    delays->addWidget(MaxDelaySpin);
    layout->addWidget(RandomTriggerGroup);
    // The random delays matter only when the cycle triggers by software.
    const auto enableDelays = [this](bool waitForHardware) {
        MinDelaySpin->setEnabled(!waitForHardware);
        MaxDelaySpin->setEnabled(!waitForHardware);
    };
    // Matches the box's initial checked state: setChecked ran before this connection existed, so
    // no toggled signal was emitted.
    enableDelays(true);
    connect(WaitForHwTriggerCheck, &QCheckBox::toggled, this, enableDelays);

    auto* counters = new QFormLayout;
    StartTimeEdit = Named(new QLineEdit(group_), "StartTimeEdit");
    StartTimeEdit->setReadOnly(true);
    CycleCountEdit = Named(new QLineEdit(group_), "CycleCountEdit");
    CycleCountEdit->setReadOnly(true);
    counters->addRow(QStringLiteral("Start Time...."), StartTimeEdit);
    counters->addRow(QStringLiteral("Cycle Count...."), CycleCountEdit);
    layout->addLayout(counters);

    auto* buttons = new QHBoxLayout;
    GoBut = Named(new QPushButton(QStringLiteral("GO"), group_), "GoBut");
    AbortBut = Named(new QPushButton(QStringLiteral("Abort"), group_), "AbortBut");
    buttons->addWidget(GoBut);
    buttons->addWidget(AbortBut);
    layout->addLayout(buttons);
    StatusLabel = Named(new QLabel(group_), "AutoRunStatusLabel");
    StatusLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(StatusLabel);

    connect(SavePathBut, &QPushButton::clicked, this, &TDebugAutoRun::ChooseSavePath);
    connect(GoBut, &QPushButton::clicked, this, &TDebugAutoRun::GoClick);
    connect(AbortBut, &QPushButton::clicked, this, &TDebugAutoRun::AbortClick);
}

QString TDebugAutoRun::StatusText() const {
    return StatusLabel->text();
}

void TDebugAutoRun::ChooseSavePath() {
    // Opened non-modally with open(), and WA_DeleteOnClose frees the dialog once it closes. The
    // chosen folder arrives only through fileSelected.
    auto* dialog = new QFileDialog(group_, QStringLiteral("Save Path"), SavePathEdit->text());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { SavePathEdit->setText(WithSeparator(folder)); });
    dialog->open();
}

TVIRKCamera* TDebugAutoRun::Camera() const {
    // camera_ is compared against the open items before the cast, so a camera closed during the
    // run gives null rather than an old pointer being used.
    for (TBaseCamera* item : main_.Items())
        if (item == camera_)
            return dynamic_cast<TVIRKCamera*>(item);
    return nullptr;
}

void TDebugAutoRun::ShowStatus(const QString& text) {
    StatusLabel->setText(text);
}

void TDebugAutoRun::WaitFor(Step step, int milliseconds) {
    // Restarting the single-shot timer replaces any pending poll, so the step set here is the one
    // the next Tick handles.
    step_ = step;
    pollTimer_->start(milliseconds);
}

void TDebugAutoRun::GoClick() {
    // A second GO during a run is ignored. abort_ is cleared only when a new run starts, so an
    // abort left from before does not end it.
    if (Running())
        return;
    abort_ = false;
    // The start time is written even when no camera is found below.
    StartTimeEdit->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    // Null when nothing is selected or the selected item is not a VIRK camera.
    camera_ = dynamic_cast<TVIRKCamera*>(main_.CurrentItem());
    if (camera_ == nullptr) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("Please Connect camera First!"));
        return;
    }
    cycle_ = 0;
    StartCycle();
}

void TDebugAutoRun::AbortClick() {
    abort_ = true;
    // A delay in progress ends at once; the polls see the flag on their next turn.
    if (step_ == Step::WaitMinimumDelay || step_ == Step::WaitRandomDelay)
        EndRun(QStringLiteral("ABORTED"));
}

void TDebugAutoRun::StartCycle() {
    CycleCountEdit->setText(QString::number(cycle_));
    // The main window's hook arms every camera; without the hook only this run's camera is armed.
    if (main_.Hooks.AllCamerasToArm)
        main_.Hooks.AllCamerasToArm();
    else if (TVIRKCamera* camera = Camera())
        camera->EnterArm();
    ShowStatus(QStringLiteral("WAITING FOR TRIGGER"));
    // Clears any expiry left over from the previous cycle.
    timerExpired_ = false;
    if (WaitForHwTriggerCheck->isChecked()) {
        WaitFor(Step::WaitHardwareTrigger, kHardwareTriggerPollMs);
        return;
    }
    // No poll starts on this path: the AutoTimer's timeout calls Tick after the minimum delay, so
    // the step is set without WaitFor.
    step_ = Step::WaitMinimumDelay;
    autoTimer_->start(MinDelaySpin->value() * 1000);
}

void TDebugAutoRun::Tick() {
    TVIRKCamera* camera = Camera();
    // This also covers a camera that was closed while a poll was pending.
    if (camera == nullptr) {
        EndRun(QStringLiteral("ABORTED"));
        return;
    }
    switch (step_) {
    case Step::Idle:
        return;
    case Step::WaitHardwareTrigger:
        if (abort_) {
            EndRun(QStringLiteral("ABORTED"));
        } else if (camera->GetStatus() == csArm) {
            WaitFor(Step::WaitHardwareTrigger, kHardwareTriggerPollMs);
        } else {
            ShowStatus(QStringLiteral("H/W TRIGGERING"));
            WaitFor(Step::WaitRecorded, kRecordedPollMs);
        }
        return;
    case Step::WaitMinimumDelay: {
        // The minimum delay has run out, so the extra wait is drawn here. For example, minimum 10
        // and maximum 18 give 1..7 more seconds, so the trigger comes 11..17 s after arming.
        const int32_t seconds =
            engineering::RandomTriggerDelaySeconds(MinDelaySpin->value(), MaxDelaySpin->value(), draw_);
        step_ = Step::WaitRandomDelay;
        timerExpired_ = false;
        autoTimer_->start(seconds * 1000);
        return;
    }
    // Abort is not checked here, because AbortClick ends the delay steps itself.
    case Step::WaitRandomDelay:
        Trigger();
        return;
    case Step::WaitRecorded:
        if (abort_) {
            EndRun(QStringLiteral("ABORTED"));
        } else if (timerExpired_) {
            EndRun(QStringLiteral("STUCK IN REC!!!!!"));
        } else if (camera->GetStatus() == csRecd) {
            // The watchdog is no longer needed once the recording is in.
            autoTimer_->stop();
            // Runs before ApplySaveRange, which clamps the range to camera.Segment.FirstFrame and
            // LastFrame.
            camera->GetFrameRange();
            ApplySaveRange(*camera);
            // Only the selected camera's download range in the window is reset.
            if (camera == main_.CurrentItem() && main_.Hooks.ResetDownloadRange)
                main_.Hooks.ResetDownloadRange();
            ShowStatus(QStringLiteral("Preparing to SAVE"));
            // Pauses for one second before the save starts.
            WaitFor(Step::PrepareSave, kPrepareSaveMs);
        } else {
            WaitFor(Step::WaitRecorded, kRecordedPollMs);
        }
        return;
    case Step::PrepareSave:
        if (abort_)
            EndRun(QStringLiteral("ABORTED"));
        else
            StartSave();
        return;
    case Step::Saving: {
        if (abort_) {
            camera->AbortSave();
            EndRun(QStringLiteral("ABORTED"));
            return;
        }
        const int32_t percent = camera->GetSaveProgress();
        if (percent < 0) {
            // The camera no longer answers: the cycle cannot know what was written.
            EndRun(QStringLiteral("ABORTED"));
            return;
        }
        // For example, 57 shows "SAVING... : 57%", and 101 briefly shows 100% before the complete
        // message replaces it.
        ShowStatus(QStringLiteral("SAVING... : ") + QString::number(std::min(percent, 100)) +
                   QStringLiteral("%"));
        if (percent >= kSaveComplete) {
            ShowStatus(QStringLiteral("SAVE Complete - Waiting"));
            WaitFor(Step::SaveDone, kAfterSaveMs);
        } else {
            WaitFor(Step::Saving, kSavePollMs);
        }
        return;
    }
    case Step::SaveDone:
        // The automatic trigger switches itself off when it fires; the next cycle needs it again.
        for (const char* name : {"EnableAutoTrigger", "LiveMonitor"})
            if (auto* box = main_.findChild<QCheckBox*>(QLatin1String(name)); box && box->isChecked())
                emit box->clicked(true);
        // Counts finished cycles; StartCycle displays the new count.
        ++cycle_;
        if (abort_)
            EndRun(QStringLiteral("ABORTED"));
        else
            StartCycle();
        return;
    }
}

void TDebugAutoRun::Trigger() {
    ShowStatus(QStringLiteral("S/W TRIGGERING"));
    if (main_.Hooks.TriggerAllCameras)
        main_.Hooks.TriggerAllCameras();
    else if (TVIRKCamera* camera = Camera())
        camera->SoftwareTrigger();
    timerExpired_ = false;
    // Watchdog: if the camera is not recorded within 10 s, the WaitRecorded poll ends the run as
    // stuck.
    autoTimer_->start(kWatchdogMs);
    WaitFor(Step::WaitRecorded, kRecordedPollMs);
}

void TDebugAutoRun::ApplySaveRange(TVIRKCamera& camera) const {
    // For example, a wanted range of -50..300 on a recording of frames -20..1000 gives a save
    // range of -20..300.
    const engineering::SaveRange range = engineering::ClampSaveRange(
        SaveStartSpin->value(), SaveEndSpin->value(), camera.Segment.FirstFrame, camera.Segment.LastFrame);
    camera.Segment.SaveStart = range.start;
    camera.Segment.SaveEnd = range.end;
}

void TDebugAutoRun::StartSave() {
    TVIRKCamera* camera = Camera();
    // Again: the window's own handling of the recorded state may have reset the range to the
    // whole recording during the wait.
    ApplySaveRange(*camera);
    // With overwrite on, the name always uses counter 0; otherwise it is the first numbered file
    // not yet in the folder.
    const QString path = engineering::AutoRunFileName(
        WithSeparator(SavePathEdit->text()), SaveFilenameEdit->text(), OverwriteCheck->isChecked(),
        [](const QString& candidate) { return QFileInfo::exists(candidate); });
    ShowStatus(QStringLiteral("SAVING..."));
    Log(QStringLiteral("Debug auto run saving to ") + path);
    // -1: the folder cannot take the file; -99: not enough space for it.
    const int32_t result = camera->SaveRecording(path);
    if (result == -1 || result == -99) {
        abort_ = true;
        EndRun(QStringLiteral("ABORTED - Insufficent Disk Space"));
        return;
    }
    WaitFor(Step::Saving, kSavePollMs);
}

void TDebugAutoRun::EndRun(const QString& status) {
    // Stopping both timers means no Tick arrives after the run has ended.
    autoTimer_->stop();
    pollTimer_->stop();
    step_ = Step::Idle;
    // Cleared so Camera() returns null until the next GoClick chooses a camera.
    camera_ = nullptr;
    ShowStatus(status);
    emit Finished();
}
