#pragma once
// The USB FIFO as the camera processor drives it: CPU FPGA data port, FIFO
// select lines and the empty/room lines.
//
// Threading: main thread only.

#include <cstdint>
#include <span>

namespace brisa {

class ICameraBoard;
class DebugOutput;

class UsbFifo {
public:
    enum class Direction { ReadCommand, WriteReply, WriteData };

    UsbFifo(ICameraBoard& board, DebugOutput& debug) : board_(board), debug_(debug) {}

    // Sets the FIFO source to processor access and enables the interface.
    void initialise();
    // Clears and sets the interface enable bit (after a USB reset by the host).
    void reinitialise();
    // FIFO source field of the CPU FPGA control register (0 is written first).
    void setSource(uint16_t source);

    bool commandWaiting();
    // Reads 256 words (one 512-byte packet). False when the FIFO stayed empty
    // for timeoutMs while waiting for a word (the host went away mid-packet).
    bool readPacket(std::span<uint8_t, 512> packet, uint32_t timeoutMs = kWordTimeoutMs);

    static constexpr uint32_t kWordTimeoutMs = 10000;
    // Writes 256 words of a reply.
    void writeReply(std::span<const uint8_t, 512> packet);
    // Processor data stream (status 1001): ceil(n / 512) packets, the last one
    // padded with zero words.
    void writeDataStream(std::span<const uint8_t> data);

private:
    void select(Direction direction);
    void waitHigh(int line);

    ICameraBoard& board_;
    DebugOutput& debug_;
};

} // namespace brisa
