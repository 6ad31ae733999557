#pragma once
// Restart through the watchdog (command 69) and the hang procedure after a DMA
// or capture time-out: dump the FPGA state, restart, stop serving.
//
// Threading: main thread only.

#include <cstdint>

namespace brisa {

class ICameraBoard;
class DebugOutput;

class Restart {
public:
    static constexpr uint32_t kRebootWaitMs = 100;
    static constexpr uint32_t kHangWaitMs = 10;

    Restart(ICameraBoard& board, DebugOutput& debug) : board_(board), debug_(debug) {}

    void restart(uint32_t waitMs);
    // Dumps the capture, DMA, arbiter, commander status and DMA address, then
    // restarts and waits for it; returns only on a board that cannot restart
    // the process (in-process simulation).
    void hang();
    bool pending() const { return pending_; }

private:
    ICameraBoard& board_;
    DebugOutput& debug_;
    bool pending_ = false;
};

} // namespace brisa
