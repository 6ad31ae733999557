/*
 * Serves the camera end of the link: it listens on a Unix socket, takes one host at a time, and
 * turns the host's frames into command packets for the camera loop while sending replies and data
 * back. The camera calls waitForCommandPacket, which polls the listening and host sockets, reads
 * ready host frames through serviceHost and handleFrame, and hands out queued packets one at a
 * time from pendingPackets. Write calls reach the current host through sendToHost, and a failed
 * send drops the host but keeps its queued packets. A second host is sent Refused. listen creates
 * the socket file, and the destructor removes it only if it is still the same file.
 */
#include "common/simlink/SimLinkServer.h"

#include "common/link/LinkConstants.h"
#include "common/simlink/FrameReceiver.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimFrame.h"
#include "common/simlink/SocketIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestryl::simlink {

namespace fs = std::filesystem;

namespace {

// Control and small frames must never block the camera for long.
constexpr int kSmallFrameSendTimeoutMs = 2'000;

// Uses the same length rule as the client: the path plus its terminating zero must fit in
// sun_path.
bool makeAddress(const fs::path& path, sockaddr_un& address) {
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Removes a socket file only when nothing listens on it any more.
SimStatus removeStaleSocket(const fs::path& path, const sockaddr_un& address) {
    // lstat is used so a link at the path is examined itself and not followed.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? SimStatus::Ok : statusFromErrno(errno);
    }
    // A file that is not a socket, or that belongs to another user, is never removed.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        return SimStatus::AccessDenied;
    }
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe.valid()) {
        return statusFromErrno(errno);
    }
    // A successful connect, or EAGAIN from a full listen queue, means a live listener. Only
    // ECONNREFUSED marks the file as stale and lets it be unlinked.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN) {
        return SimStatus::AddressInUse;
    }
    if (errno != ECONNREFUSED) {
        return statusFromErrno(errno);
    }
    // ENOENT is accepted here because the file may have been removed in the meantime.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return statusFromErrno(errno);
    }
    return SimStatus::Ok;
}

} // namespace

struct SimLinkServer::Impl {
    Options options;
    UniqueFd listenFd;
    UniqueFd hostFd;
    FrameReceiver receiver{FrameOrigin::Host};
    // Device and inode of the bound socket file, recorded in listen and compared by the
    // destructor.
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    // Command pipe packets received but not yet handed to the camera (a frame may carry several).
    std::vector<std::uint8_t> pendingPackets;
    // pendingOffset is where the next packet to hand out starts. The vector is emptied only in
    // handleFrame, once everything has been taken.
    std::size_t pendingOffset = 0;
    // One packet of zeros, which provides the padding bytes for writeProcessorStream.
    std::array<std::uint8_t, link::kPacketSize> zeroPadding{};
    // Fixed-length and zero-filled. The constructor copies at most size() - 1 bytes, so the last
    // byte always stays zero.
    std::array<std::uint8_t, link::kIdentificationLength> identification{};

    void diagnose(const std::string& text) const {
        if (options.diagnostics) {
            options.diagnostics(text);
        }
    }

    // Whole command packets the host sent before it left are still served (their replies go
    // nowhere), as a device acts on a bulk transfer that completed before its host was unplugged:
    // the unanswered Trigger is often the last thing a host sends. They are served before a new
    // host is accepted. A host that broke the protocol loses what it sent.
    enum class Received { Keep, Discard };

    // The diagnostic is emitted only if a host was actually connected. Callers pass Keep when the
    // host left and the default Discard when it broke the protocol.
    void dropHost(const std::string& reason, Received received = Received::Discard) {
        if (hostFd.valid()) {
            diagnose("simlink: host connection closed: " + reason);
        }
        hostFd.reset();
        receiver.attach(-1);
        if (received == Received::Discard) {
            pendingPackets.clear();
            pendingOffset = 0;
        }
    }

