/*
 * Connects a host to one simulated camera over a Unix stream socket and carries every pipe of the
 * link as framed messages on that one stream. Impl holds the socket, a FrameReceiver and a buffer
 * for each pipe: queued reply packets, data set aside while another pipe was read, and the latest
 * control reply. Every read pulls frames through receiveOne, which files replies and control
 * answers and leaves a data frame's payload on the stream. readData consumes that payload
 * directly, while other readers move it into strayData. Errors pass through fail, which closes the
 * connection on protocol or I/O errors and marks it gone on DeviceGone until close(); before a
 * successful open every operation returns NotConnected.
 */
#include "common/simlink/SimLinkClient.h"

#include "common/simlink/FrameReceiver.h"
#include "common/simlink/SimFrame.h"
#include "common/simlink/SocketIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestryl::simlink {

namespace {

// Replies that arrive while the host reads another pipe are kept; a well-behaved host has at
// most one outstanding, so a few are plenty.
constexpr std::size_t kMaxQueuedReplies = 16;
// Data that arrives while the host reads another pipe (one ReadFrames batch fits).
constexpr std::size_t kMaxStrayData = 128u << 20;

} // namespace

struct SimLinkClient::Impl {
    UniqueFd fd;
    FrameReceiver receiver{FrameOrigin::Camera};
    // Set only by fail(DeviceGone), which also resets fd, so usable() can report DeviceGone rather
    // than NotConnected. Only closeConnection clears it.
    bool gone = false;
    // Reply packets received while the client waited for something else, oldest first. There are
    // never more than kMaxQueuedReplies: receiveOne drops the oldest to make room.
    std::deque<link::PacketBytes> replies;
    // Unread part is strayData[strayOffset..end). readData advances strayOffset and clears the
    // vector only once it is fully consumed, so it never erases from the front.
    std::vector<std::uint8_t> strayData;
    std::size_t strayOffset = 0;
    // Set by an abort of the data pipe: the rest of the data frame in progress is dropped.
    bool discardingData = false;
    // Tags run 1..65535 and wrap to 1, so a request never carries tag 0.
    std::uint16_t nextTag = 1;
    // Only the most recent ControlReply is kept. controlTransfer accepts it only when controlTag
    // equals the tag of its own request.
    bool controlReplyReady = false;
    std::uint16_t controlTag = 0;
    std::uint32_t controlStatus = 0;
    std::vector<std::uint8_t> controlData;

    // Leaves the client fully closed, including clearing gone, so a later open starts from an
    // empty state.
    void closeConnection() {
        fd.reset();
        receiver.attach(-1);
        replies.clear();
        strayData.clear();
        strayOffset = 0;
        discardingData = false;
        controlReplyReady = false;
        controlData.clear();
        gone = false;
    }

    // gone is tested first because fd is already invalid in that state and would otherwise read as
    // NotConnected.
    SimStatus usable() const {
        if (gone) {
            return SimStatus::DeviceGone;
        }
        return fd.valid() ? SimStatus::Ok : SimStatus::NotConnected;
    }

    // Failures that leave the stream unusable end the connection; a departed camera stays
    // "gone" until close() so that every later call says so at once.
    SimStatus fail(SimStatus status) {
        if (status == SimStatus::DeviceGone) {
            fd.reset();
            receiver.attach(-1);
            gone = true;
        } else if (status == SimStatus::ProtocolError || status == SimStatus::IoError) {
            closeConnection();
        }
        return status;
    }

