#pragma once
// Reading video memory through the board's read port, which only gives whole 64-byte blocks.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "brisa/board/ICameraBoard.h"

namespace brisa {

// Bytes read per read-port call when a frame is read into processor memory.
inline constexpr uint32_t kReadPortChunk = 64 * 1024;

// Reads out.size() bytes (at most one chunk) at byte `address` into `out`; the board's status,
// 0 when the memory gave them.
inline int32_t readVideoMemoryChunk(ICameraBoard& board, uint64_t address, std::span<uint8_t> out) {
    std::vector<uint8_t> staging((out.size() + 63) / 64 * 64);
    const int32_t status = board.readVideoMemory(address, staging);
    std::copy_n(staging.begin(), out.size(), out.begin());
    return status;
}

} // namespace brisa
