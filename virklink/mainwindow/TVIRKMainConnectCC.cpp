// The Optronis part of the connect procedure: the cameras the client library finds, each added
// in a step of its own (its start-up talks to the camera for a while).

#include "virklink/mainwindow/TVIRKMain.h"

#include "virklink/camera/CameraSettings.h"
#include "virklink/camera/optronis/TCCLibrary.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/TStepQueue.h"
#include "virklink/settings/Globals.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

void TVIRKMain::QueueConnectOptronisCameras() {
    const TVIRKRegistry& registry = VIRKRegistry();
    TCCLibrary& library = CCLibrary();
    const int32_t count = library.CountCameras(TCCLibrary::ChooseFile(registry.CCLibrary));
    if (count == -2) {
        // Said in the log and the status bar: the setting asks for these cameras on every
        // connect, a message box each time would be in the way.
        Log(QStringLiteral("Unable to load CC Camera Libraries"));
        statusPanel_->setStyleSheet(QString());
        statusPanel_->setText(library.Error());
        return;
    }
    if (count == -1) {
        Log(QStringLiteral("No cameras Found on Network"));
        return;
    }
    if (count == 0) {
        Log(QStringLiteral("No Cameras Counted"));
        return;
    }
    // A node already open stays as it is; the others join.
    int open = 0;
    for (TBaseCamera* camera : Cameras())
        if (ItemKindOf(*camera) == TItemKind::OptronisCamera)
            ++open;
    if (open >= count) {
        Log(QStringLiteral("Camera Already Connected"));
        return;
    }
    for (int32_t node = 0; node < count; ++node) {
        bool connected = false;
        for (TBaseCamera* camera : Cameras())
            if (ItemKindOf(*camera) == TItemKind::OptronisCamera && camera->Identity.CameraId == node)
                connected = true;
        if (connected)
            continue;
        connectSteps_->Then([this, node] {
            if (!connectCancelled_)
                ConnectOptronisCamera(node);
        });
    }
}

void TVIRKMain::ConnectOptronisCamera(int32_t node) {
    const TVIRKRegistry& registry = VIRKRegistry();
    TCCLibrary& library = CCLibrary();
    if (!library.IsLoaded())
        return;
    busy_ = true;
    auto owned = std::make_unique<TKYCCCamera>(library.Api(), node, CameraSettings::FromRegistry(registry),
                                               registry.Downgrade1280);
    TKYCCCamera* camera = owned.get();
    camera->Identity.Nickname = QStringLiteral("CC Camera") + QString::number(node + 1);
    // Camera events reach the window as posted events, as the driver's do.
    camera->PostEvent = [window = QPointer<TVIRKMain>(this)](uint32_t message, uintptr_t wParam,
                                                             intptr_t lParam) {
        if (window)
            QCoreApplication::postEvent(window, new TCameraEvent(message, wParam, lParam));
    };
    camera->ReadSettings();
    AddItem(std::move(owned));
    SetCurrent(camera);
    SelectRow(RowOf(camera)); // busy: the selection handler stays out
    if (!camera->ConnectMessage.isEmpty())
        camera->TellOperator(TMessageKind::Warning, camera->ConnectMessage);
    camera->RestoreSequence();
    if (RowOf(camera) < 0) {
        busy_ = false;
        return;
    }
    if (camera->HasSequence && camera->LoadHeldRecording()) {
        camera->MarkRecorded();
        camera->ReadTriggerTime();
        camera->GetFrameRange();
        camera->SetWhiteBalance(registry.WBMode);
        if (Hooks.ResetDownloadRange)
            Hooks.ResetDownloadRange();
        if (Hooks.EnablePlayback)
            Hooks.EnablePlayback(true);
    }
    camera->ShowStatus();
    busy_ = false;
    UpdateControlState();
}
