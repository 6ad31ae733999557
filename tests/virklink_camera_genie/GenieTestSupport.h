#pragma once
// What the Genie camera tests, the stream-writer helper and the benchmark share: the fake
// camera process, the settings of a small test camera and a wait that keeps Qt's events going.
#include "tests/virklink_camera_genie/GenieFakeProcess.h"
#include "virklink/camera/genie/TKYGenieCamera.h"

#include <QCoreApplication>
#include <QString>

#include <sys/file.h>

#include <sys/file.h>

#include <chrono>
#include <functional>
#include <thread>

namespace kestryl::test {

// The fake camera on the loopback interface. Only one camera can answer on 127.0.0.1, so test
// programs running side by side take turns: the camera holds a lock file while it runs.
class FakeCamera : public ChildProcess {
public:
    FakeCamera() : ChildProcess(GENIE_FAKE_CAMERA, {"127.0.0.1", "GV01"}) {}
    ~FakeCamera() {
        stop();
        if (lock_ >= 0)
            ::close(lock_);
    }
    bool Start() {
        lock_ = ::open("/tmp/kestryl-genie-fake-camera.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0)
            return false;
        return start("ready");
    }

private:
    int lock_ = -1;
};

inline std::unique_ptr<FakeCamera> StartFakeCamera() {
    auto camera = std::make_unique<FakeCamera>();
    if (!camera->Start())
        return nullptr;
    return camera;
}

// An E1024 fake run as a 640 x 480 E64, small rings, files under `folder`.
inline GenieSettings TestGenieSettings(const QString& folder, int mode, bool kyfStream) {
    GenieSettings s;
    s.GbufferCount = 40;
    s.GMaxBuffers = 9999;
    s.E64Mode = mode;
    s.E64XRT = 1;
    s.E64SUI = 15;
    s.EScratchFile = folder + QStringLiteral("/KYScratch.kye");
    s.KYFStream = kyfStream;
    s.KYFStreamFile = folder + QStringLiteral("/KY_E_STREAM.KYF");
    s.E10264 = true;
    s.Address = QStringLiteral("127.0.0.1");
    return s;
}

// Polls `condition` every 10 ms, letting queued events run, until it holds or the time passes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kestryl::test
