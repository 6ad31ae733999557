// TServiceWorkflow: construction, the hooks and the memory segment group.
#include "virklink/service/TServiceWorkflow.h"

#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/service/ServiceQuestions.h"
#include "virklink/service/TCreateSegFrm.h"
#include "virklink/settings/LogHelpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The camera object of a VIRK camera item, null for any other item.
TVIRKCamera* VirkCamera(TBaseCamera* item) {
    // The kind is checked before the cast, so only a VIRK item is cast; the dynamic_cast still
    // gives null if the object is of another class.
    return item != nullptr && ItemKindOf(*item) == TItemKind::VirkCamera ? dynamic_cast<TVIRKCamera*>(item)
                                                                         : nullptr;
}

// The camera object of an Optronis camera item, null for any other item.
TKYCCCamera* OptronisCamera(TBaseCamera* item) {
    return item != nullptr && ItemKindOf(*item) == TItemKind::OptronisCamera
               ? dynamic_cast<TKYCCCamera*>(item)
               : nullptr;
}

// The override cursor is restored on every way out of the scope, including the early return for a
// refused sequence in SwitchOptronisSequence.
struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// The group must be built before the hooks are installed, because RebuildSegmentList and
// SelectedSegment, reached through the hooks, use MemSegCB_.
TServiceWorkflow::TServiceWorkflow(TVIRKMain& main) : QObject(&main), main_(main) {
    setObjectName(QStringLiteral("ServiceWorkflow"));
    BuildSegmentGroup();
    InstallHooks();
    // listCamera_ is cleared when its item closes, so a later camera at the same address is not
    // taken for the one the list last showed.
    connect(&main_, &TVIRKMain::ItemClosing, this, [this](TBaseCamera* item) {
        if (item == listCamera_)
            listCamera_ = nullptr;
    });
    connect(&main_, &TVIRKMain::FirmwareUpgradeRequested, this, &TServiceWorkflow::ShowManualFirmwareUpdate);
    connect(&main_, &TVIRKMain::AdjustDacsRequested, this, &TServiceWorkflow::ShowDacWindow);
}

TServiceWorkflow::~TServiceWorkflow() = default;

// The main window reaches the segment list, the automatic update and the camera info only through
// these hooks; every lambda captures this.
void TServiceWorkflow::InstallHooks() {
    TWindowHooks& hooks = main_.Hooks;
    hooks.RebuildSegmentList = [this] { RebuildSegmentList(); };
    hooks.SelectedSegment = [this] { return SelectedSegment(); };
    hooks.AutomaticFirmwareUpdate = [this](TVIRKCamera& camera) { return AutomaticFirmwareUpdate(camera); };
    hooks.CameraInfo = [this] { CameraInfoClick(); };
}

// ---- memory segments ----------------------------------------------------------------------------

void TServiceWorkflow::BuildSegmentGroup() {
    QWidget* page = main_.ControlPage();
    MemSegGrp_ = new QGroupBox(QStringLiteral("Memory Segment"), page);
    MemSegGrp_->setObjectName(QStringLiteral("MemSegGrp"));
    auto* row = new QHBoxLayout(MemSegGrp_);
    MemSegCB_ = new QComboBox(MemSegGrp_);
    MemSegCB_->setObjectName(QStringLiteral("MemSegCB"));
    totseglab_ = new QLabel(QStringLiteral("/"), MemSegGrp_);
    totseglab_->setObjectName(QStringLiteral("totseglab"));
    MemSegDefineBut_ = new QPushButton(QStringLiteral("Define"), MemSegGrp_);
    MemSegDefineBut_->setObjectName(QStringLiteral("MemSegDefineBut"));
    row->addWidget(MemSegCB_, 1);
    row->addWidget(totseglab_);
    row->addWidget(MemSegDefineBut_);
    // The group is appended to the control page's existing layout, so the page must already have
    // one.
    page->layout()->addWidget(MemSegGrp_);
    MemSegCB_->setEnabled(false);
    MemSegDefineBut_->setEnabled(false);
    // The group stays disabled and hidden until RebuildSegmentList finds a VIRK or Optronis camera
    // current.
    MemSegGrp_->setVisible(false);
    // activated fires only when the operator picks an entry, never on setCurrentIndex; code that
    // changes the selection calls MemSegCBChange itself.
    connect(MemSegCB_, &QComboBox::activated, this, &TServiceWorkflow::MemSegCBChange);
    connect(MemSegDefineBut_, &QPushButton::clicked, this, &TServiceWorkflow::MemSegDefineButClick);
}

