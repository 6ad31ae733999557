#pragma once

// The 512-byte reply packet (camera to host on the reply pipe).
//
// Word 0 marker 1, word 1 the request's command id, word 2 status (or the requested value),
// words 3..7 results r1..r5; long replies carry a block at byte 20 (256 bytes). The camera builds
// a reply in a copy of the first 256 request bytes, so words a handler does not set keep the
// values the host sent: answering() reproduces exactly that.

#include "common/link/CommandPacket.h"
#include "common/link/LinkCommand.h"
#include "common/link/Packet.h"

#include <cstdint>
#include <span>

namespace kestryl::link {

inline constexpr std::int32_t kReplyMarker = 1;
inline constexpr std::size_t kReplyBlockSize = 256;

class ReplyPacket {
public:
    ReplyPacket() = default;

    // Camera side: the reply to `request`, built in a copy of its first 256 bytes with marker 1.
    static ReplyPacket answering(const CommandPacket& request);

    // Host side: the packet exactly as read from the reply pipe.
    static ReplyPacket fromBytes(PacketView bytes);

    // A reply counts only if its marker is 1 and it names the command that was sent.
    bool isValidReplyTo(LinkCommand sent) const;

    std::int32_t marker() const;
    std::int32_t commandId() const;
    LinkCommand command() const { return static_cast<LinkCommand>(commandId()); }
    std::int32_t status() const;
    std::int32_t r1() const;
    std::int32_t r2() const;
    std::int32_t r3() const;
    std::int32_t r4() const;
    std::int32_t r5() const;
    std::span<const std::uint8_t, kReplyBlockSize> block() const;

    void setStatus(std::int32_t status);
    void setR1(std::int32_t value);
    void setR2(std::int32_t value);
    void setR3(std::int32_t value);
    void setR4(std::int32_t value);
    void setR5(std::int32_t value);

    // Long replies: copies the block and zeroes the rest of the block area. Throws
    // std::length_error for more than kReplyBlockSize bytes (a programming error).
    void setBlock(std::span<const std::uint8_t> block);

    // Data stream replies (1001/1006): r2 is the byte count n of the stream.
    std::int32_t dataStreamSize() const { return r2(); }

    const PacketBytes& bytes() const { return bytes_; }

private:
    PacketBytes bytes_{};
};

} // namespace kestryl::link
