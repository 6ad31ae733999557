// Simulated cameras: one brisa process per socket in the simulated-camera folder.
#pragma once

#include "vidhost/Transport.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace vidhost {

// Cameras are the live sockets of the folder in name order. Arrivals and removals are found by
// watching the folder with inotify and re-listing it; a camera whose process ended keeps its
// socket file but is no longer listed, so a rescan every second catches that too.
//
// Threading: countDevices/openCamera run under the driver's transport lock; the monitor runs on
// a thread of its own and calls the listener from there.
class SimTransport final : public ITransport {
public:
    static constexpr int kRescanIntervalMs = 1000;
    static constexpr int kOpenTimeoutMs = 5000;
    static constexpr int kBusyWaitMs = 2000;
    static constexpr int kControlTimeoutMs = 10'000;
    // A read fails once the camera has sent nothing for this long (no bus latency to wait for).
    static constexpr int kSilenceLimitMs = 5'000;

    explicit SimTransport(std::filesystem::path simDir);
    ~SimTransport() override;
    SimTransport(const SimTransport&) = delete;
    SimTransport& operator=(const SimTransport&) = delete;

    int countDevices() override;
    std::unique_ptr<ICameraDevice> openCamera(int index) override;
    void startMonitoring(DeviceEventListener listener) override;
    void stopMonitoring() override;

private:
    void monitorLoop(DeviceEventListener listener);
    std::set<std::string> liveSockets() const;

    std::filesystem::path dir_;
    std::atomic<bool> monitoring_{false};
    int wakePipe_[2] = {-1, -1};
    std::thread monitorThread_;
};

} // namespace vidhost
