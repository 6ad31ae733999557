/*
 * Runs a given pass on its own thread, once each kPeriod or at once after wake, until stop. The
 * flags under mutex_ carry the stop and wake requests to the thread's wait.
 */
#include "vidhost/Watcher.h"

namespace vidhost {

void Watcher::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    stopRequested_ = false;
    wakeRequested_ = false;
    thread_ = std::thread([this] { run(); });
}

void Watcher::stop() {
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        stopRequested_ = true;
        // The thread is moved out and joined only after the lock is released, because run needs
        // mutex_ to see stopRequested_; joining under the lock would deadlock.
        ending = std::move(thread_);
    }
    changed_.notify_all();
    ending.join();
}

void Watcher::wake() {
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    changed_.notify_all();
}

bool Watcher::isRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void Watcher::run() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kPeriod, [this] { return stopRequested_ || wakeRequested_; });
            if (stopRequested_) {
                return;
            }
            wakeRequested_ = false;
        }
        // The pass runs unlocked, so a wake during it is kept and makes the next wait return at
        // once.
        pass_();
    }
}

} // namespace vidhost
