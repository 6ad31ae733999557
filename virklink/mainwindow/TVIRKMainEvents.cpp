// The main window's camera events and hot keys: the camera event hook, the one routing
// function for message ids 1024..2000, status, temperature and dropped-frame events, the rescan
// after a departure, and the hot keys the window sees before its controls.

#include "virklink/mainwindow/TVIRKMain.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/settings/Globals.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include <exception>

namespace {

// The serial number field of a settings record (16 characters at offset 112).
QString StoredSerialNumber(const TBaseCamera& camera) {
    const auto* text = reinterpret_cast<const char*>(camera.Identity.SettingsRecord.data()) + 112;
    return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, 16)));
}

// Cameras are the same when the first 15 characters of their serial numbers agree; a camera
// that reports no serial number is never taken for another.
bool SameSerialNumber(const QString& a, const QString& b) {
    return !a.isEmpty() && a.left(15) == b.left(15);
}

// Runs an event handler whose failure must not reach the event loop.
template <typename Handler> void Swallowing(const char* what, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Log(QLatin1String(what) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Log(QLatin1String(what) + QStringLiteral(": unknown failure"));
    }
}

TItemKind KindOfStatusEvent(intptr_t kind) {
    if (kind == CameraEventKind::kGenieStatus)
        return TItemKind::GenieCamera;
    if (kind == CameraEventKind::kOptronisStatus)
        return TItemKind::OptronisCamera;
    return TItemKind::VirkCamera;
}

} // namespace

bool TVIRKMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == TCameraEvent::EventType()) {
        const auto* message = static_cast<TCameraEvent*>(event);
        return RouteCameraEvent(message->MessageId(), message->WParam(), message->LParam());
    }
    if (event->type() == QEvent::KeyPress) {
        // Key preview: the window sees the keys of its own controls first.
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this)
            return HandleHotKey(static_cast<QKeyEvent*>(event));
    }
    return TOwnerForm::eventFilter(watched, event);
}

bool TVIRKMain::RouteCameraEvent(uint32_t messageId, uintptr_t wParam, intptr_t lParam) {
    if (messageId < CameraMessage::kFirstHandled || messageId > CameraMessage::kLastHandled)
        return false;
    if (routing_ || selecting_) {
        // An event that arrives while another is handled, or while a row is being selected (both
        // may let the event loop turn), waits for its turn: one event at a time.
        QCoreApplication::postEvent(this, new TCameraEvent(messageId, wParam, lParam));
        return true;
    }
    routing_ = true;
    struct EndRouting {
        bool& flag;
        ~EndRouting() { flag = false; }
    } endRouting{routing_};

    if (messageId == CameraMessage::kCommandEnd) {
        Log(QString::number(wParam));
        return true;
    }
    if (messageId == CameraMessage::kDummy) {
        TellOperator(TMessageKind::Information, QStringLiteral("DUMMY Message"));
        return true;
    }
    if (messageId != CameraMessage::kVirk && messageId != CameraMessage::kGenie &&
        messageId != CameraMessage::kOptronis)
        return true;

    const int32_t cameraId = CameraEventCameraId(wParam);
    const int32_t value = CameraEventValue(wParam);
    const QString id = QString::number(cameraId);
    const QString number = QString::number(value);
    switch (lParam) {
    case CameraEventKind::kDevice:
        if (wParam == 0) {
            Log(QStringLiteral("Camera Departed!"));
            Rescan();
        } else if (wParam == 1) {
            Log(QStringLiteral("New Camera Arrived!"));
            CountVirkCameras();
        }
        break;
    case CameraEventKind::kStatus:
    case CameraEventKind::kGenieStatus:
    case CameraEventKind::kOptronisStatus: {
        const bool optronis = lParam == CameraEventKind::kOptronisStatus;
        if (lParam == CameraEventKind::kStatus)
            Log(QStringLiteral("Status Changed - EVENT"));
        if (lParam == CameraEventKind::kGenieStatus)
            Log(QStringLiteral("KY_E Status Changed - EVENT"));
        if (optronis)
            Log(QStringLiteral("CC Status Changed - EVENT"));
        Log((optronis ? QStringLiteral("CC EVENT Camera ID : ") : QStringLiteral("EVENT Camera ID : ")) + id);
        Log((optronis ? QStringLiteral("CC EVENT Status : ") : QStringLiteral("EVENT Status : ")) + number);
        Swallowing("Status event", [&] { StatusEvent(KindOfStatusEvent(lParam), cameraId, value); });
        break;
    }
    case CameraEventKind::kTemperature:
        Log(QStringLiteral("Temperature Changed - EVENT"));
        Log(QStringLiteral("EVENT Camera ID : ") + id);
        Log(QStringLiteral("EVENT Temperature : ") + number);
        Swallowing("Temperature event", [&] { TemperatureEvent(cameraId, value); });
        break;
    case CameraEventKind::kFirmwareProgress:
        Log(QStringLiteral("Firmware Update"));
        Log(QStringLiteral("FW Update Camera ID : ") + id);
        Log(QStringLiteral("FW Status :  ") + FirmwareProgressText(value));
        firmwareProgress_ = value;
        break;
    case CameraEventKind::kDroppedFrame:
        Swallowing("Dropped frame event", [&] { DroppedFrameEvent(); });
        break;
    default:
        Log(QStringLiteral("UNKNOWN CAMERA EVENT : ") + number);
        break;
    }
    return true;
}

