#pragma once
// The processor-side transfer buffer: one full-sensor frame of processor memory, the source of
// every processor data stream (1001). It holds the reference frame or bytes of video memory read
// through the read port.
//
// Threading: main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "brisa/board/ICameraBoard.h"

namespace brisa {

class TransferBuffer {
public:
    explicit TransferBuffer(ICameraBoard& board) : board_(board) {}

    // Start-up: `size` bytes, cleared.
    void allocate(uint32_t size) { bytes_.assign(size, 0); }
    std::span<uint8_t> bytes() { return bytes_; }
    uint32_t size() const { return uint32_t(bytes_.size()); }
    // Reads `count` bytes of video memory from `byteAddress` into the buffer (at most its size);
    // the count read.
    uint32_t readVideoMemory(uint64_t byteAddress, uint32_t count);

private:
    ICameraBoard& board_;
    std::vector<uint8_t> bytes_;
};

} // namespace brisa