    // Header, payload and padding go out in one gather write. The caller's header length must
    // already include the padding.
    SimStatus sendFrame(int fd, const SimFrameHeader& header, std::span<const std::uint8_t> payload,
                        std::span<const std::uint8_t> padding, int timeoutMs) {
        auto headerBytes = encodeSimFrameHeader(header);
        std::array<iovec, 3> parts = {
            iovec{headerBytes.data(), headerBytes.size()},
            iovec{const_cast<std::uint8_t*>(payload.data()), payload.size()},
            iovec{const_cast<std::uint8_t*>(padding.data()), padding.size()},
        };
        return sendAll(fd, parts, Deadline::afterMs(timeoutMs));
    }

    // Sends to the current host; a failure drops the host (a partly sent frame cannot be resumed).
    SimStatus sendToHost(const SimFrameHeader& header, std::span<const std::uint8_t> payload,
                         std::span<const std::uint8_t> padding, int timeoutMs) {
        if (!hostFd.valid()) {
            return SimStatus::NotConnected;
        }
        const SimStatus status = sendFrame(hostFd.get(), header, payload, padding, timeoutMs);
        if (status != SimStatus::Ok) {
            dropHost(std::string(simStatusText(status)), Received::Keep);
            // Every failure other than Timeout is reported as DeviceGone.
            return status == SimStatus::Timeout ? SimStatus::Timeout : SimStatus::DeviceGone;
        }
        return SimStatus::Ok;
    }

    void acceptHost() {
        // An accept failure, including nothing pending on the non-blocking listener, is ignored,
        // and the next poll tries again.
        UniqueFd fd(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.valid()) {
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            // A foreign peer is closed when fd leaves scope.
            diagnose("simlink: refused a host of user " + std::to_string(peer.uid));
            return;
        }
        prepareStreamSocket(fd.get());
        // A second host is told the camera is in use and is then closed. The result of that send
        // is ignored.
        if (hostFd.valid()) {
            SimFrameHeader refused{FrameType::Refused, 0, 0,
                                   static_cast<std::uint32_t>(RefusalReason::CameraInUse)};
            sendFrame(fd.get(), refused, {}, {}, kSmallFrameSendTimeoutMs);
            return;
        }
        // Accepted carries kLinkVersion in its argument. The host is attached only after this
        // frame has gone out.
        SimFrameHeader accepted{FrameType::Accepted, 0, 0, kLinkVersion};
        if (sendFrame(fd.get(), accepted, {}, {}, kSmallFrameSendTimeoutMs) != SimStatus::Ok) {
            return;
        }
        hostFd = std::move(fd);
        receiver.attach(hostFd.get());
    }

    void answerControlRequest(const SimFrameHeader& header, std::span<const std::uint8_t> payload) {
        const ControlSetup setup = ControlSetup::decode(payload.first<kControlSetupSize>());
        // The 0x7F mask removes the direction bit before the type and recipient are compared.
        const bool vendorToDevice = (setup.requestType & 0x7F) == ControlSetup::kVendorToDevice;
        // Stalled by default. Only the identification read and the interface-ready write are
        // answered with kControlDone.
        SimFrameHeader reply{FrameType::ControlReply, header.tag, 0, kControlStalled};
        std::span<const std::uint8_t> data;
        if (vendorToDevice && setup.isDeviceToHost() && setup.request == link::kVendorRequestIdentification) {
            reply.argument = kControlDone;
            // The answer is cut to the requested length; for example, setup.length 8 returns the
            // first 8 of the 22 bytes.
            data = std::span<const std::uint8_t>(identification)
                       .first(std::min<std::size_t>(setup.length, identification.size()));
        } else if (vendorToDevice && !setup.isDeviceToHost() &&
                   setup.request == link::kVendorRequestInterfaceReady) {
            reply.argument = kControlDone; // the controller's internal step; nothing to do here
        }
        reply.payloadLength = static_cast<std::uint32_t>(data.size());
        // The result is ignored here, because a failed send already drops the host inside
        // sendToHost.
        sendToHost(reply, data, {}, kSmallFrameSendTimeoutMs);
    }

