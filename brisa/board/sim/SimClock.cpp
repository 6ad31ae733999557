/*
 * Supplies board time in microseconds: in virtual mode from an atomic counter that only sleepUs
 * moves forward, otherwise from steady-clock time since construction; sleepUs really sleeps only
 * in real mode.
 */
#include "brisa/board/sim/SimClock.h"

#include <thread>

namespace brisa::sim {

SimClock::SimClock(bool virtualTime) : virtual_(virtualTime), start_(std::chrono::steady_clock::now()) {}

uint64_t SimClock::nowUs() {
    if (virtual_) {
        return virtualUs_.load();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void SimClock::sleepUs(uint64_t us) {
    if (virtual_) {
        virtualUs_.fetch_add(us);
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

} // namespace brisa::sim
