/*
 * Implements the posted camera event, the packing and unpacking of a camera message's first
 * parameter, the firmware-progress log text, and the sink that turns driver posts into events on a
 * target object. The sink's post and Detach lock the same mutex, so once Detach has returned no
 * later post can reach the target.
 */
#include "virklink/mainwindow/CameraEvent.h"

#include <QCoreApplication>
#include <QMutexLocker>

TCameraEvent::TCameraEvent(uint32_t messageId, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), messageId_(messageId), wParam_(wParam), lParam_(lParam) {}

QEvent::Type TCameraEvent::EventType() {
    // The function-local static registers the type on the first call only, so every TCameraEvent
    // carries the same type value.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

int32_t CameraEventCameraId(uintptr_t wParam) {
    return static_cast<int32_t>((wParam >> 16) & 0xFFFFu);
}

int32_t CameraEventValue(uintptr_t wParam) {
    // Casting through int16_t sign-extends the low half: a wParam of 0x0003FFFF gives camera id 3
    // and value -1.
    return static_cast<int16_t>(static_cast<uint16_t>(wParam & 0xFFFFu));
}

uintptr_t MakeCameraEventParam(int32_t cameraId, int32_t value) {
    // Each part keeps only its low 16 bits, so MakeCameraEventParam(3, -1) gives 0x0003FFFF, which
    // the two readers above turn back into 3 and -1.
    return (static_cast<uintptr_t>(static_cast<uint16_t>(cameraId)) << 16) |
           static_cast<uintptr_t>(static_cast<uint16_t>(value));
}

QString FirmwareProgressText(int32_t value) {
    switch (value) {
    case 17:
        return QStringLiteral("CPU Upgrade Busy");
    case 18:
        return QStringLiteral("MEM Upgrade Busy");
    case 19:
        return QStringLiteral("IMG Upgrade Busy");
    case 33:
        return QStringLiteral("CPU Upgrade Done");
    case 34:
        return QStringLiteral("MEM Upgrade Done");
    case 35:
        return QStringLiteral("IMG Upgrade Done");
    case 65:
        return QStringLiteral("CPU Upgrade Fail");
    case 66:
        return QStringLiteral("MEM Upgrade Fail");
    case 67:
        return QStringLiteral("IMG Upgrade Fail");
    case 99:
        return QStringLiteral("INIT FW Upgrade");
    default:
        // Any other value, negative ones included, is appended as a decimal number.
        return QStringLiteral("Unkown FUP Status : ") + QString::number(value);
    }
}

TCameraEventSink::TCameraEventSink(QObject* target) : target_(target) {}

void TCameraEventSink::post(std::uint32_t messageId, std::uintptr_t wParam, std::intptr_t lParam) {
    // postEvent is thread-safe and takes ownership; the lock keeps Detach() from racing a post.
    QMutexLocker lock(&mutex_);
    // A null target, whether detached or given at construction, drops the message without creating
    // an event.
    if (target_ != nullptr)
        QCoreApplication::postEvent(target_, new TCameraEvent(messageId, wParam, lParam));
}

void TCameraEventSink::Detach() {
    QMutexLocker lock(&mutex_);
    target_ = nullptr;
}