    // Handles one complete frame already received from the host.
    void handleFrame(const SimFrameHeader& header) {
        const std::span<const std::uint8_t> payload = receiver.payload();
        switch (header.type) {
        case FrameType::CommandPackets:
            // If every earlier packet has been taken, the buffer restarts empty before the new
            // payload is appended.
            if (pendingOffset == pendingPackets.size()) {
                pendingPackets.clear();
                pendingOffset = 0;
            }
            pendingPackets.insert(pendingPackets.end(), payload.begin(), payload.end());
            break;
        case FrameType::ControlRequest:
            answerControlRequest(header, payload);
            break;
        case FrameType::PipeReset:
            // Only a reset of the command pipe clears queued packets. Resets of other pipes need
            // nothing on this side.
            if (header.argument == static_cast<std::uint32_t>(link::LinkPipe::Command)) {
                pendingPackets.clear();
                pendingOffset = 0;
            }
            break;
        default:
            break; // decodeSimFrameHeader admits only host frames
        }
    }

    // Reads every complete frame that is available without waiting.
    void serviceHost() {
        while (hostFd.valid()) {
            SimFrameHeader header;
            // Deadline::now() means no waiting, so Timeout simply says no complete frame is
            // available yet.
            const SimStatus status = receiver.nextFrame(header, Deadline::now());
            if (status == SimStatus::Timeout) {
                return;
            }
            if (status == SimStatus::ProtocolError) {
                dropHost("malformed frame from host (" + receiver.lastError() + ")");
                return;
            }
            if (status != SimStatus::Ok) {
                // End of file or any other error is treated as a departure, and the packets the
                // host sent are kept.
                dropHost("host gone", Received::Keep);
                return;
            }
            handleFrame(header);
        }
    }

    bool takePending(link::PacketBytes& packet) {
        // With less than one full packet left, nothing is taken.
        if (pendingPackets.size() - pendingOffset < link::kPacketSize) {
            return false;
        }
        std::copy_n(pendingPackets.begin() + static_cast<std::ptrdiff_t>(pendingOffset), link::kPacketSize,
                    packet.begin());
        pendingOffset += link::kPacketSize;
        return true;
    }
};

SimLinkServer::SimLinkServer(fs::path socketPath, Options options)
    : socketPath_(std::move(socketPath)), impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    const std::string& text = impl_->options.identification;
    // Text longer than the field is truncated, and shorter text stays zero-padded.
    std::copy_n(text.begin(), std::min(text.size(), impl_->identification.size() - 1),
                impl_->identification.begin());
}

std::unique_ptr<SimLinkServer> SimLinkServer::listen(const fs::path& socketPath, Options options,
                                                     SimStatus& status) {
    sockaddr_un address{};
    if (!makeAddress(socketPath, address)) {
        status = SimStatus::InvalidArgument;
        return nullptr;
    }
    // A bare file name has an empty parent, so the current directory is prepared instead.
    status = ensureSimDir(socketPath.parent_path().empty() ? fs::path(".") : socketPath.parent_path());
    if (status != SimStatus::Ok) {
        return nullptr;
    }
    status = removeStaleSocket(socketPath, address);
    if (status != SimStatus::Ok) {
        return nullptr;
    }
    std::unique_ptr<SimLinkServer> server(new SimLinkServer(socketPath, std::move(options)));
    Impl& impl = *server->impl_;
    impl.listenFd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!impl.listenFd.valid()) {
        status = statusFromErrno(errno);
        return nullptr;
    }
    if (::bind(impl.listenFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        status = statusFromErrno(errno);
        return nullptr;
    }
    struct stat info {};
    // The folder is private already; the socket mode is narrowed as well in case it is shared.
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::lstat(socketPath.c_str(), &info) != 0 ||
        ::listen(impl.listenFd.get(), 8) != 0) {
        status = statusFromErrno(errno);
        ::unlink(socketPath.c_str());
        return nullptr;
    }
    impl.socketDevice = info.st_dev;
    impl.socketInode = info.st_ino;
    status = SimStatus::Ok;
    return server;
}

SimLinkServer::~SimLinkServer() {
    // Both sockets are closed before the file is checked.
    impl_->hostFd.reset();
    impl_->listenFd.reset();
    // Remove the socket file only if it is still the one this server created.
    struct stat info {};
    // A socket file that another server has since created at this path has a different device or
    // inode and is left in place.
    if (::lstat(socketPath_.c_str(), &info) == 0 && info.st_dev == impl_->socketDevice &&
        info.st_ino == impl_->socketInode) {
        ::unlink(socketPath_.c_str());
    }
}

