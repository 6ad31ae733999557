#pragma once

// Reads frames of the simulated link from a non-blocking stream socket.
//
// Small frames (everything but data frames) are returned whole: their payload stays valid until
// the next call. A data frame is returned as its header only; its payload (up to 8 MiB) is then
// taken with readPayload(), straight into the caller's buffer where possible, or dropped with
// discardPayload(). A time-out at any point keeps the partial state, so the next call continues
// where this one stopped.
//
// Threading: not thread-safe; owned by one end of one connection.

#include "common/simlink/SimFrame.h"
#include "common/simlink/SimStatus.h"
#include "common/simlink/SocketIo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestryl::simlink {

class FrameReceiver {
public:
    // `origin` is the side whose frames this receiver accepts.
    explicit FrameReceiver(FrameOrigin origin);

    // Starts on a new connection (or none with -1); drops everything buffered.
    void attach(int fd);

    // Next frame. InvalidArgument while a data payload is still unread. ProtocolError for a
    // malformed header (the reason is in lastError()); the stream cannot be trusted after that.
    SimStatus nextFrame(SimFrameHeader& header, const Deadline& deadline);

    // Payload of the last small frame.
    std::span<const std::uint8_t> payload() const { return lastPayload_; }

    // Bytes of the current data frame not yet taken.
    std::size_t payloadRemaining() const { return payloadRemaining_; }

    // Copies up to min(dst.size(), payloadRemaining()) bytes; `got` receives the count (also on
    // failure, for the bytes copied before it).
    SimStatus readPayload(std::span<std::uint8_t> dst, std::size_t& got, const Deadline& deadline);

    // Drops the rest of the current data frame.
    SimStatus discardPayload(const Deadline& deadline);

    // True when bytes are buffered that have not been returned yet.
    bool hasBufferedBytes() const { return begin_ < end_; }

    const std::string& lastError() const { return lastError_; }

private:
    SimStatus fillAtLeast(std::size_t count, const Deadline& deadline);
    SimStatus receiveSome(std::span<std::uint8_t> dst, std::size_t& got, const Deadline& deadline);
    void compact();

    FrameOrigin origin_;
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::span<const std::uint8_t> lastPayload_;
    std::size_t payloadRemaining_ = 0;
    std::string lastError_;
};

} // namespace kestryl::simlink
