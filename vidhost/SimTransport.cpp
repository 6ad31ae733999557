#include "vidhost/SimTransport.h"

#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkClient.h"
#include "vidhost/UsbTransport.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vidhost {
namespace {

using kestryl::simlink::SimLinkClient;
using kestryl::simlink::SimStatus;

// Threading: called only under the driver's transport lock.
class SimCameraDevice final : public ICameraDevice {
public:
    SimCameraDevice(std::unique_ptr<SimLinkClient> client, std::string identification, std::string key)
        : client_(std::move(client)), identification_(std::move(identification)), key_(std::move(key)) {}

    bool write(LinkPipe pipe, const std::uint8_t* data, std::size_t length) override {
        if (pipe != LinkPipe::Command) {
            return false;
        }
        return note(client_->writeCommandPackets({data, length}, static_cast<int>(pipeTimeoutMs(pipe))));
    }

    bool read(LinkPipe pipe, std::uint8_t* data, std::size_t length, std::size_t& transferred) override {
        transferred = 0;
        const int timeout = static_cast<int>(pipeTimeoutMs(pipe));
        if (pipe == LinkPipe::Reply) {
            if (length < kestryl::link::kPacketSize) {
                return false;
            }
            kestryl::link::PacketBytes packet{};
            if (!note(client_->readReplyPacket(packet, timeout))) {
                return false;
            }
            std::copy(packet.begin(), packet.end(), data);
            transferred = packet.size();
            return true;
        }
        if (pipe == LinkPipe::Data) {
            return note(client_->readData({data, length}, transferred, timeout));
        }
        return false;
    }

    bool abortPipe(LinkPipe pipe) override { return note(client_->abortPipe(pipe)); }
    bool resetPipe(LinkPipe pipe) override { return note(client_->resetPipe(pipe)); }
    const std::string& identificationText() const override { return identification_; }
    const std::string& deviceKey() const override { return key_; }
    bool isGone() const override { return gone_; }

private:
    bool note(SimStatus status) {
        if (status == SimStatus::DeviceGone || status == SimStatus::NotConnected) {
            gone_ = true;
        }
        return status == SimStatus::Ok;
    }

    std::unique_ptr<SimLinkClient> client_;
    std::string identification_;
    std::string key_;
    bool gone_ = false;
};

} // namespace

SimTransport::SimTransport(std::filesystem::path simDir) : dir_(std::move(simDir)) {}

SimTransport::~SimTransport() { stopMonitoring(); }

std::set<std::string> SimTransport::liveSockets() const {
    std::set<std::string> sockets;
    for (const auto& path : kestryl::simlink::listCameraSockets(dir_)) {
        sockets.insert(path.string());
    }
    return sockets;
}

int SimTransport::countDevices() {
    return static_cast<int>(kestryl::simlink::listCameraSockets(dir_).size());
}

std::unique_ptr<ICameraDevice> SimTransport::openCamera(int index) {
    const auto sockets = kestryl::simlink::listCameraSockets(dir_);
    if (index < 0 || static_cast<std::size_t>(index) >= sockets.size()) {
        return nullptr;
    }
    const auto& path = sockets[static_cast<std::size_t>(index)];
    auto client = std::make_unique<SimLinkClient>();
    // A camera still dropping its previous host refuses for a moment; one that serves another
    // host for longer than the busy wait is not ours to open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyWaitMs);
    SimStatus opened = client->open(path, kOpenTimeoutMs);
    while (opened == SimStatus::Busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        opened = client->open(path, kOpenTimeoutMs);
    }
    if (opened != SimStatus::Ok) {
        return nullptr;
    }
    std::string identification;
    if (client->readIdentification(identification, kControlTimeoutMs) != SimStatus::Ok) {
        return nullptr;
    }
    client->sendInterfaceReady(kControlTimeoutMs); // not checked, as on USB
    return std::make_unique<SimCameraDevice>(std::move(client), std::move(identification), path.string());
}

void SimTransport::startMonitoring(DeviceEventListener listener) {
    if (monitoring_) {
        return;
    }
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    monitoring_ = true;
    monitorThread_ = std::thread([this, listener = std::move(listener)] { monitorLoop(listener); });
}

void SimTransport::stopMonitoring() {
    if (!monitoring_) {
        return;
    }
    monitoring_ = false;
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &wake, 1);
    if (monitorThread_.joinable()) {
        monitorThread_.join();
    }
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
}

void SimTransport::monitorLoop(DeviceEventListener listener) {
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;
    std::set<std::string> known = liveSockets();
    while (monitoring_) {
        // The folder may be created after the driver starts; keep trying to watch it.
        if (inotifyFd >= 0 && watch < 0) {
            watch = ::inotify_add_watch(inotifyFd, dir_.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF);
        }
        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        const int ready = ::poll(fds, inotifyFd >= 0 ? 2 : 1, kRescanIntervalMs);
        if (!monitoring_) {
            break;
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            alignas(inotify_event) char buffer[4096];
            while (::read(inotifyFd, buffer, sizeof buffer) > 0) {
                // Draining is enough: the rescan below finds what changed.
            }
            // A new socket is bound before the camera listens on it; give it a moment.
            ::poll(nullptr, 0, 50);
            if (!std::filesystem::exists(dir_)) {
                if (watch >= 0) {
                    ::inotify_rm_watch(inotifyFd, watch);
                }
                watch = -1;
            }
        }
        const std::set<std::string> now = liveSockets();
        for (const auto& gone : known) {
            if (now.count(gone) == 0) {
                listener({DeviceEvent::Kind::Removal, gone});
            }
        }
        for (const auto& arrived : now) {
            if (known.count(arrived) == 0) {
                listener({DeviceEvent::Kind::Arrival, arrived});
            }
        }
        known = now;
    }
    if (inotifyFd >= 0) {
        ::close(inotifyFd);
    }
}

} // namespace vidhost