SimStatus SimLinkServer::waitForCommandPacket(link::PacketBytes& packet, int timeoutMs) {
    Impl& impl = *impl_;
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        // Packets already queued are served before any polling.
        if (impl.takePending(packet)) {
            return SimStatus::Ok;
        }
        std::array<pollfd, 2> fds = {pollfd{impl.listenFd.get(), POLLIN, 0},
                                     pollfd{impl.hostFd.get(), POLLIN, 0}};
        // With no host connected, only the listener is polled.
        const nfds_t count = impl.hostFd.valid() ? 2 : 1;
        const int ready = ::poll(fds.data(), count, deadline.pollTimeoutMs());
        // An interrupted poll falls through to the deadline check and loops.
        if (ready < 0 && errno != EINTR) {
            return statusFromErrno(errno);
        }
        if (ready > 0) {
            // The host first: a departed host must be noticed before a new one is judged.
            if (count == 2 && fds[1].revents != 0) {
                impl.serviceHost();
            }
            // Packets a departed host left are served (their replies go nowhere) before a new
            // host is accepted, so no reply of the old host can reach the new one.
            if (!impl.hostFd.valid() && impl.takePending(packet)) {
                return SimStatus::Ok;
            }
            if (fds[0].revents != 0) {
                impl.acceptHost();
            }
        }
        // At expiry, a packet that arrived during the last poll is still returned rather than
        // Timeout.
        if (deadline.expired()) {
            return impl.takePending(packet) ? SimStatus::Ok : SimStatus::Timeout;
        }
    }
}

SimStatus SimLinkServer::writeReplyPacket(link::PacketView packet) {
    // The frame length is taken from the size of the packet view.
    const SimFrameHeader header{FrameType::ReplyPacket, 0, static_cast<std::uint32_t>(packet.size()), 0};
    return impl_->sendToHost(header, packet, {}, impl_->options.writeTimeoutMs);
}

SimStatus SimLinkServer::writeDataPackets(std::span<const std::uint8_t> wire) {
    // Only whole packets are accepted. They are sent in frames of at most kMaxDataFramePayload,
    // and a failure part way through leaves the earlier frames already sent.
    if (wire.empty() || wire.size() % link::kPacketSize != 0) {
        return SimStatus::InvalidArgument;
    }
    while (!wire.empty()) {
        const std::size_t chunk = std::min(wire.size(), kMaxDataFramePayload);
        const SimFrameHeader header{FrameType::DataPackets, 0, static_cast<std::uint32_t>(chunk), 0};
        const SimStatus status =
            impl_->sendToHost(header, wire.first(chunk), {}, impl_->options.writeTimeoutMs);
        if (status != SimStatus::Ok) {
            return status;
        }
        wire = wire.subspan(chunk);
    }
    return SimStatus::Ok;
}

SimStatus SimLinkServer::writeProcessorStream(std::span<const std::uint8_t> data) {
    // Frames of at most kMaxDataFramePayload (a multiple of 512), so only the last one can need
    // padding; the padding goes out in the same gather write as the data.
    std::size_t offset = 0;
    while (offset < data.size()) {
        const std::size_t part = std::min(data.size() - offset, kMaxDataFramePayload);
        // For example, part 1000 gives 1000 % 512 = 488, so the padding is 24 and the frame
        // carries 1024 bytes. A part of 1024 needs no padding.
        const std::size_t padding = (link::kPacketSize - part % link::kPacketSize) % link::kPacketSize;
        const SimFrameHeader header{FrameType::DataPackets, 0, static_cast<std::uint32_t>(part + padding), 0};
        const SimStatus status =
            impl_->sendToHost(header, data.subspan(offset, part),
                              std::span(impl_->zeroPadding).first(padding), impl_->options.writeTimeoutMs);
        if (status != SimStatus::Ok) {
            return status;
        }
        offset += part;
    }
    return SimStatus::Ok;
}

// True from an accepted host until dropHost runs, whether after a failed send or an end of stream
// seen by serviceHost.
bool SimLinkServer::hostConnected() const {
    return impl_->hostFd.valid();
}

} // namespace kestryl::simlink
