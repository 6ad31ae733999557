#pragma once
// Time source of the simulated board: either the real monotonic clock, or a
// virtual clock that only moves when the program waits (in-process use, so a
// 10 s temperature period or a 3 s start-up costs no real time).
//
// Threading: nowUs() and advance() are safe from any thread.

#include <atomic>
#include <chrono>

#include "brisa/board/sim/ISimCaptureDevice.h"

namespace brisa::sim {

class SimClock : public ISimClock {
public:
    explicit SimClock(bool virtualTime);

    uint64_t nowUs() override;
    bool isVirtual() const { return virtual_; }
    // Waits (real clock) or moves the clock forward (virtual clock).
    void sleepUs(uint64_t us);

private:
    bool virtual_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<uint64_t> virtualUs_{0};
};

} // namespace brisa::sim