    // Takes the rest of the current data frame off the stream: dropped after an abort, else kept
    // for the next data read.
    SimStatus setAsideData(const Deadline& deadline) {
        // After an abort, the remaining payload is drained and thrown away. discardingData stays
        // set until the drain completes, so a timed-out drain resumes on the next receive.
        if (discardingData) {
            const SimStatus status = receiver.discardPayload(deadline);
            if (status == SimStatus::Ok) {
                discardingData = false;
            }
            return status;
        }
        // Moves the payload in 64 KiB chunks until the current data frame has been fully read off
        // the stream.
        while (receiver.payloadRemaining() > 0) {
            std::array<std::uint8_t, 64 * 1024> chunk{};
            std::size_t got = 0;
            const SimStatus status = receiver.readPayload(chunk, got, deadline);
            // A chunk is kept only while the unread set-aside bytes stay within kMaxStrayData (128
            // MiB). Otherwise it is read and dropped, so the stream still advances.
            if (strayData.size() - strayOffset + got <= kMaxStrayData) {
                strayData.insert(strayData.end(), chunk.begin(),
                                 chunk.begin() + static_cast<std::ptrdiff_t>(got));
            }
            // Bytes received before a failure are kept before the status is returned.
            if (status != SimStatus::Ok) {
                return status;
            }
        }
        return SimStatus::Ok;
    }

    // Receives one frame and files it. A data frame leaves its payload on the stream
    // (receiver.payloadRemaining() > 0) for the caller.
    SimStatus receiveOne(const Deadline& deadline) {
        // The next header cannot be read while a data payload is still on the stream, so that
        // payload is set aside or discarded first.
        if (receiver.payloadRemaining() > 0) {
            return setAsideData(deadline);
        }
        SimFrameHeader header;
        const SimStatus status = receiver.nextFrame(header, deadline);
        if (status != SimStatus::Ok) {
            return status;
        }
        switch (header.type) {
        case FrameType::ReplyPacket: {
            // With 16 replies already queued, a 17th evicts the oldest.
            if (replies.size() == kMaxQueuedReplies) {
                replies.pop_front();
            }
            link::PacketBytes& packet = replies.emplace_back();
            // Exactly link::kPacketSize bytes are copied from the frame's payload.
            std::copy_n(receiver.payload().begin(), link::kPacketSize, packet.begin());
            break;
        }
        case FrameType::ControlReply:
            controlReplyReady = true;
            controlTag = header.tag;
            controlStatus = header.argument;
            controlData.assign(receiver.payload().begin(), receiver.payload().end());
            break;
        case FrameType::Refused:
            // A Refused frame after open is reported as Busy. fail leaves the connection open for
            // that status.
            return SimStatus::Busy;
        default:
            break; // data frames are left to the caller; Accepted only matters at open
        }
        return SimStatus::Ok;
    }

    SimStatus sendFrame(const SimFrameHeader& header, std::span<const std::uint8_t> payload,
                        const Deadline& deadline) {
        auto headerBytes = encodeSimFrameHeader(header);
        // Header and payload go out as one gather write, so the frame is sent as a unit.
        std::array<iovec, 2> parts = {
            iovec{headerBytes.data(), headerBytes.size()},
            iovec{const_cast<std::uint8_t*>(payload.data()), payload.size()},
        };
        const SimStatus status = sendAll(fd.get(), parts, deadline);
        if (status == SimStatus::Timeout) {
            // A partly written frame cannot be completed later: the connection is spent.
            closeConnection();
        }
        // On Timeout the connection is already closed, and fail then only returns the status.
        return status == SimStatus::Ok ? status : fail(status);
    }

