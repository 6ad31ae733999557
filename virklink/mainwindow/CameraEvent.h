#pragma once
// Camera events as the main window receives them: a posted Qt event carrying the message id and
// the two message parameters, exactly as the camera driver (and the other camera families)
// report them. For the camera messages 1125, 1325 and 1425 the first parameter holds the camera
// id in its upper 16 bits and a signed 16-bit value in its lower 16 bits; the second parameter
// names the event kind.
//
// Threading: TCameraEventSink::post may be called from any thread (the driver's watcher and
// hot-plug threads, or the thread of a driver call); it only posts, never blocks for long and
// never touches the target object. Detach() is called on the target's thread before the target
// goes away; posts after it are dropped. TCameraEvent is delivered on the target's thread.

#include "vidhost/IKyDrv.h"

#include <QEvent>
#include <QMutex>
#include <QString>

#include <cstdint>

class QObject;

// Message ids of the camera events.
namespace CameraMessage {
constexpr uint32_t kFirstHandled = 1024; // the window handles ids in 1024..2000
constexpr uint32_t kLastHandled = 2000;
constexpr uint32_t kVirk = 1125;       // the VIRK driver
constexpr uint32_t kCommandEnd = 1225; // command-end notice of another camera family's control
constexpr uint32_t kGenie = 1325;
constexpr uint32_t kOptronis = 1425;
constexpr uint32_t kDummy = 1525;
} // namespace CameraMessage

// Event kinds (second parameter) of the camera messages.
namespace CameraEventKind {
constexpr intptr_t kDevice = 0; // first parameter 1 arrival, 0 departure
constexpr intptr_t kStatus = 1;
constexpr intptr_t kTemperature = 2;
constexpr intptr_t kFirmwareProgress = 3;
constexpr intptr_t kGenieStatus = 31;
constexpr intptr_t kDroppedFrame = 32;
constexpr intptr_t kOptronisStatus = 41;
} // namespace CameraEventKind

class TCameraEvent : public QEvent {
public:
    TCameraEvent(uint32_t messageId, uintptr_t wParam, intptr_t lParam);

    // The event type, registered once.
    static QEvent::Type EventType();

    uint32_t MessageId() const { return messageId_; }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }

private:
    uint32_t messageId_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

// The camera id of a camera message's first parameter (upper 16 bits).
int32_t CameraEventCameraId(uintptr_t wParam);
// The event value of a camera message's first parameter (lower 16 bits, signed).
int32_t CameraEventValue(uintptr_t wParam);
// The first parameter for a camera id and a value.
uintptr_t MakeCameraEventParam(int32_t cameraId, int32_t value);

// The log text of a firmware-update progress value ("CPU Upgrade Busy" ...; any other value
// "Unkown FUP Status : " and the value).
QString FirmwareProgressText(int32_t value);

// Posts every camera message it receives to its target as a TCameraEvent.
class TCameraEventSink final : public vidhost::INotifySink {
public:
    explicit TCameraEventSink(QObject* target);

    void post(std::uint32_t messageId, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Drops every later post. Call on the target's thread before the target is destroyed.
    void Detach();

private:
    QMutex mutex_;
    QObject* target_;
};
