/*
 * Fills the buffer from video memory in read-port chunks, copying at most size() bytes and
 * returning the count copied.
 */
#include "brisa/vmmgr/TransferBuffer.h"

#include <algorithm>

#include "brisa/vmmgr/VideoMemoryReadPort.h"

namespace brisa {

uint32_t TransferBuffer::readVideoMemory(uint64_t byteAddress, uint32_t count) {
    const uint32_t n = std::min<uint32_t>(count, size());
    for (uint32_t done = 0; done < n; done += kReadPortChunk) {
        const uint32_t chunk = std::min(kReadPortChunk, n - done);
        readVideoMemoryChunk(board_, byteAddress + done, bytes().subspan(done, chunk));
    }
    return n;
}

} // namespace brisa
