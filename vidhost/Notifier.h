// Camera events for the host: the registered sink, the four enables and a queue that is posted
// only once the command lock has been released.
#pragma once

#include "vidhost/IKyDrv.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vidhost {

// Threading: every member may be called from any thread. queue() is called while the driver
// holds its command lock; flush() is called after it has been released, so the sink never runs
// under the lock. flush() posts in queue order.
class Notifier {
public:
    static constexpr int kEnableCount = 4;

    // Stores the target and switches device events on (enable 0).
    void setTarget(INotifySink* sink, std::uint32_t messageId);
    // Index 0..3: switches that kind on and returns true; any other index changes nothing.
    bool enable(std::int32_t index);
    bool isEnabled(int index) const;

    // Queues an event of the given kind if that kind is enabled and a target is set.
    void queue(NotifyEvent kind, std::uintptr_t wParam);
    void flush();

private:
    struct Message {
        INotifySink* sink;
        std::uint32_t messageId;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    mutable std::mutex mutex_; // guards the target and the queue
    INotifySink* sink_ = nullptr;
    std::uint32_t messageId_ = 0;
    std::array<std::atomic<bool>, kEnableCount> enables_{};
    std::deque<Message> pending_;
    std::mutex flushMutex_; // keeps posts in queue order across flushing threads
};

} // namespace vidhost
