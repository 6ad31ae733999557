#pragma once
// The 64-entry DMA transfer queue (free and pending lists) and the DMA engine
// that moves video memory to the USB FIFO in 1024-byte steps of two 512-byte
// channels, with a remainder in 512-byte steps of two 256-byte channels.
//
// Threading: main thread only.

#include <array>
#include <cstdint>

namespace brisa {

class ICameraBoard;
class DebugOutput;
class UsbFifo;

class DmaQueue {
public:
    static constexpr int kEntries = 64;

    DmaQueue(ICameraBoard& board, DebugOutput& debug, UsbFifo& fifo);

    // Puts every entry on the free list.
    void reset();
    // address8 in 8-byte units. 0, or -1 with "free queue is empty" logged.
    int32_t queue(uint64_t address8, uint32_t bytes);
    bool hasPending() const { return pendingHead_ >= 0; }
    int pendingCount() const;
    // Runs the first pending transfer; its entry returns to the free list
    // whatever the result. 0 or the negative engine error.
    int32_t runFirstPending(uint32_t timeoutMs);

    // One transfer: 0, or -10..-17 when a request line or channel timed out.
    int32_t transfer(uint64_t address8, uint32_t bytes, uint32_t timeoutMs);

private:
    struct Entry {
        uint64_t address8 = 0;
        uint32_t bytes = 0;
        int next = -1;
    };

    int32_t runStep(uint32_t channelBytes, int32_t firstError, uint64_t address8, uint32_t totalBytes,
                    uint32_t timeoutMs);
    bool waitLine(int line, uint32_t timeoutMs);
    bool waitChannel(int channel, uint32_t timeoutMs);

    ICameraBoard& board_;
    DebugOutput& debug_;
    UsbFifo& fifo_;
    std::array<Entry, kEntries> entries_{};
    int freeHead_ = -1;
    int pendingHead_ = -1;
    int pendingTail_ = -1;
};

} // namespace brisa
