// TVIRKCamera: sending a firmware image to the camera and waiting for the camera to write it.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "common/link/ByteOrder.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/settings/LogHelpers.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

namespace {

QString Num(int64_t n) {
    return QString::number(n);
}

constexpr std::size_t kRecProgramVersion = 128;
// From this camera program version on the camera reports the progress of an FPGA update.
constexpr int32_t kProgressVersion = 8056;
// The progress value while the driver sends the image, before the camera reports anything.
constexpr int32_t kProgressSending = 98;
// The camera writes an FPGA image in a few minutes; silence for this long is a lost camera.
constexpr qint64 kSilenceLimitMs = 10 * 60 * 1000;
constexpr int kPollMs = 100;

bool Busy(int32_t progress) {
    return progress == 17 || progress == 18 || progress == 19 || progress == 99;
}
bool Failed(int32_t progress) {
    return progress == 65 || progress == 66 || progress == 67;
}

// Shows the hourglass while the camera writes; nothing without a GUI application.
class BusyCursor {
public:
    BusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

} // namespace

bool TVIRKCamera::WaitProcessingEvents(int ms) {
    const std::weak_ptr<bool> alive = alive_;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The window may have closed this camera while the events ran.
    return !alive.expired();
}

bool TVIRKCamera::UpdateFirmware(int32_t target, const QString& path, bool quiet) {
    if (Driver == nullptr)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TellOperator(TMessageKind::Error, QStringLiteral("Cannot read the firmware file ") + path);
        return false;
    }
    const QByteArray image = file.readAll();
    if (image.isEmpty()) {
        TellOperator(TMessageKind::Error, QStringLiteral("The firmware file is empty: ") + path);
        return false;
    }

    if (FirmwareProgress != nullptr)
        *FirmwareProgress = kProgressSending;
    int32_t status = 0;
    Calls("VIRK_UpdateFirmware");
    Driver->VIRK_UpdateFirmware(cam(), target, static_cast<int32_t>(image.size()),
                                reinterpret_cast<const uint8_t*>(image.constData()), &status);
    Log(QStringLiteral("Firmware Update Status : ") + Num(status));
    // The camera accepts an image with 1002 to 1005; anything else is a refusal, not a success.
    if (status < 1002 || status > 1005) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Firmware Update FAILED!\r\nContact your Supplier Immediatly"));
        return false;
    }

    const int32_t program =
        kestryl::link::readLeI32(std::span<const uint8_t>(Identity.SettingsRecord), kRecProgramVersion);
    if (program < kProgressVersion) {
        if (!quiet)
            TellOperator(
                TMessageKind::Warning,
                QStringLiteral("WAIT FOR FW Update Indicator on Camera to complete\r\nTHEN PUSH OK"));
        return true;
    }
    if (target == 0 || FirmwareProgress == nullptr)
        return true;

    // The main window's event handler moves the progress value on; wait for the camera to
    // start, then for it to finish.
    int32_t* progress = FirmwareProgress;
    BusyCursor busy;
    QElapsedTimer silence;
    silence.start();
    int32_t last = *progress;
    while (*progress == kProgressSending || Busy(*progress)) {
        if (!WaitProcessingEvents(kPollMs))
            return false;
        if (*progress != last) {
            last = *progress;
            silence.restart();
        }
        if (silence.elapsed() > kSilenceLimitMs) {
            TellOperator(TMessageKind::Error,
                         QStringLiteral("Firmware Update FAILED!\r\nContact your Supplier Immediatly"));
            return false;
        }
    }
    if (Failed(*progress)) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Firmware Update FAILED!\r\nContact your Supplier Immediatly"));
        return false;
    }
    return true;
}