    SimStatus controlTransfer(const ControlSetup& setup, std::span<const std::uint8_t> out,
                              std::span<std::uint8_t> in, std::size_t& transferred, int timeoutMs) {
        transferred = 0;
        if (const SimStatus status = usable(); status != SimStatus::Ok) {
            return status;
        }
        // One deadline covers both sending the request and waiting for its reply.
        const Deadline deadline = Deadline::afterMs(timeoutMs);
        // For example, with nextTag at 65535 this request gets tag 65535, nextTag wraps to 0 and
        // is moved on to 1.
        const std::uint16_t tag = nextTag++;
        if (nextTag == 0) {
            nextTag = 1;
        }
        std::vector<std::uint8_t> payload;
        // The payload is the encoded setup followed by the OUT bytes, and the frame length counts
        // both.
        payload.reserve(kControlSetupSize + out.size());
        const auto setupBytes = setup.encode();
        payload.insert(payload.end(), setupBytes.begin(), setupBytes.end());
        payload.insert(payload.end(), out.begin(), out.end());
        const SimFrameHeader header{FrameType::ControlRequest, tag,
                                    static_cast<std::uint32_t>(payload.size()), 0};
        if (const SimStatus status = sendFrame(header, payload, deadline); status != SimStatus::Ok) {
            return status;
        }
        for (;;) {
            // A reply that is already filed is checked before another frame is read. Each pass
            // through the loop receives at most one frame.
            if (controlReplyReady && controlTag == tag) {
                controlReplyReady = false;
                // Any answer other than kControlDone becomes IoError, which is returned without
                // going through fail.
                if (controlStatus != kControlDone) {
                    return SimStatus::IoError; // stalled: the controller does not know the request
                }
                // Copies no more than the caller's buffer holds. For example, a 22-byte buffer
                // with a 10-byte answer gives transferred = 10.
                transferred = std::min(in.size(), controlData.size());
                std::copy_n(controlData.begin(), transferred, in.begin());
                return SimStatus::Ok;
            }
            controlReplyReady = false; // a stale answer to an earlier, timed-out request
            // Reply packets and data arriving meanwhile are filed or set aside by receiveOne, so
            // they are not lost to the control wait.
            if (const SimStatus status = receiveOne(deadline); status != SimStatus::Ok) {
                return fail(status);
            }
        }
    }
};

// impl_ is created here and never reset, so the other members dereference it without a check.
SimLinkClient::SimLinkClient() : impl_(std::make_unique<Impl>()) {}

SimLinkClient::~SimLinkClient() = default;

SimStatus SimLinkClient::open(const std::filesystem::path& socketPath, int timeoutMs) {
    // Any earlier connection is closed first, so a failed open leaves the client closed.
    close();
    const std::string text = socketPath.string();
    sockaddr_un address{};
    // The path plus its terminating zero must fit in sun_path, which holds 108 bytes on Linux, so
    // at most 107 characters are accepted.
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return SimStatus::InvalidArgument;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    // The socket is non-blocking, so connect reports EAGAIN instead of waiting on a full listen
    // queue.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        return statusFromErrno(errno);
    }
    // A full listen queue (a camera busy for a while) says EAGAIN: try again until the deadline
    // rather than block without limit.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINTR) {
            return statusFromErrno(errno);
        }
        if (deadline.expired()) {
            return SimStatus::Timeout;
        }
        ::usleep(2'000);
    }
    // Only a camera of this user is trusted with our commands and firmware images.
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the credentials of the listening process. Its uid is compared with this
    // process's effective uid.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        return SimStatus::AccessDenied;
    }
    prepareStreamSocket(fd.get());
    Impl& impl = *impl_;
    impl.fd = std::move(fd);
    impl.receiver.attach(impl.fd.get());
    SimFrameHeader header;
    // The camera's first frame decides the outcome. Accepted opens the connection; Refused gives
    // Busy; any other frame type gives ProtocolError; a receive error is returned as it is. In
    // every case except Accepted the connection is closed first.
    const SimStatus status = impl.receiver.nextFrame(header, deadline);
    if (status == SimStatus::Ok && header.type == FrameType::Accepted) {
        return SimStatus::Ok;
    }
    impl.closeConnection();
    if (status == SimStatus::Ok) {
        return header.type == FrameType::Refused ? SimStatus::Busy : SimStatus::ProtocolError;
    }
    return status;
}

void SimLinkClient::close() {
    impl_->closeConnection();
}

// Returns false both when the client was never opened or was closed, and when the camera has gone.
bool SimLinkClient::isOpen() const {
    return impl_->usable() == SimStatus::Ok;
}

