/*
 * Encodes and decodes the 16-byte frame header of the simulated link and the 8-byte USB control
 * setup packet, all little-endian. decodeSimFrameHeader checks magic, type range, direction and
 * then the payload length allowed for the type, in that order, and stops at the first failure. It
 * fills the header fields as soon as the type is known, so an error reported after that point
 * still carries them. A receiver calls it on every header before it trusts the length, and
 * frameErrorText turns the error code into a message.
 */
#include "common/simlink/SimFrame.h"

#include "common/link/ByteOrder.h"
#include "common/link/LinkConstants.h"

namespace kestryl::simlink {

using link::readLe16;
using link::readLe32;
using link::writeLe16;
using link::writeLe32;

namespace {

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kTypeOffset = 4;
constexpr std::size_t kTagOffset = 6;
constexpr std::size_t kLengthOffset = 8;
constexpr std::size_t kArgumentOffset = 12;
// Ties the argument field's end to the header size: 12 + 4 = 16.
static_assert(kArgumentOffset + 4 == kSimFrameHeaderSize);

// These three types come from the host, and every other type comes from the camera.
bool sentByHost(FrameType type) {
    return type == FrameType::CommandPackets || type == FrameType::ControlRequest ||
           type == FrameType::PipeReset;
}

bool isWholePackets(std::uint32_t length, std::size_t maxBytes) {
    // Rejects empty payloads and partial packets. For a command frame, 1024 bytes (two packets)
    // passes and 1000 fails.
    return length > 0 && length % link::kPacketSize == 0 && length <= maxBytes;
}

bool lengthFits(FrameType type, std::uint32_t length) {
    switch (type) {
    case FrameType::CommandPackets:
        // At most 64 * 512 = 32768 bytes.
        return isWholePackets(length, kMaxCommandPacketsPerFrame * link::kPacketSize);
    case FrameType::ReplyPacket:
        return length == link::kPacketSize;
    case FrameType::DataPackets:
        return isWholePackets(length, kMaxDataFramePayload);
    case FrameType::ControlRequest:
        // At least the 8-byte setup packet and at most 8 + 4096 = 4104 bytes.
        return length >= kControlSetupSize && length <= kControlSetupSize + kMaxControlDataLength;
    case FrameType::ControlReply:
        return length <= kMaxControlDataLength;
    case FrameType::PipeReset:
    case FrameType::Refused:
    case FrameType::Accepted:
        return length == 0;
    }
    // Reached only for a value outside the enumerators, which isKnownType keeps out of decoding.
    return false;
}

bool isKnownType(std::uint16_t type) {
    // Assumes the enumerators run without gaps from 1 to 8, so a new type must extend this range.
    return type >= static_cast<std::uint16_t>(FrameType::CommandPackets) &&
           type <= static_cast<std::uint16_t>(FrameType::Accepted);
}

} // namespace

std::array<std::uint8_t, kSimFrameHeaderSize> encodeSimFrameHeader(const SimFrameHeader& header) {
    std::array<std::uint8_t, kSimFrameHeaderSize> bytes{};
    writeLe32(bytes, kMagicOffset, kFrameMagic);
    writeLe16(bytes, kTypeOffset, static_cast<std::uint16_t>(header.type));
    writeLe16(bytes, kTagOffset, header.tag);
    writeLe32(bytes, kLengthOffset, header.payloadLength);
    writeLe32(bytes, kArgumentOffset, header.argument);
    return bytes;
}

DecodedSimFrameHeader decodeSimFrameHeader(std::span<const std::uint8_t, kSimFrameHeaderSize> bytes,
                                           FrameOrigin origin) {
    DecodedSimFrameHeader result;
    // The magic is checked first, so stray bytes fail before any field is interpreted.
    if (readLe32(bytes, kMagicOffset) != kFrameMagic) {
        result.error = FrameError::BadMagic;
        return result;
    }
    const std::uint16_t type = readLe16(bytes, kTypeOffset);
    if (!isKnownType(type)) {
        result.error = FrameError::UnknownType;
        return result;
    }
    // The cast happens only after the range check, so the enum never holds an unlisted value.
    result.header.type = static_cast<FrameType>(type);
    result.header.tag = readLe16(bytes, kTagOffset);
    result.header.payloadLength = readLe32(bytes, kLengthOffset);
    result.header.argument = readLe32(bytes, kArgumentOffset);
    // `origin` is the sender the receiver expects. A Host-origin receiver given a ReplyPacket gets
    // false from sentByHost, which differs from true, so it reports WrongDirection.
    if (sentByHost(result.header.type) != (origin == FrameOrigin::Host)) {
        result.error = FrameError::WrongDirection;
        return result;
    }
    if (!lengthFits(result.header.type, result.header.payloadLength)) {
        result.error = FrameError::BadLength;
        return result;
    }
    return result;
}

std::string_view frameErrorText(FrameError error) {
    switch (error) {
    case FrameError::None:
        return "no error";
    case FrameError::BadMagic:
        return "bad frame magic";
    case FrameError::UnknownType:
        return "unknown frame type";
    case FrameError::WrongDirection:
        return "frame type not allowed in this direction";
    case FrameError::BadLength:
        return "payload length not allowed for the frame type";
    }
    // Fallback for a value cast into FrameError from outside its enumerators.
    return "unknown frame error";
}

std::array<std::uint8_t, kControlSetupSize> ControlSetup::encode() const {
    std::array<std::uint8_t, kControlSetupSize> bytes{};
    // USB setup layout: single bytes at offsets 0 and 1, then value, index and length as 16-bit
    // fields at offsets 2, 4 and 6.
    bytes[0] = requestType;
    bytes[1] = request;
    writeLe16(bytes, 2, value);
    writeLe16(bytes, 4, index);
    writeLe16(bytes, 6, length);
    return bytes;
}

ControlSetup ControlSetup::decode(std::span<const std::uint8_t, kControlSetupSize> bytes) {
    ControlSetup setup;
    setup.requestType = bytes[0];
    setup.request = bytes[1];
    setup.value = readLe16(bytes, 2);
    setup.index = readLe16(bytes, 4);
    setup.length = readLe16(bytes, 6);
    return setup;
}

} // namespace kestryl::simlink
