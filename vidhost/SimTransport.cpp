#include "vidhost/SimTransport.h"

#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkClient.h"
#include "vidhost/UsbTransport.h"

#include <algorithm>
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

// A multiple of 512 bytes, as the data pipe requires; small enough that a slow but live stream
// is never taken for a silent one.
constexpr std::size_t kDataPieceSize = 256 * 1024;

// A simulated camera has no bus latency: a camera that sends nothing for a few seconds is
// frozen or hung, and waiting the 90 s / 100 s of the USB pipes for it helps nobody. The silence
// is counted from the last thing heard from the camera, or from the command that asked it to
// speak, so the retry of a failed reply read does not start the wait again.
//
// Threading: called only under the driver's transport lock.
class SimCameraDevice final : public ICameraDevice {
public:
    SimCameraDevice(std::unique_ptr<SimLinkClient> client, std::string identification, std::string key)
        : client_(std::move(client)), identification_(std::move(identification)), key_(std::move(key)) {}

    bool write(LinkPipe pipe, const std::uint8_t* data, std::size_t length) override {
        if (pipe != LinkPipe::Command) {
            return false;
        }
        const bool written =
            note(client_->writeCommandPackets({data, length}, static_cast<int>(pipeTimeoutMs(pipe))));
        if (written) {
            heard();
        }
        return written;
    }

    bool read(LinkPipe pipe, std::uint8_t* data, std::size_t length, std::size_t& transferred) override {
        transferred = 0;
        if (pipe == LinkPipe::Reply) {
            if (length < kestryl::link::kPacketSize) {
                return false;
            }
            kestryl::link::PacketBytes packet{};
            if (!noteRead(client_->readReplyPacket(packet, silenceLeftMs()))) {
                return false;
            }
            heard();
            std::copy(packet.begin(), packet.end(), data);
            transferred = packet.size();
            return true;
        }
        if (pipe == LinkPipe::Data) {
            return readData(data, length, transferred);
        }
        return false;
    }

    std::chrono::milliseconds silenceLimit() const override {
        return std::chrono::milliseconds(SimTransport::kSilenceLimitMs);
    }

    bool abortPipe(LinkPipe pipe) override { return note(client_->abortPipe(pipe)); }
    bool resetPipe(LinkPipe pipe) override { return note(client_->resetPipe(pipe)); }
    const std::string& identificationText() const override { return identification_; }
    const std::string& deviceKey() const override { return key_; }
    bool isGone() const override { return gone_; }

private:
    // Reads the stream in pieces so that every piece that arrives renews the allowed silence,
    // and the whole read never takes longer than the data pipe's time-out.
    bool readData(std::uint8_t* data, std::size_t length, std::size_t& transferred) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(pipeTimeoutMs(LinkPipe::Data));
        while (transferred < length) {
            const std::size_t piece = std::min(length - transferred, kDataPieceSize);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, silenceLeftMs()));
            std::size_t got = 0;
            const bool ok = noteRead(client_->readData({data + transferred, piece}, got, timeout));
            transferred += got;
            if (!ok) {
                return false;
            }
            heard();
        }
        return true;
    }

    void heard() { lastHeard_ = std::chrono::steady_clock::now(); }

    // Milliseconds the camera may still stay silent; 0 once the limit has passed (a read then
    // takes only what has already arrived).
    int silenceLeftMs() const {
        const auto silent = std::chrono::steady_clock::now() - lastHeard_;
        const auto left = std::chrono::milliseconds(SimTransport::kSilenceLimitMs) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(silent);
        return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }

    bool note(SimStatus status) {
        if (status == SimStatus::DeviceGone || status == SimStatus::NotConnected) {
            gone_ = true;
        }
        return status == SimStatus::Ok;
    }

    // A camera that stays silent past the limit may still answer later, and its late reply and
    // frames would then be taken for those of the next command. So it is dropped as if it had
    // left: the connection is closed and the next call opens the camera afresh.
    bool noteRead(SimStatus status) {
        if (status == SimStatus::Timeout) {
            client_->close();
            gone_ = true;
        }
        return note(status);
    }

    std::unique_ptr<SimLinkClient> client_;
    std::string identification_;
    std::string key_;
    bool gone_ = false;
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
};

} // namespace

SimTransport::SimTransport(std::filesystem::path simDir) : dir_(std::move(simDir)) {}

SimTransport::~SimTransport() {
    stopMonitoring();
}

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