SimStatus SimLinkClient::vendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                    std::span<std::uint8_t> in, std::size_t& transferred, int timeoutMs) {
    transferred = 0;
    // The size is checked before it is narrowed into the 16-bit setup.length.
    if (in.size() > kMaxControlDataLength) {
        return SimStatus::InvalidArgument;
    }
    ControlSetup setup;
    setup.requestType = ControlSetup::kDeviceToHost | ControlSetup::kVendorToDevice;
    setup.request = request;
    setup.value = value;
    setup.index = index;
    setup.length = static_cast<std::uint16_t>(in.size());
    // An IN transfer sends no data bytes after the setup.
    return impl_->controlTransfer(setup, {}, in, transferred, timeoutMs);
}

SimStatus SimLinkClient::vendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                     std::span<const std::uint8_t> out, int timeoutMs) {
    if (out.size() > kMaxControlDataLength) {
        return SimStatus::InvalidArgument;
    }
    ControlSetup setup;
    setup.requestType = ControlSetup::kVendorToDevice;
    setup.request = request;
    setup.value = value;
    setup.index = index;
    setup.length = static_cast<std::uint16_t>(out.size());
    std::size_t transferred = 0;
    // The byte count of a write is not reported to the caller.
    return impl_->controlTransfer(setup, out, {}, transferred, timeoutMs);
}

SimStatus SimLinkClient::readIdentification(std::string& text, int timeoutMs) {
    std::array<std::uint8_t, link::kIdentificationLength> bytes{};
    std::size_t transferred = 0;
    const SimStatus status =
        vendorRead(link::kVendorRequestIdentification, 0, 0, bytes, transferred, timeoutMs);
    if (status != SimStatus::Ok) {
        return status;
    }
    // The text ends at the first zero within the received bytes, or at transferred if there is
    // none. For example, 22 bytes beginning "ABC\0" give "ABC".
    const auto end = std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(transferred), 0);
    text.assign(bytes.begin(), end);
    return SimStatus::Ok;
}

SimStatus SimLinkClient::sendInterfaceReady(int timeoutMs) {
    return vendorWrite(link::kVendorRequestInterfaceReady, 0, link::kInterfaceReadyIndex, {}, timeoutMs);
}

SimStatus SimLinkClient::writeCommandPackets(std::span<const std::uint8_t> packets, int timeoutMs) {
    Impl& impl = *impl_;
    // Empty or partial packets are rejected before the connection state is checked.
    if (packets.empty() || packets.size() % link::kPacketSize != 0) {
        return SimStatus::InvalidArgument;
    }
    if (const SimStatus status = impl.usable(); status != SimStatus::Ok) {
        return status;
    }
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    // A large image is split into several frames that all share one deadline. A failure part way
    // through returns at once, leaving the earlier frames sent.
    constexpr std::size_t kFrameBytes = kMaxCommandPacketsPerFrame * link::kPacketSize;
    while (!packets.empty()) {
        const std::size_t chunk = std::min(packets.size(), kFrameBytes);
        // Command frames carry tag 0; only control requests use tags.
        const SimFrameHeader header{FrameType::CommandPackets, 0, static_cast<std::uint32_t>(chunk), 0};
        if (const SimStatus status = impl.sendFrame(header, packets.first(chunk), deadline);
            status != SimStatus::Ok) {
            return status;
        }
        packets = packets.subspan(chunk);
    }
    return SimStatus::Ok;
}

SimStatus SimLinkClient::readReplyPacket(link::PacketBytes& packet, int timeoutMs) {
    Impl& impl = *impl_;
    if (const SimStatus status = impl.usable(); status != SimStatus::Ok) {
        return status;
    }
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        // Queued replies are served first, in arrival order, before the stream is read.
        if (!impl.replies.empty()) {
            packet = impl.replies.front();
            impl.replies.pop_front();
            return SimStatus::Ok;
        }
        if (const SimStatus status = impl.receiveOne(deadline); status != SimStatus::Ok) {
            return impl.fail(status);
        }
    }
}

