// TServiceWorkflow: construction, the hooks and the memory segment group.
#include "virklink/service/TServiceWorkflow.h"

#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/service/ServiceQuestions.h"
#include "virklink/service/TCreateSegFrm.h"
#include "virklink/settings/LogHelpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The camera object of a VIRK camera item, null for any other item.
TVIRKCamera* VirkCamera(TBaseCamera* item) {
    return item != nullptr && ItemKindOf(*item) == TItemKind::VirkCamera ? dynamic_cast<TVIRKCamera*>(item)
                                                                         : nullptr;
}

} // namespace

TServiceWorkflow::TServiceWorkflow(TVIRKMain& main) : QObject(&main), main_(main) {
    setObjectName(QStringLiteral("ServiceWorkflow"));
    BuildSegmentGroup();
    InstallHooks();
    connect(&main_, &TVIRKMain::ItemClosing, this, [this](TBaseCamera* item) {
        if (item == listCamera_)
            listCamera_ = nullptr;
    });
    connect(&main_, &TVIRKMain::FirmwareUpgradeRequested, this, &TServiceWorkflow::ShowManualFirmwareUpdate);
    connect(&main_, &TVIRKMain::AdjustDacsRequested, this, &TServiceWorkflow::ShowDacWindow);
}

TServiceWorkflow::~TServiceWorkflow() = default;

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
    page->layout()->addWidget(MemSegGrp_);
    MemSegCB_->setEnabled(false);
    MemSegDefineBut_->setEnabled(false);
    MemSegGrp_->setVisible(false);
    connect(MemSegCB_, &QComboBox::activated, this, &TServiceWorkflow::MemSegCBChange);
    connect(MemSegDefineBut_, &QPushButton::clicked, this, &TServiceWorkflow::MemSegDefineButClick);
}

int32_t TServiceWorkflow::SelectedSegment() const {
    return MemSegCB_->currentIndex() >= 0 ? MemSegCB_->currentIndex() + 1 : 1;
}

void TServiceWorkflow::RebuildSegmentList() {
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
    const int32_t n = std::max<int32_t>(static_cast<int32_t>(camera->Segment.Segments.size()) - 1, 0);
    for (int32_t i = 1; i <= n; ++i)
        MemSegCB_->addItem(QString::number(i));
    totseglab_->setText(QStringLiteral("/") + QString::number(n));
    // A segment another part chose since the list last showed this camera (auto re-arm) stays;
    // otherwise the list follows the segment the camera itself has active.
    const int32_t chosen = camera->Segment.SegmentId;
    const bool chosenElsewhere =
        camera == listCamera_ && chosen != listSegment_ && chosen >= 1 && chosen <= n;
    int32_t segment = chosen;
    if (!chosenElsewhere) {
        camera->GetActiveSegment();
        segment = camera->Segment.SegmentId;
    }
    if (n > 0) {
        segment = std::clamp(segment, 1, n);
        // The switch below compares with the segment the camera object held before.
        camera->Segment.SegmentId = chosenElsewhere ? listSegment_ : chosen;
        MemSegCB_->setCurrentIndex(segment - 1);
        MemSegCBChange(segment - 1);
    }
    MemSegCB_->setEnabled(true);
    MemSegDefineBut_->setEnabled(true);
    MemSegGrp_->setVisible(true);
}

void TServiceWorkflow::MemSegCBChange(int index) {
    TVIRKCamera* camera = VirkCamera(main_.CurrentItem());
    if (camera == nullptr || index < 0)
        return;
    camera->Status.State = -1;
    const int32_t previous = camera->Segment.SegmentId;
    camera->Segment.SegmentId = index + 1;
    camera->LoadSegmentInfo();
    camera->ResizeAoiImages();
    camera->GetStatus();
    if (camera->Segment.SegmentId != previous)
        camera->GetFrameRange();
    camera->ReadTriggerTime();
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
    TVIRKCamera* camera = VirkCamera(main_.CurrentItem());
    if (camera == nullptr)
        return;
    AskYesNo(&main_,
             QStringLiteral("Changing memory Segment Setting will destroy and currently recorded "
                            "data!\n\rDo you want to continue?"),
             this, [this, camera] {
                 // The camera may have been closed while the question was open.
                 if (VirkCamera(main_.CurrentItem()) != camera)
                     return;
                 const int32_t present =
                     std::max<int32_t>(static_cast<int32_t>(camera->Segment.Segments.size()) - 1, 1);
                 auto* form = new TCreateSegFrm(present, &main_);
                 form->setAttribute(Qt::WA_DeleteOnClose);
                 connect(form, &QDialog::finished, this, [this, camera, form](int result) {
                     if (VirkCamera(main_.CurrentItem()) != camera)
                         return;
                     if (result == QDialog::Accepted)
                         LayOutSegments(*camera, form->SegmentCount());
                     AfterSegmentChange();
                 });
                 form->open();
             });
}

void TServiceWorkflow::LayOutSegments(TVIRKCamera& camera, int32_t segments) {
    camera.ResetSegments(segments);
    const QSignalBlocker quiet(MemSegCB_);
    MemSegCB_->clear();
    const int32_t n = std::max<int32_t>(static_cast<int32_t>(camera.Segment.Segments.size()) - 1, 0);
    for (int32_t i = 1; i <= n; ++i)
        MemSegCB_->addItem(QString::number(i));
    totseglab_->setText(QStringLiteral("/") + QString::number(n));
    MemSegCB_->setCurrentIndex(n > 0 ? 0 : -1);
    if (n > 0) {
        camera.Segment.SegmentId = 0; // the new first segment's frame range is read
        MemSegCBChange(0);
    }
}