int32_t TServiceWorkflow::SelectedSegment() const {
    // Segment numbers start at 1: index 0 gives 1, and an empty list (index -1) also gives 1.
    return MemSegCB_->currentIndex() >= 0 ? MemSegCB_->currentIndex() + 1 : 1;
}

void TServiceWorkflow::RebuildSegmentList() {
    if (TKYCCCamera* optronis = OptronisCamera(main_.CurrentItem())) {
        RebuildOptronisList(*optronis);
        return;
    }
    TVIRKCamera* camera = VirkCamera(main_.CurrentItem());
    const QSignalBlocker quiet(MemSegCB_);
    MemSegCB_->clear();
    if (camera == nullptr) {
        totseglab_->setText(QStringLiteral("/"));
        MemSegCB_->setEnabled(false);
        MemSegDefineBut_->setEnabled(false);
        MemSegGrp_->setVisible(false);
        listCamera_ = nullptr;
        return;
    }
    // Segments holds one more entry than the list shows: a size of 5 lists 1..4, and a size of 1
    // or 0 lists nothing.
    const int32_t n = std::max<int32_t>(static_cast<int32_t>(camera->Segment.Segments.size()) - 1, 0);
    for (int32_t i = 1; i <= n; ++i)
        MemSegCB_->addItem(QString::number(i));
    totseglab_->setText(QStringLiteral("/") + QString::number(n));
    // A segment another part chose since the list last showed this camera (auto re-arm) stays;
    // otherwise the list follows the segment the camera itself has active.
    const int32_t chosen = camera->Segment.SegmentId;
    // Example: the list last showed this camera at segment 2 and an auto re-arm set SegmentId to 3
    // with n = 4; 3 is kept and the camera is not asked for its active segment.
    const bool chosenElsewhere =
        camera == listCamera_ && chosen != listSegment_ && chosen >= 1 && chosen <= n;
    int32_t segment = chosen;
    if (!chosenElsewhere) {
        camera->GetActiveSegment();
        segment = camera->Segment.SegmentId;
    }
    if (n > 0) {
        // A reported segment outside the list is pulled in: 6 with n = 4 becomes 4.
        segment = std::clamp(segment, 1, n);
        // The switch below compares with the segment the camera object held before.
        camera->Segment.SegmentId = chosenElsewhere ? listSegment_ : chosen;
        MemSegCB_->setCurrentIndex(segment - 1);
        // Called directly because setCurrentIndex under the blocker does not emit activated.
        MemSegCBChange(segment - 1);
    }
    // With n = 0 the empty list stays enabled and shown, so "Define" can still lay out segments.
    MemSegCB_->setEnabled(true);
    MemSegDefineBut_->setEnabled(true);
    MemSegGrp_->setVisible(true);
}

void TServiceWorkflow::MemSegCBChange(int index) {
    if (TKYCCCamera* optronis = OptronisCamera(main_.CurrentItem())) {
        // Picking the sequence it has again reads an idle camera's sequence anew; a live camera
        // stays live.
        if (index >= 0)
            SwitchOptronisSequence(*optronis, index,
                                   index != optronis->Segment.SegmentId || optronis->Status.State != csView);
        return;
    }
    TVIRKCamera* camera = VirkCamera(main_.CurrentItem());
    if (camera == nullptr || index < 0)
        return;
    // The state is reset before the reload; GetStatus below reads it from the camera again.
    camera->Status.State = -1;
    const int32_t previous = camera->Segment.SegmentId;
    camera->Segment.SegmentId = index + 1;
    camera->LoadSegmentInfo();
    camera->ResizeAoiImages();
    camera->GetStatus();
    // The frame range is read only when the segment number actually changed.
    if (camera->Segment.SegmentId != previous)
        camera->GetFrameRange();
    camera->ReadTriggerTime();
    // These two fields are what RebuildSegmentList compares with to tell whether another part
    // chose a segment.
    listCamera_ = camera;
    listSegment_ = camera->Segment.SegmentId;
    AfterSegmentChange();
}