SimStatus SimLinkClient::readData(std::span<std::uint8_t> in, std::size_t& transferred, int timeoutMs) {
    Impl& impl = *impl_;
    transferred = 0;
    // in.size() must be a multiple of kPacketSize. A size of zero returns Ok with nothing read.
    if (in.size() % link::kPacketSize != 0) {
        return SimStatus::InvalidArgument;
    }
    if (const SimStatus status = impl.usable(); status != SimStatus::Ok) {
        return status;
    }
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    // Data that arrived while another pipe was read comes first, in arrival order.
    const std::size_t stray = std::min(in.size(), impl.strayData.size() - impl.strayOffset);
    if (stray > 0) {
        std::copy_n(impl.strayData.begin() + static_cast<std::ptrdiff_t>(impl.strayOffset), stray,
                    in.begin());
        impl.strayOffset += stray;
        transferred = stray;
        // Once every set-aside byte has been handed out, the buffer is emptied and the offset
        // restarts at 0.
        if (impl.strayOffset == impl.strayData.size()) {
            impl.strayData.clear();
            impl.strayOffset = 0;
        }
    }
    while (transferred < in.size()) {
        SimStatus status = SimStatus::Ok;
        // The payload of the current data frame goes straight into the caller's buffer. While an
        // abort is draining a frame, receiveOne handles that frame instead.
        if (impl.receiver.payloadRemaining() > 0 && !impl.discardingData) {
            std::size_t got = 0;
            // readPayload may deliver fewer bytes than were asked for, and the loop continues from
            // transferred.
            status = impl.receiver.readPayload(in.subspan(transferred), got, deadline);
            transferred += got;
        } else {
            // Between data frames, reply and control frames are filed. A new data frame leaves its
            // payload on the stream for the next pass.
            status = impl.receiveOne(deadline);
        }
        if (status != SimStatus::Ok) {
            // On a time-out, transferred still counts the bytes already copied into in.
            return impl.fail(status);
        }
    }
    return SimStatus::Ok;
}

SimStatus SimLinkClient::abortPipe(link::LinkPipe pipe) {
    Impl& impl = *impl_;
    if (const SimStatus status = impl.usable(); status != SimStatus::Ok) {
        return status;
    }
    switch (pipe) {
    case link::LinkPipe::Reply:
        // Reply packets that were received but not yet read are dropped.
        impl.replies.clear();
        break;
    case link::LinkPipe::Data:
        // Set-aside data is dropped, and any payload still on the stream is marked for discarding.
        // That discarding happens lazily on the next receive, not here.
        impl.strayData.clear();
        impl.strayOffset = 0;
        impl.discardingData = impl.receiver.payloadRemaining() > 0;
        break;
    case link::LinkPipe::Command:
    case link::LinkPipe::Control:
        break; // writes and control transfers are complete when their call returns
    // A value outside the four pipes is rejected.
    default:
        return SimStatus::InvalidArgument;
    }
    return SimStatus::Ok;
}

SimStatus SimLinkClient::resetPipe(link::LinkPipe pipe) {
    // The host-side abort comes first. A PipeReset frame then tells the camera which pipe to reset
    // through its argument, using kCommandPipeTimeoutMs rather than a caller time-out.
    if (const SimStatus status = abortPipe(pipe); status != SimStatus::Ok) {
        return status;
    }
    const SimFrameHeader header{FrameType::PipeReset, 0, 0, static_cast<std::uint32_t>(pipe)};
    return impl_->sendFrame(header, {}, Deadline::afterMs(link::kCommandPipeTimeoutMs));
}

SimStatus SimLinkClient::checkAlive() {
    Impl& impl = *impl_;
    if (const SimStatus status = impl.usable(); status != SimStatus::Ok) {
        return status;
    }
    // A zero-timeout poll, so the check never waits. POLLHUP and POLLERR are reported even though
    // only POLLRDHUP is requested.
    pollfd entry{impl.fd.get(), POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        // Reports the departure without setting gone or closing the socket.
        return SimStatus::DeviceGone;
    }
    return SimStatus::Ok;
}

} // namespace kestryl::simlink
