// TServiceWorkflow: the camera information, DAC and network windows.
#include "virklink/service/TServiceWorkflow.h"

#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/service/TCamInfoForm.h"
#include "virklink/service/TDACForm.h"

#include <QComboBox>

void TServiceWorkflow::CameraInfoClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("No camera connected/Selected"));
        return;
    }
    const TItemKind kind = ItemKindOf(*item);
    if (kind == TItemKind::OptronisCamera || kind == TItemKind::GenieCamera) {
        // Their address, model and serial come from back-ends this build does not have.
        main_.TellOperator(
            TMessageKind::Information,
            QStringLiteral("Camera Info and Change IP are not available for this camera kind in "
                           "this version."));
        return;
    }
    auto* camera = kind == TItemKind::VirkCamera ? dynamic_cast<TVIRKCamera*>(item) : nullptr;
    if (camera != nullptr)
        camera->ReadSettings();
    const int32_t segment = item->Segment.SegmentId;
    auto* form = new TCamInfoForm(*item, main_.EngineeringMode(), &main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(&main_, &TVIRKMain::ItemClosing, form, [form, item](TBaseCamera* closing) {
        if (closing == item)
            form->CameraGone();
    });
    connect(form, &TCamInfoForm::NicknameChanged, this,
            [this](TBaseCamera* renamed) { main_.ShowNickname(*renamed); });
    connect(form, &TCamInfoForm::ResetCameraRequested, this, [this](TVIRKCamera* reset) {
        if (main_.CurrentItem() == reset)
            LayOutSegments(*reset, 1);
        else
            reset->ResetSegments(1);
    });
    connect(form, &QDialog::finished, this, [this, camera, segment] {
        // Back to the segment that was current before the window opened.
        if (camera == nullptr || main_.CurrentItem() != camera)
            return;
        const int index = segment - 1;
        if (index >= 0 && index < MemSegCB_->count()) {
            MemSegCB_->setCurrentIndex(index);
            MemSegCBChange(index);
        }
    });
    form->open();
}

void TServiceWorkflow::ShowDacWindow(TVIRKCamera* camera) {
    if (camera == nullptr)
        return;
    if (dacForm_ != nullptr)
        dacForm_->close();
    auto* form = new TDACForm(*camera, &main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(&main_, &TVIRKMain::ItemClosing, form, [form, camera](TBaseCamera* item) {
        if (item == camera)
            form->CameraGone();
    });
    dacForm_ = form;
    form->show();
}
