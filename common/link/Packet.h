#pragma once

// One 512-byte bulk packet as it travels on a pipe.

#include "common/link/LinkConstants.h"

#include <array>
#include <cstdint>
#include <span>

namespace kestryl::link {

using PacketBytes = std::array<std::uint8_t, kPacketSize>;
using PacketView = std::span<const std::uint8_t, kPacketSize>;
using MutablePacketView = std::span<std::uint8_t, kPacketSize>;

// Number of 32-bit words in a packet; word n is the little-endian value at byte 4 * n.
inline constexpr std::size_t kPacketWords = kPacketSize / 4;

} // namespace kestryl::link
