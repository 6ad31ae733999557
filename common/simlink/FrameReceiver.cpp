/*
 * Cuts a non-blocking socket's byte stream into frames of the simulated link, using one 96 KiB
 * buffer whose unread bytes lie between begin_ and end_. nextFrame decodes and checks a header. A
 * small frame is kept whole in the buffer and exposed through lastPayload_. A data frame only sets
 * payloadRemaining_, and readPayload or discardPayload must count that down to zero before
 * nextFrame accepts another call. receiveSome does every socket read and waits through waitReady
 * until the deadline. fillAtLeast grows the unread window and compacts only when the wanted bytes
 * would not fit after begin_.
 */
#include "common/simlink/FrameReceiver.h"

#include "common/link/LinkConstants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace kestryl::simlink {

namespace {

// Room for the largest small frame (64 command packets) plus its header, with slack so that a
// following header usually arrives in the same read.
constexpr std::size_t kBufferSize = 96 * 1024;
// The largest command frame must fit at once: 16 + 64 * 512 = 32784 bytes, well under 98304.
static_assert(kBufferSize >= kSimFrameHeaderSize + kMaxCommandPacketsPerFrame * link::kPacketSize);
// The largest control request is 16 + 8 + 4096 = 4120 bytes.
static_assert(kBufferSize >= kSimFrameHeaderSize + kControlSetupSize + kMaxControlDataLength);

} // namespace

FrameReceiver::FrameReceiver(FrameOrigin origin) : origin_(origin), buffer_(kBufferSize) {}

void FrameReceiver::attach(int fd) {
    fd_ = fd;
    begin_ = 0;
    end_ = 0;
    // The old span points into a buffer whose contents are being dropped.
    lastPayload_ = {};
    payloadRemaining_ = 0;
    lastError_.clear();
}

// Moves the unread bytes to the front. Bytes before begin_ are lost, including any earlier
// payload, which is why nextFrame clears lastPayload_ before filling.
void FrameReceiver::compact() {
    if (begin_ == end_) {
        begin_ = 0;
        end_ = 0;
        return;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
}

SimStatus FrameReceiver::receiveSome(std::span<std::uint8_t> dst, std::size_t& got,
                                     const Deadline& deadline) {
    got = 0;
    if (fd_ < 0) {
        return SimStatus::NotConnected;
    }
    for (;;) {
        // MSG_DONTWAIT makes recv report EAGAIN instead of blocking, so all waiting goes through
        // waitReady and honours the deadline.
        const ssize_t received = ::recv(fd_, dst.data(), dst.size(), MSG_DONTWAIT);
        if (received > 0) {
            got = static_cast<std::size_t>(received);
            return SimStatus::Ok;
        }
        // Zero bytes from a stream socket means the peer closed the connection.
        if (received == 0) {
            return SimStatus::DeviceGone;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return statusFromErrno(errno);
        }
        // When the socket is ready the loop retries recv. A time-out or poll error returns with
        // got still 0.
        const SimStatus waited = waitReady(fd_, POLLIN, deadline);
        if (waited != SimStatus::Ok) {
            return waited;
        }
    }
}

SimStatus FrameReceiver::fillAtLeast(std::size_t count, const Deadline& deadline) {
    if (end_ - begin_ >= count) {
        return SimStatus::Ok;
    }
    // Compacts only when the frame cannot fit from begin_. With begin_ 90000, a 16-byte header
    // needs up to 90016, which is within 98304, so nothing moves.
    if (begin_ + count > buffer_.size()) {
        compact();
    }
    while (end_ - begin_ < count) {
        std::size_t got = 0;
        // May read more than needed. The surplus stays buffered as the start of the next frame or
        // payload.
        const SimStatus status = receiveSome(std::span<std::uint8_t>(buffer_).subspan(end_), got, deadline);
        if (status != SimStatus::Ok) {
            return status;
        }
        end_ += got;
    }
    return SimStatus::Ok;
}

SimStatus FrameReceiver::nextFrame(SimFrameHeader& header, const Deadline& deadline) {
    // While a data payload is unread, begin_ points into that payload and not at a header.
    if (payloadRemaining_ > 0) {
        return SimStatus::InvalidArgument;
    }
    lastPayload_ = {};
    SimStatus status = fillAtLeast(kSimFrameHeaderSize, deadline);
    if (status != SimStatus::Ok) {
        return status;
    }
    const auto headerBytes =
        std::span<const std::uint8_t>(buffer_).subspan(begin_).first<kSimFrameHeaderSize>();
    const DecodedSimFrameHeader decoded = decodeSimFrameHeader(headerBytes, origin_);
    if (decoded.error != FrameError::None) {
        lastError_ = std::string(frameErrorText(decoded.error));
        return SimStatus::ProtocolError;
    }
    // The header is consumed at once, because a payload of up to 8 MiB cannot fit in the buffer.
    if (decoded.header.type == FrameType::DataPackets) {
        begin_ += kSimFrameHeaderSize;
        payloadRemaining_ = decoded.header.payloadLength;
        header = decoded.header;
        return SimStatus::Ok;
    }
    // Small frame: wait for all of it before consuming the header, so a time-out loses nothing.
    status = fillAtLeast(kSimFrameHeaderSize + decoded.header.payloadLength, deadline);
    if (status != SimStatus::Ok) {
        return status;
    }
    lastPayload_ = std::span<const std::uint8_t>(buffer_).subspan(begin_ + kSimFrameHeaderSize,
                                                                  decoded.header.payloadLength);
    // Consumed, but the bytes stay in place until a later compact, so lastPayload_ remains valid
    // until the next call.
    begin_ += kSimFrameHeaderSize + decoded.header.payloadLength;
    header = decoded.header;
    return SimStatus::Ok;
}

SimStatus FrameReceiver::readPayload(std::span<std::uint8_t> dst, std::size_t& got,
                                     const Deadline& deadline) {
    got = 0;
    // Never reads past the current data frame, so the next header's bytes are left for nextFrame.
    const std::size_t wanted = std::min(dst.size(), payloadRemaining_);
    // Buffered bytes first, then straight from the socket into the caller's memory.
    const std::size_t buffered = std::min(wanted, end_ - begin_);
    if (buffered > 0) {
        std::memcpy(dst.data(), buffer_.data() + begin_, buffered);
        begin_ += buffered;
        got = buffered;
        payloadRemaining_ -= buffered;
    }
    while (got < wanted) {
        std::size_t received = 0;
        // On failure, got and payloadRemaining_ already count every byte taken, so a later call
        // resumes exactly where this one stopped.
        const SimStatus status = receiveSome(dst.subspan(got, wanted - got), received, deadline);
        if (status != SimStatus::Ok) {
            return status;
        }
        got += received;
        payloadRemaining_ -= received;
    }
    return SimStatus::Ok;
}

SimStatus FrameReceiver::discardPayload(const Deadline& deadline) {
    // Payload bytes are read into a reused 16 KiB stack buffer and dropped. The loop ends only at
    // zero remaining or on the first failing status.
    std::array<std::uint8_t, 16 * 1024> sink{};
    while (payloadRemaining_ > 0) {
        std::size_t got = 0;
        const SimStatus status = readPayload(sink, got, deadline);
        if (status != SimStatus::Ok) {
            return status;
        }
    }
    return SimStatus::Ok;
}

} // namespace kestryl::simlink
