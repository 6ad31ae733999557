// TServiceWorkflow: the manual and the automatic firmware update.
#include "virklink/service/TServiceWorkflow.h"

#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/service/TFirmwareForms.h"
#include "virklink/settings/LogHelpers.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Firmware progress events are message kind 3.
constexpr int32_t kFirmwareMessages = 3;
constexpr int kSettleMs = 1000;

void EnableFirmwareMessages(TVIRKMain& main) {
    if (main.Driver() == nullptr)
        return;
    LogCall(QStringLiteral("VIRK_MessageEnable()"));
    main.Driver()->VIRK_MessageEnable(kFirmwareMessages);
}

} // namespace

void TServiceWorkflow::ShowManualFirmwareUpdate(TVIRKCamera* camera) {
    if (camera == nullptr)
        return;
    EnableFirmwareMessages(main_);
    QTimer::singleShot(kSettleMs, this, [this, camera] {
        // The camera may have been closed meanwhile.
        const std::vector<TBaseCamera*> items = main_.Items();
        if (std::find(items.begin(), items.end(), camera) == items.end())
            return;
        auto* form = new Tfupform(*camera, &main_);
        form->setAttribute(Qt::WA_DeleteOnClose);
        connect(&main_, &TVIRKMain::ItemClosing, form, [form, camera](TBaseCamera* item) {
            if (item == camera) {
                form->CameraGone();
                form->done(QDialog::Rejected);
            }
        });
        connect(form, &QDialog::finished, this, [this, form] {
            if (form->SomethingSent())
                main_.TellOperator(
                    TMessageKind::Information,
                    QStringLiteral("You MUST now close the software and Cycle Power on the Camera"));
        });
        form->open();
    });
}

bool TServiceWorkflow::AutomaticFirmwareUpdate(TVIRKCamera& camera) {
    const TFirmwareReferenceVersions& required = main_.FirmwareReference();
    // Without "virk.ini" there are neither reference versions of this installation nor files
    // to update from: the window could only end in an error, so the camera is taken as it is.
    if (required.sourceFile.isEmpty()) {
        Log(QStringLiteral("No virk.ini: automatic firmware update skipped"));
        return false;
    }
    EnableFirmwareMessages(main_);
    const QString ini = required.sourceFile;
    auto* form = new TAFWForm(camera, required, ini, &main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The connect procedure goes on only with the answer: wait for it as a modal window would,
    // with the event loop running.
    QEventLoop loop;
    bool completed = false;
    connect(form, &QDialog::finished, &loop, [&loop, &completed, form] {
        completed = form->Completed();
        loop.quit();
    });
    form->open();
    loop.exec();
    if (!completed) {
        main_.TellOperator(TMessageKind::Warning, QStringLiteral("Warning - Firmware Update Incomplete"));
        return false;
    }
    main_.TellOperator(TMessageKind::Warning,
                       QStringLiteral(" Firmware Update Completed. Camera will be re-booted"));
    camera.Reboot();
    return true;
}
