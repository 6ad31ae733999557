// The background poller: runs one polling pass every 200 ms (or at once when woken).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vidhost {

// Threading: start, stop and wake may be called from any thread except the watcher thread
// itself (stop joins it). The pass runs on the watcher thread and must not call stop.
class Watcher {
public:
    static constexpr std::chrono::milliseconds kPeriod{200};

    explicit Watcher(std::function<void()> pass) : pass_(std::move(pass)) {}
    ~Watcher() { stop(); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts the thread if it is not running.
    void start();
    // Ends the thread; a pass in progress is finished first.
    void stop();
    void wake();
    bool isRunning() const;

private:
    void run();

    std::function<void()> pass_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopRequested_ = false; // guarded by mutex_
    bool wakeRequested_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace vidhost
