#pragma once

// The 512-byte command packet (host to camera on the command pipe), in its short and long forms.
//
// Short form: word 0 marker (6; 8 for SetAoi/GetAoi), word 1 command id, word 2 reserved
// (0; -1 for SetAoi/GetAoi), words 3..7 the arguments p1..p5.
// Long form: marker 6, command id, reserved 0, p1, p2 = number of meaningful block bytes, and the
// block from byte 20. The camera copies only the first 256 bytes of a request, so a block can
// carry at most kLongBlockCapacity bytes. Every byte not set is zero.

#include "common/link/LinkCommand.h"
#include "common/link/Packet.h"

#include <cstdint>
#include <span>

namespace kestryl::link {

// The arguments of a short-form command; unnamed arguments stay 0.
struct ShortParams {
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
    std::int32_t p3 = 0;
    std::int32_t p4 = 0;
    std::int32_t p5 = 0;
};

inline constexpr std::int32_t kCommandMarker = 6;
inline constexpr std::int32_t kAoiCommandMarker = 8;
inline constexpr std::size_t kLongBlockOffset = 20;
// Block bytes that survive the camera's copy of the first 256 request bytes.
inline constexpr std::size_t kLongBlockCapacity = kRequestWorkAreaSize - kLongBlockOffset;
static_assert(kLongBlockCapacity == 236);

class CommandPacket {
public:
    // An all-zero packet (command id 0, which no camera handles).
    CommandPacket() = default;

    // Short form; marker and reserved word follow from the command (8 and -1 for SetAoi/GetAoi).
    static CommandPacket makeShort(LinkCommand command, const ShortParams& params = {});

    // Long form carrying a block: p2 is the block size. Throws std::length_error when the block is
    // larger than kLongBlockCapacity (a programming error: every command carries 216 bytes or less).
    static CommandPacket makeLong(LinkCommand command, std::int32_t p1, std::span<const std::uint8_t> block);

    // Long form without a block (GetUserData: p1 offset, p2 length; GetDacs: p1 index).
    static CommandPacket makeLongWithoutBlock(LinkCommand command, std::int32_t p1, std::int32_t p2 = 0);

    // The packet exactly as received; nothing is checked (the camera does not interpret the marker).
    static CommandPacket fromBytes(PacketView bytes);

    std::int32_t marker() const;
    std::int32_t commandId() const;
    // The command id as LinkCommand; check isKnownLinkCommand() before relying on the name.
    LinkCommand command() const { return static_cast<LinkCommand>(commandId()); }
    std::int32_t reserved() const;
    std::int32_t p1() const;
    std::int32_t p2() const;
    std::int32_t p3() const;
    std::int32_t p4() const;
    std::int32_t p5() const;

    // Long form: the meaningful block bytes, p2 clamped to 0..kLongBlockCapacity, so a hostile
    // length can never reach past the bytes the camera keeps.
    std::span<const std::uint8_t> block() const;

    const PacketBytes& bytes() const { return bytes_; }

private:
    PacketBytes bytes_{};
};

} // namespace kestryl::link
