#pragma once

// Fixed facts of the camera link: USB identity, pipes, packet and record sizes, host time-outs.

#include "common/link/FrameHeader.h"

#include <cstddef>
#include <cstdint>

namespace kestryl::link {

inline constexpr std::uint16_t kCameraVendorId = 0x0558;
inline constexpr std::uint16_t kCameraProductId = 0x1015;

// Endpoint addresses of the three bulk pipes and the control endpoint (bit 7 set = IN).
enum class LinkPipe : std::uint8_t {
    Control = 0x00,
    Command = 0x02, // host to camera: command packets, firmware blocks
    Reply = 0x84,   // camera to host: reply packets
    Data = 0x86,    // camera to host: data streams
};

// Vendor requests answered by the camera's USB interface controller (not by the camera program).
inline constexpr std::uint8_t kVendorRequestIdentification = 0xF0; // device to host, 22 bytes
inline constexpr std::uint16_t kIdentificationLength = 22;
inline constexpr std::uint8_t kVendorRequestInterfaceReady = 0xF8; // host to device, no data
inline constexpr std::uint16_t kInterfaceReadyIndex = 1;

// Every command, reply, data and firmware packet is one high-speed bulk packet.
inline constexpr std::size_t kPacketSize = 512;

// The camera copies only this many bytes of a request into its work area.
inline constexpr std::size_t kRequestWorkAreaSize = 256;

// A stored frame is its header block (kFrameHeaderSize) followed by width * height 8-bit pixels.

// GetImage with p4 = this value asks for the header only (the first 512 bytes of the frame).
inline constexpr std::int32_t kHeaderOnlyRequest = 512;

// The driver's staging buffer: one 1280 x 1024 frame plus its header, rounded up to 512.
inline constexpr std::size_t kStagingBufferSize = 1'311'232;
static_assert(kStagingBufferSize ==
              ((1280 * 1024 + kFrameHeaderSize + kPacketSize - 1) / kPacketSize) * kPacketSize);

// Host time-outs of the pipes, in milliseconds.
inline constexpr int kCommandPipeTimeoutMs = 90'000;
inline constexpr int kReplyPipeTimeoutMs = 90'000;
inline constexpr int kDataPipeTimeoutMs = 100'000;

// Segment slots: 0 is the view segment, 1..32 recording segments.
inline constexpr std::int32_t kViewSegment = 0;
inline constexpr std::int32_t kMaxRecordingSegment = 32;

// Size of the camera's user data area (GetMaxUserSize) and of one user data piece.
inline constexpr std::int32_t kUserDataSize = 1024;
inline constexpr std::int32_t kUserDataPieceSize = 128;

// Size of one reference frame upload chunk (SetReferenceFrame).
inline constexpr std::int32_t kReferenceChunkSize = 128;

// Frames per ReadFrames command: the camera's DMA transfer queue has this many entries.
inline constexpr std::int32_t kMaxFramesPerReadFrames = 64;

// Stored frame size for an area of interest: header plus one byte per pixel.
constexpr std::int64_t storedFrameSize(std::int32_t top, std::int32_t left, std::int32_t bottom,
                                       std::int32_t right) {
    return static_cast<std::int64_t>(right - left + 1) * static_cast<std::int64_t>(bottom - top + 1) +
           static_cast<std::int64_t>(kFrameHeaderSize);
}

} // namespace kestryl::link
