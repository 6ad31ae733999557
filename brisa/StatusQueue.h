#pragma once
// Ring of the last camera states for the host's GetStatus(0) polls, so the host
// sees every intermediate state (REC then RECD) in order and the last state
// stays readable.
//
// Threading: every member takes the internal lock; safe from any thread.

#include <array>
#include <mutex>

namespace brisa {

class StatusQueue {
public:
    static constexpr int kCapacity = 16;

    StatusQueue();

    // All entries -1, empty, then `state` pushed.
    void reset(int state);
    // Appends a state. A last entry the host has already read is dropped first,
    // so it is not reported twice; when all 16 entries are unread the oldest
    // is dropped so the newest states survive.
    void push(int state);
    // -1 when empty; the last entry is returned without being removed (and
    // remembered as read).
    int pop();
    int count() const;

private:
    void pushLocked(int state);

    mutable std::mutex mutex_;
    std::array<int, kCapacity> entries_{};
    int head_ = 0;
    int tail_ = 0;
    int count_ = 0;
    bool lastEntryRead_ = false;
};

} // namespace brisa
