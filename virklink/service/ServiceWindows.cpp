// TServiceWorkflow: the camera information, DAC and network windows.
#include "virklink/service/TServiceWorkflow.h"

#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/service/NetworkAddressText.h"
#include "virklink/service/TCamInfoForm.h"
#include "virklink/service/TDACForm.h"
#include "virklink/service/TOptCamInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <QComboBox>

#include <algorithm>
#include <vector>

// Opens the information window for the selected item. Optronis and Genie kinds get their own
// window; other items get the settings form, which for a VIRK camera is reloaded first so it shows
// the camera's current record.
void TServiceWorkflow::CameraInfoClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("No camera connected/Selected"));
        return;
    }
    const TItemKind kind = ItemKindOf(*item);
    if (kind == TItemKind::OptronisCamera || kind == TItemKind::GenieCamera) {
        GigeCameraInfo(*item);
        return;
    }
    auto* camera = kind == TItemKind::VirkCamera ? dynamic_cast<TVIRKCamera*>(item) : nullptr;
    if (camera != nullptr)
        camera->ReadSettings();
    // The segment is saved before the form opens because calibration in the form switches the
    // camera's segment and Reset Camera lays the segments out again.
    const int32_t segment = item->Segment.SegmentId;
    auto* form = new TCamInfoForm(*item, main_.EngineeringMode(), &main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(&main_, &TVIRKMain::ItemClosing, form, [form, item](TBaseCamera* closing) {
        if (closing == item)
            form->CameraGone();
    });
    connect(form, &TCamInfoForm::NicknameChanged, this,
            [this](TBaseCamera* renamed) { main_.ShowNickname(*renamed); });
    // A reset of the selected camera goes through LayOutSegments so the main window follows it;
    // any other camera only has its own segments reset.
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
        // Segment ids start at 1 and combo rows at 0, so segment 3 selects row 2. MemSegCBChange
        // is called directly because setCurrentIndex emits no change signal when the row is
        // already current.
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
    // At most one DAC window is kept: the earlier one is closed before the new one replaces it in
    // dacForm_.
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

// ---- the GigE cameras' information window and their address change ------------------------------

void TServiceWorkflow::GigeCameraInfo(TBaseCamera& item) {
    auto* optronis = dynamic_cast<TKYCCCamera*>(&item);
    auto* genie = dynamic_cast<TKYGenieCamera*>(&item);
    // Address and serial number come from whichever camera type matches; an item of neither type
    // shows empty fields.
    const QString address = optronis != nullptr ? optronis->IpAddress
                            : genie != nullptr  ? genie->CurrentAddress()
                                                : QString();
    const QString serial = optronis != nullptr ? optronis->SerialNumber
                           : genie != nullptr  ? genie->SerialNumber()
                                               : QString();
    // The address change is a service step of the Optronis cameras.
    const bool changeIp = optronis != nullptr && main_.EngineeringMode();
    auto* info = new TOptCamInfo(address, item.Identity.ModelName, serial, changeIp, &main_);
    info->setAttribute(Qt::WA_DeleteOnClose);
    TBaseCamera* shown = &item;
    connect(&main_, &TVIRKMain::ItemClosing, info, [info, shown](TBaseCamera* closing) {
        if (closing == shown)
            info->close();
    });
    // optronis is null for a Genie camera, so a change request from that window does nothing.
    connect(info, &TOptCamInfo::ChangeIpRequested, this, [this, info, optronis] {
        if (optronis != nullptr)
            ChangeOptronisAddress(*optronis, info);
    });
    info->open();
}

void TServiceWorkflow::ChangeOptronisAddress(TKYCCCamera& camera, TOptCamInfo* info) {
    // The address form is a child of the information window, so it closes with it. window is a
    // QPointer because the information window can close before the answer arrives.
    auto* form = new TNewIPForm(camera.IpAddress, info);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TOptCamInfo> window = info;
    TKYCCCamera* target = &camera;
    connect(form, &QDialog::rejected, this,
            [this] { main_.TellOperator(TMessageKind::Information, QStringLiteral("New IP Cancelled")); });
    connect(form, &QDialog::accepted, this, [this, form, window, target] {
        const std::array<int, 4> parts = *form->Address();
        QMessageBox* ask =
            ShowOperatorMessage(&main_, QMessageBox::Question, service::ChangeAddressQuestion(parts));
        ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        connect(ask, &QMessageBox::finished, this, [this, ask, window, target, parts](int) {
            // Only the Yes button counts; No, Escape and closing the box all report the cancel.
            if (ask->clickedButton() != ask->button(QMessageBox::Yes)) {
                main_.TellOperator(TMessageKind::Information, QStringLiteral("New IP Cancelled"));
                return;
            }
            // The camera may have been closed while the question was up.
            const std::vector<TBaseCamera*> items = main_.Items();
            if (std::find(items.begin(), items.end(), target) == items.end())
                return;
            // SetIp blocks the GUI thread until the camera answers, and the wait cursor covers
            // that time.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const int32_t result = target->SetIp(service::DottedAddress(parts));
            QApplication::restoreOverrideCursor();
            const service::AddressChangeMessage message = service::AddressChangeResult(result, parts);
            main_.TellOperator(message.error ? TMessageKind::Error : TMessageKind::Information, message.text);
            // The information window shows the new address only on success and only if it is still
            // open.
            if (result == 0 && window != nullptr)
                window->ShowAddress(target->IpAddress);
        });
    });
    form->open();
}
