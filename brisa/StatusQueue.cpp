/*
 * Keeps a 16-slot ring of camera states under one mutex; pop hands states out in order but keeps
 * the last one, flagged as read, so repeated polls keep seeing it until a newer state arrives.
 */
#include "brisa/StatusQueue.h"

namespace brisa {

StatusQueue::StatusQueue() {
    reset(0);
}

void StatusQueue::reset(int state) {
    std::lock_guard lock(mutex_);
    entries_.fill(-1);
    head_ = 0;
    tail_ = 0;
    count_ = 0;
    lastEntryRead_ = false;
    // The queue is never empty after a reset, so the first poll returns this state.
    pushLocked(state);
}

void StatusQueue::push(int state) {
    std::lock_guard lock(mutex_);
    pushLocked(state);
}

void StatusQueue::pushLocked(int state) {
    // Example: once the single entry 3 has been popped, push(4) moves head past 3, and the next
    // pop returns 4 instead of 3 again.
    if (count_ == 1 && lastEntryRead_) {
        head_ = (head_ + 1) % kCapacity;
        count_ = 0;
    }
    lastEntryRead_ = false;
    if (count_ == kCapacity) {
        // Full: drop the oldest unread state rather than overwrite the newest.
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    entries_[static_cast<size_t>(tail_)] = state;
    tail_ = (tail_ + 1) % kCapacity;
    ++count_;
}

int StatusQueue::pop() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) {
        return -1;
    }
    const int state = entries_[static_cast<size_t>(head_)];
    if (count_ > 1) {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    } else {
        lastEntryRead_ = true;
    }
    return state;
}

int StatusQueue::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace brisa
