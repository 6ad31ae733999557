#pragma once

// Framing of the simulated USB link on its stream socket. Every message is a 16-byte header
// followed by its payload:
//
//   offset 0  u32  magic 0x314C534B ("KSL1")
//   offset 4  u16  frame type (FrameType)
//   offset 6  u16  tag: a control request's sequence number, echoed by its control reply; else 0
//   offset 8  u32  payload length in bytes
//   offset 12 u32  argument (per type: control status, pipe address, refusal reason)
//
// Bulk payloads are whole 512-byte packets, so packet boundaries survive even when one frame
// carries many packets. See docs/simlink.md.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestryl::simlink {

inline constexpr std::uint32_t kFrameMagic = 0x314C534B;
inline constexpr std::size_t kSimFrameHeaderSize = 16;

enum class FrameType : std::uint16_t {
    CommandPackets = 1, // host to camera: 1..kMaxCommandPacketsPerFrame packets of the command pipe
    ReplyPacket = 2,    // camera to host: exactly one reply packet
    DataPackets = 3,    // camera to host: 1 or more data pipe packets, at most kMaxDataFramePayload bytes
    ControlRequest = 4, // host to camera: 8-byte setup packet, then wLength bytes for OUT requests
    ControlReply = 5,   // camera to host: IN data (at most wLength bytes); argument 0 done, 1 stalled
    PipeReset = 6,      // host to camera: argument = pipe address whose camera-side state is dropped
    Refused = 7,        // camera to host: connection refused; argument = RefusalReason; then closed
    Accepted = 8,       // camera to host: first frame of a served connection; argument = kLinkVersion
};

inline constexpr std::uint32_t kLinkVersion = 1;

enum class RefusalReason : std::uint32_t {
    CameraInUse = 1,
};

// Who sent the frame; each side accepts only the frame types of the other side.
enum class FrameOrigin {
    Host,
    Camera,
};

inline constexpr std::size_t kMaxCommandPacketsPerFrame = 64;
inline constexpr std::size_t kMaxDataFramePayload = 8u << 20;
static_assert(kMaxDataFramePayload % 512 == 0);
inline constexpr std::size_t kControlSetupSize = 8;
inline constexpr std::size_t kMaxControlDataLength = 4096;
inline constexpr std::uint32_t kControlDone = 0;
inline constexpr std::uint32_t kControlStalled = 1;

struct SimFrameHeader {
    FrameType type = FrameType::CommandPackets;
    std::uint16_t tag = 0;
    std::uint32_t payloadLength = 0;
    std::uint32_t argument = 0;
};

enum class FrameError {
    None,
    BadMagic,
    UnknownType,
    WrongDirection,
    BadLength,
};

struct DecodedSimFrameHeader {
    FrameError error = FrameError::None;
    SimFrameHeader header;
};

std::array<std::uint8_t, kSimFrameHeaderSize> encodeSimFrameHeader(const SimFrameHeader& header);

// Checks magic, type, direction and the payload length allowed for the type.
DecodedSimFrameHeader decodeSimFrameHeader(std::span<const std::uint8_t, kSimFrameHeaderSize> bytes,
                                           FrameOrigin origin);

std::string_view frameErrorText(FrameError error);

// The 8-byte setup packet of a control transfer (USB layout, little-endian).
struct ControlSetup {
    std::uint8_t requestType = 0; // bit 7: device to host; bits 5-6: type (2 vendor); bits 0-4 recipient
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    static constexpr std::uint8_t kDeviceToHost = 0x80;
    static constexpr std::uint8_t kVendorToDevice = 0x40; // type vendor, recipient device

    bool isDeviceToHost() const { return (requestType & kDeviceToHost) != 0; }

    std::array<std::uint8_t, kControlSetupSize> encode() const;
    static ControlSetup decode(std::span<const std::uint8_t, kControlSetupSize> bytes);
};

} // namespace kestryl::simlink
