/*
 * Keeps a fixed array of 64 entries linked by index into two singly linked lists: a free list and
 * a pending list that runs in first-in, first-out order. queue moves the head of the free list to
 * the tail of the pending list. runFirstPending moves the pending head back to the free list and
 * then runs its transfer. transfer switches the memory FPGA to read-out and the USB FIFO to its
 * DMA source, loads the start address, and runs the transfer in steps. It then restores both
 * settings, whether or not a step failed.
 */
#include "brisa/services/DmaQueue.h"

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/UsbFifo.h"

namespace brisa {

namespace {
constexpr uint32_t kLargeStep = 1024; // two channels of 512 bytes
constexpr uint32_t kSmallStep = 512;  // two channels of 256 bytes
} // namespace

DmaQueue::DmaQueue(ICameraBoard& board, DebugOutput& debug, UsbFifo& fifo)
    : board_(board), debug_(debug), fifo_(fifo) {
    reset();
}

void DmaQueue::reset() {
    for (int i = 0; i < kEntries; ++i) {
        // Each entry points to the next index and the last one to -1, so the free list holds all
        // 64 entries in index order and the pending list starts empty.
        entries_[static_cast<size_t>(i)] = Entry{0, 0, i + 1 < kEntries ? i + 1 : -1};
    }
    freeHead_ = 0;
    pendingHead_ = -1;
    pendingTail_ = -1;
}

int32_t DmaQueue::queue(uint64_t address8, uint32_t bytes) {
    if (freeHead_ < 0) {
        debug_.print("free queue is empty\r\n");
        return -1;
    }
    const int index = freeHead_;
    Entry& entry = entries_[static_cast<size_t>(index)];
    freeHead_ = entry.next;
    // Setting next to -1 makes the taken entry the new pending tail. When the pending list was
    // empty, it also becomes the head.
    entry = Entry{address8, bytes, -1};
    if (pendingTail_ >= 0) {
        entries_[static_cast<size_t>(pendingTail_)].next = index;
    } else {
        pendingHead_ = index;
    }
    pendingTail_ = index;
    return 0;
}

int DmaQueue::pendingCount() const {
    int count = 0;
    // Counting walks the pending list, so the cost grows with its length, at most 64 entries.
    for (int i = pendingHead_; i >= 0; i = entries_[static_cast<size_t>(i)].next) {
        ++count;
    }
    return count;
}

int32_t DmaQueue::runFirstPending(uint32_t timeoutMs) {
    if (pendingHead_ < 0) {
        return 0;
    }
    const int index = pendingHead_;
    Entry& entry = entries_[static_cast<size_t>(index)];
    pendingHead_ = entry.next;
    if (pendingHead_ < 0) {
        pendingTail_ = -1;
    }
    // Address and size are copied out before the entry goes back to the free list, so the transfer
    // never reads an entry that has already been freed.
    const uint64_t address8 = entry.address8;
    const uint32_t bytes = entry.bytes;
    entry.next = freeHead_;
    freeHead_ = index;
    return transfer(address8, bytes, timeoutMs);
}

bool DmaQueue::waitLine(int line, uint32_t timeoutMs) {
    // The line is nearly always ready at once; only a wait needs the clock.
    if (board_.gpioRead(line)) {
        return true;
    }
    const uint32_t start = board_.milliseconds();
    while (!board_.gpioRead(line)) {
        // The unsigned subtraction still gives the elapsed time when the millisecond counter
        // wraps. The loop polls the line without sleeping.
        if (board_.milliseconds() - start > timeoutMs) {
            return false;
        }
    }
    return true;
}

bool DmaQueue::waitChannel(int channel, uint32_t timeoutMs) {
    if (board_.dmaStopped(channel)) {
        return true;
    }
    const uint32_t start = board_.milliseconds();
    while (!board_.dmaStopped(channel)) {
        if (board_.milliseconds() - start > timeoutMs) {
            return false;
        }
    }
    return true;
}

int32_t DmaQueue::runStep(uint32_t channelBytes, int32_t firstError, uint64_t address8, uint32_t totalBytes,
                          uint32_t timeoutMs) {
    // Both channels get half the step size, so a 1024-byte step moves 512 bytes on each.
    board_.dmaSetup(1, channelBytes);
    board_.dmaSetup(2, channelBytes);
    // Error codes count down from firstError: the request line gives firstError, FIFO room gives
    // -1 more, channel 1 gives -2 and channel 2 gives -3. That makes -10..-13 for large steps and
    // -14..-17 for small ones.
    if (!waitLine(gpio::kDmaRequest2, timeoutMs)) {
        debug_.print("vidMemAddrSave = %08x xferSizeSave = %08x\r\n", static_cast<unsigned>(address8),
                     static_cast<unsigned>(totalBytes));
        return firstError;
    }
    if (!waitLine(gpio::kFifoPacketRoom, timeoutMs)) {
        return firstError - 1;
    }
    board_.dmaStart(1);
    board_.dmaStart(2);
    if (!waitChannel(1, timeoutMs)) {
        return firstError - 2;
    }
    if (!waitChannel(2, timeoutMs)) {
        return firstError - 3;
    }
    return 0;
}

int32_t DmaQueue::transfer(uint64_t address8, uint32_t bytes, uint32_t timeoutMs) {
    // A read-modify-write sets the read-out bit and keeps the other control bits as they were.
    const uint16_t control = board_.readFpga(Fpga::Memory, reg::kMemControl);
    board_.writeFpga(Fpga::Memory, reg::kMemControl,
                     static_cast<uint16_t>(control | reg::kMemControlReadOut));
    fifo_.setSource(reg::kFifoSourceDma);
    // High part first, as the memory FPGA latches the address on the low write.
    board_.writeFpga(Fpga::Memory, reg::kMemReadAddr2, static_cast<uint16_t>(address8 >> 32));
    board_.writeFpga(Fpga::Memory, reg::kMemReadAddr1, static_cast<uint16_t>(address8 >> 16));
    board_.writeFpga(Fpga::Memory, reg::kMemReadAddr0, static_cast<uint16_t>(address8));

    int32_t result = 0;
    uint32_t remaining = bytes;
    // With 2600 bytes, two large steps leave 552. The small loop then runs twice (552 to 40, then
    // 40 to 0), so the remainder is rounded up to a multiple of 512.
    while (result == 0 && remaining >= kLargeStep) {
        // address8 and bytes are passed only for the timeout log message.
        result = runStep(kLargeStep / 2, -10, address8, bytes, timeoutMs);
        remaining -= kLargeStep;
    }
    while (result == 0 && remaining > 0) {
        result = runStep(kSmallStep / 2, -14, address8, bytes, timeoutMs);
        // Clamping to zero stops the unsigned count from wrapping when fewer than 512 bytes are
        // left.
        remaining = remaining > kSmallStep ? remaining - kSmallStep : 0;
    }

    // This cleanup also runs after a failed step, so the read-out bit is always cleared and the
    // FIFO returns to its processor source.
    const uint16_t after = board_.readFpga(Fpga::Memory, reg::kMemControl);
    board_.writeFpga(Fpga::Memory, reg::kMemControl, static_cast<uint16_t>(after & ~reg::kMemControlReadOut));
    fifo_.setSource(0);
    fifo_.setSource(reg::kFifoSourceProcessor);
    return result;
}

} // namespace brisa