void TVIRKMain::StatusEvent(TItemKind kind, int32_t cameraId, int32_t status) {
    if (current_ == nullptr)
        return;
    // Each camera of that kind and id: the status stored and shown in its row. Ids of no open
    // camera are only logged.
    for (TBaseCamera* camera : Cameras()) {
        if (ItemKindOf(*camera) != kind || camera->Identity.CameraId != cameraId || IsMissing(camera))
            continue;
        camera->UpdateState(status);
        if (auto* live = dynamic_cast<TAnyCamera*>(camera))
            live->ShowStatus();
        if (Hooks.StatusEvent)
            Hooks.StatusEvent(*camera, status);
        else if (camera == current_)
            UpdateControlState();
    }
}

void TVIRKMain::TemperatureEvent(int32_t cameraId, int32_t temperature) {
    TBaseCamera* camera = current_;
    if (camera == nullptr || ItemKindOf(*camera) != TItemKind::VirkCamera ||
        camera->Identity.CameraId != cameraId)
        return;
    camera->Status.Temperature = temperature;
    LogTemperature(QString::number(temperature) + QStringLiteral(" °C"));
    if (Hooks.TemperatureEvent)
        Hooks.TemperatureEvent(*camera, temperature);
}

void TVIRKMain::DroppedFrameEvent() {
    // Only Genie cameras count dropped frames; any other item shows 0.
    const auto* genie = dynamic_cast<const TKYGenieCamera*>(current_);
    const int32_t dropped = genie != nullptr ? genie->DroppedFrames() : 0;
    statusPanel_->setStyleSheet(QStringLiteral("color: red"));
    statusPanel_->setText(QStringLiteral("Dropped Frame : ") + QString::number(dropped));
}

QString TVIRKMain::ReadSerialNumber(int32_t cameraId) {
    // 16 characters and the terminating zero.
    uint8_t buffer[17] = {};
    int32_t size = static_cast<int32_t>(sizeof buffer);
    int32_t status = 0;
    LogCall(QStringLiteral("VIRK_GetSerialNumber()"));
    driver_->VIRK_GetSerialNumber(cameraId, buffer, &size, &status);
    if (status != 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(buffer);
    return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, 16)));
}

// After a departure: every VIRK camera still on the bus is found again by its serial number
// (and takes its new slot number as id); the others are closed.
void TVIRKMain::Rescan() {
    if (liveThread_ != nullptr) {
        liveThread_->Suspend();
        liveThread_->SetCamera(nullptr);
    }
    if (Hooks.Stop)
        Hooks.Stop();
    TBaseCamera* previous = current_;
    SetCurrent(nullptr);

    const int count = CountVirkCameras();
    std::vector<OpenItem*> virkItems;
    for (OpenItem& open : items_) {
        if (ItemKindOf(*open.item) != TItemKind::VirkCamera)
            continue;
        open.missing = true;
        virkItems.push_back(&open);
    }
    for (int slot = 0; slot < count; ++slot) {
        const QString serial = ReadSerialNumber(slot);
        for (OpenItem* open : virkItems) {
            if (!open->missing || !SameSerialNumber(serial, StoredSerialNumber(*open->item)))
                continue;
            open->missing = false;
            open->item->Identity.CameraId = slot;
            SetCell(*open->item, colId, QString::number(slot));
            break;
        }
    }
    // The driver keeps the slots of the cameras that stay (their handles remain open), so a
    // camera not found by slot number above still answers at its own id.
    for (OpenItem* open : virkItems) {
        if (!open->missing)
            continue;
        if (SameSerialNumber(ReadSerialNumber(open->item->Identity.CameraId),
                             StoredSerialNumber(*open->item)))
            open->missing = false;
    }

    std::vector<TBaseCamera*> departed;
    for (OpenItem* open : virkItems)
        if (open->missing)
            departed.push_back(open->item.get());
    bool previousClosed = false;
    for (TBaseCamera* camera : departed) {
        // Closing one lets the event loop turn (live video lets go); the next may be gone by then.
        if (RowOf(camera) < 0)
            continue;
        TellOperator(TMessageKind::Error, QStringLiteral("Camera '") + camera->Identity.Nickname +
                                              QStringLiteral("' has been disconnected and will be closed"));
        if (camera == previous)
            previousClosed = true;
        RemoveItem(camera);
    }

    if (previousClosed) {
        if (!items_.empty()) {
            SetCurrent(items_.front().item.get());
            SelectRow(0);
        } else {
            ShowIdlePicture();
            if (Hooks.EnablePlayback)
                Hooks.EnablePlayback(false);
        }
    } else if (previous != nullptr) {
        SetCurrent(previous);
        SelectRow(RowOf(previous));
    }
    UpdateAutoRunAvailability();
    UpdateControlState();
}

bool TVIRKMain::HandleHotKey(QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int code = key->key();
    if (modifiers == Qt::NoModifier && code >= Qt::Key_F1 && code <= Qt::Key_F4) {
        SelectRow(code - Qt::Key_F1);
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier) && code == Qt::Key_U) {
        SwitchEngineeringModeOn();
        return true;
    }
    if (Hooks.HotKey && Hooks.HotKey(code, modifiers))
        return true;
    if (modifiers != Qt::AltModifier)
        return false;
    switch (code) {
    case Qt::Key_V:
        AllCamerasToView();
        return true;
    case Qt::Key_A:
        if (Hooks.AllCamerasToArm)
            Hooks.AllCamerasToArm();
        return true;
    case Qt::Key_T:
        PressButton("TriggerBut");
        return true;
    case Qt::Key_H:
        // Stop without the record controls: every camera back to READY.
        if (!PressButton("StopBut"))
            ReturnAllCamerasToReady();
        return true;
    default:
        return false;
    }
}

// A hot key that stands for a button does what a click does, and nothing while the button is
// disabled. False when the window has no such button.
bool TVIRKMain::PressButton(const char* objectName) {
    auto* button = findChild<QAbstractButton*>(QLatin1String(objectName));
    if (button == nullptr)
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}