void TServiceWorkflow::AfterSegmentChange() {
    if (main_.Hooks.RefreshInfoPanel)
        main_.Hooks.RefreshInfoPanel();
    main_.UpdateControlState();
    if (main_.Hooks.ResetDownloadRange)
        main_.Hooks.ResetDownloadRange();
}

void TServiceWorkflow::MemSegDefineButClick() {
    if (TKYCCCamera* optronis = OptronisCamera(main_.CurrentItem())) {
        DefineOptronisSequences(*optronis);
        return;
    }
    TVIRKCamera* camera = VirkCamera(main_.CurrentItem());
    if (camera == nullptr)
        return;
    // The callback runs after the question closes, so it checks the camera again first.
    AskYesNo(&main_,
             QStringLiteral("Changing memory Segment Setting will destroy and currently recorded "
                            "data!\n\rDo you want to continue?"),
             this, [this, camera] {
                 // The camera may have been closed while the question was open.
                 if (VirkCamera(main_.CurrentItem()) != camera)
                     return;
                 // At least 1 is passed as the present count, even when Segments has one entry or
                 // none.
                 const int32_t present =
                     std::max<int32_t>(static_cast<int32_t>(camera->Segment.Segments.size()) - 1, 1);
                 auto* form = new TCreateSegFrm(present, &main_);
                 form->setAttribute(Qt::WA_DeleteOnClose);
                 connect(form, &QDialog::finished, this, [this, camera, form](int result) {
                     if (VirkCamera(main_.CurrentItem()) != camera)
                         return;
                     if (result == QDialog::Accepted)
                         LayOutSegments(*camera, form->SegmentCount());
                     // This also runs after Cancel, so the panels are refreshed either way.
                     AfterSegmentChange();
                 });
                 // open() returns at once; the result arrives through the finished connection.
                 form->open();
             });
}

// ---- Optronis cameras: sequences ---------------------------------------------------------------------

void TServiceWorkflow::FillSegmentList(int32_t count, int32_t selected) {
    const QSignalBlocker quiet(MemSegCB_);
    MemSegCB_->clear();
    for (int32_t i = 1; i <= count; ++i)
        MemSegCB_->addItem(QString::number(i));
    totseglab_->setText(QStringLiteral("/") + QString::number(count));
    // Example: selected 5 with count 3 gives index 2; a count of 0 gives -1, which means no
    // selection.
    MemSegCB_->setCurrentIndex(count > 0 ? std::clamp(selected, 0, count - 1) : -1);
}

void TServiceWorkflow::RebuildOptronisList(TKYCCCamera& camera) {
    // At least one sequence is listed even when the camera reports none.
    const int32_t n = std::max<int32_t>(camera.SequenceCount, 1);
    const int32_t index = std::clamp<int32_t>(camera.Segment.SegmentId, 0, n - 1);
    // A sequence another part chose since the list last showed this camera (auto re-arm) is
    // selected on the camera; otherwise the camera already has the one its object names.
    const bool chosenElsewhere = &camera == listCamera_ && index != listSegment_;
    FillSegmentList(n, index);
    MemSegCB_->setEnabled(true);
    MemSegDefineBut_->setEnabled(true);
    // Shown as for a VIRK camera: the list and "Define" are of no use hidden.
    MemSegGrp_->setVisible(true);
    // Only a choice made elsewhere makes the camera switch; otherwise it already has the sequence.
    SwitchOptronisSequence(camera, index, chosenElsewhere);
}

