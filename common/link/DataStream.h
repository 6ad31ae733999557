#pragma once

// Framing of a data stream on the data pipe: a stream of n bytes is ceil(n / 512) packets of 512
// bytes; the last one is padded (with zero bytes for processor streams, 1001). The host reads n
// rounded up to 512 and keeps the first n bytes.

#include "common/link/LinkConstants.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestryl::link {

constexpr std::size_t dataStreamPacketCount(std::size_t n) {
    return (n + kPacketSize - 1) / kPacketSize;
}

// Bytes on the wire: n rounded up to a multiple of 512.
constexpr std::size_t dataStreamWireSize(std::size_t n) {
    return dataStreamPacketCount(n) * kPacketSize;
}

constexpr std::size_t dataStreamPadding(std::size_t n) {
    return dataStreamWireSize(n) - n;
}

// The reply's r3: full packets sent before the final one.
constexpr std::size_t dataStreamPacketsBeforeLast(std::size_t n) {
    return n == 0 ? 0 : dataStreamPacketCount(n) - 1;
}

static_assert(dataStreamPacketCount(512) == 1 && dataStreamPadding(512) == 0);
static_assert(dataStreamPacketCount(513) == 2 && dataStreamPadding(513) == 511);
static_assert(dataStreamPacketCount(100) == 1 && dataStreamPadding(100) == 412);

// Processor stream (1001): copies `data` into `wire` and zeroes the padding. `wire` must hold
// dataStreamWireSize(data.size()) bytes; returns false (writing nothing) when it does not.
bool frameProcessorStream(std::span<const std::uint8_t> data, std::span<std::uint8_t> wire);

} // namespace kestryl::link