void TServiceWorkflow::SwitchOptronisSequence(TKYCCCamera& camera, int32_t index, bool select) {
    const int32_t state = camera.Status.State;
    // Only an idle or live camera changes its sequence; while it arms, records or downloads the
    // list keeps showing the one it has.
    if (state != csReady && state != csRecd && state != csView) {
        // The signals are blocked so restoring the camera's sequence does not start another
        // change.
        const QSignalBlocker quiet(MemSegCB_);
        MemSegCB_->setCurrentIndex(camera.Segment.SegmentId);
        return;
    }
    // Without select the camera is left as it is; only the list's record and the panels are
    // updated.
    if (!select) {
        listCamera_ = &camera;
        listSegment_ = index;
        AfterSegmentChange();
        return;
    }
    {
        const TWaitCursor wait;
        if (camera.SelectSequence(index) != 0) {
            // Refused: back to the sequence the camera had.
            main_.TellOperator(TMessageKind::Error,
                               QStringLiteral("Can't select segment ") + QString::number(index + 1));
            // The fallback is the last sequence the list showed for this camera, else 0, kept
            // within 0..SequenceCount-1; a SequenceCount of 0 gives 0.
            const int32_t previous = &camera == listCamera_ ? listSegment_ : 0;
            camera.SelectSequence(
                std::clamp<int32_t>(previous, 0, std::max<int32_t>(camera.SequenceCount - 1, 0)));
            const QSignalBlocker quiet(MemSegCB_);
            // The list shows whatever SegmentId the camera object holds after the fallback.
            MemSegCB_->setCurrentIndex(camera.Segment.SegmentId);
            return;
        }
        listCamera_ = &camera;
        listSegment_ = index;
        // The sequence's recording, when it holds one, becomes the one shown.
        const bool recorded = camera.LoadHeldRecording();
        if (recorded) {
            camera.ReadTriggerTime();
            camera.GetFrameRange();
        }
        camera.GetStatus();
        // This state overrides the one GetStatus just read, based on whether a recording was
        // loaded.
        camera.Status.State = recorded ? csRecd : csReady;
        camera.ShowStatus();
    }
    // Runs outside the block, so the wait cursor is already gone when the panels refresh.
    AfterSegmentChange();
}

void TServiceWorkflow::DefineOptronisSequences(TKYCCCamera& camera) {
    TKYCCCamera* target = &camera;
    AskYesNo(&main_,
             QStringLiteral("Changing memory Segment Setting will destroy and currently recorded "
                            "data!\n\rDo you want to continue?"),
             this, [this, target] {
                 // The same check as for VIRK: the camera may have closed while the question was
                 // open.
                 if (OptronisCamera(main_.CurrentItem()) != target)
                     return;
                 auto* form =
                     new TCreateSegFrm(TCreateSegFrm::TKind::Optronis, target->SequenceCount, &main_);
                 form->setAttribute(Qt::WA_DeleteOnClose);
                 connect(form, &QDialog::finished, this, [this, target, form](int result) {
                     if (OptronisCamera(main_.CurrentItem()) != target)
                         return;
                     if (result == QDialog::Accepted)
                         SetOptronisSequences(*target, form->SegmentCount());
                     AfterSegmentChange();
                 });
                 form->open();
             });
}

void TServiceWorkflow::SetOptronisSequences(TKYCCCamera& camera, int32_t count) {
    int32_t status = 0;
    {
        const TWaitCursor wait;
        status = camera.SetSequenceCount(count);
    }
    // On failure the message is shown, but the list is still rebuilt from the count the camera now
    // reports.
    if (status != 0)
        main_.TellOperator(TMessageKind::Error, QStringLiteral("The camera did not take ") +
                                                    QString::number(count) + QStringLiteral(" segments"));
    // The list shows what the camera has now; the first sequence is the current one.
    const int32_t n = std::max<int32_t>(camera.SequenceCount, 1);
    FillSegmentList(n, 0);
    if (status == 0) {
        // select is true, so the camera itself is switched to the first sequence.
        SwitchOptronisSequence(camera, 0, true);
    }
}

void TServiceWorkflow::LayOutSegments(TVIRKCamera& camera, int32_t segments) {
    // The list is rebuilt from the Segments the camera holds after the reset, not from the
    // requested count.
    camera.ResetSegments(segments);
    const QSignalBlocker quiet(MemSegCB_);
    MemSegCB_->clear();
    const int32_t n = std::max<int32_t>(static_cast<int32_t>(camera.Segment.Segments.size()) - 1, 0);
    for (int32_t i = 1; i <= n; ++i)
        MemSegCB_->addItem(QString::number(i));
    totseglab_->setText(QStringLiteral("/") + QString::number(n));
    MemSegCB_->setCurrentIndex(n > 0 ? 0 : -1);
    if (n > 0) {
        // Example: 0 differs from the new segment 1, so MemSegCBChange reads the frame range.
        camera.Segment.SegmentId = 0; // the new first segment's frame range is read
        MemSegCBChange(0);
    }
}
