// Download to file: one save thread per camera writes a segment's frames into a KYF file.
#pragma once

#include "vidhost/CameraSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vidhost {

// States of a save job, as VIRK_GetSaveFileStatus reports them.
enum SaveState : std::int32_t {
    SAVE_NOT_STARTED = 0,
    SAVE_RUNNING = 1,
    SAVE_DONE = 2,
    SAVE_COULD_NOT_START = 3, // file or memory failure
    SAVE_ABORTED = 4,         // aborted by the host, or cut short because the camera or the disk failed
};

// One camera's save job. The thread talks to the camera through the camera session, whose
// operations take the command lock per command (never across a whole batch loop), so the host
// can use other cameras between batches.
//
// Threading: start/status/abort are called by the driver from any thread; the job's fields are
// atomics or guarded by mutex_. The save thread is joined before a new one starts and when the
// job is destroyed.
class SaveJob {
public:
    // Frames per ReadFrames command of the download.
    static constexpr std::int32_t kBatchFrames = 8;
    static constexpr std::chrono::milliseconds kStartTimeout{5000};
    static constexpr std::chrono::milliseconds kAbortTimeout{5000};

    // Called on the save thread each time the percent changes (a progress display); it must not
    // wait for the save itself.
    using ProgressObserver = std::function<void(std::int32_t camId, std::int32_t percent)>;

    explicit SaveJob(CameraSession& session) : session_(session) {}
    ~SaveJob();
    SaveJob(const SaveJob&) = delete;
    SaveJob& operator=(const SaveJob&) = delete;

    // Starts the save thread and waits until it has started: 0 when it runs, -1 when it could not
    // start, did not report in time, or a save of this camera is still running.
    std::int32_t start(std::int32_t camId, std::int32_t segment, std::int32_t firstFrame,
                       std::int32_t lastFrame, const std::string& fileName);

    // Sets the abort request and waits up to 5 s for the thread to end.
    void abort();
    // Sets the abort request without waiting; the save stops after the batch of its next pass.
    void requestAbort() { abortRequested_ = true; }
    void setProgressObserver(ProgressObserver observer);

    // False when no job was started or the job failed before its frames (thread result -1).
    bool visible() const;
    std::int32_t state() const { return state_; }
    std::int32_t percent() const { return percent_; }

    // Why the last save could not start or stopped short ("" when it did not, or still runs).
    std::string failure() const;
    // How long the running save has been waiting for its camera (zero when it is not waiting),
    // and how long the camera may stay silent before the save gives up on it.
    std::chrono::milliseconds waitingFor() const;
    std::chrono::milliseconds giveUpAfter() const { return std::chrono::milliseconds(giveUpAfterMs_.load()); }

private:
    // Marks the save as waiting for its camera for the life of one camera operation.
    class CameraWait {
    public:
        explicit CameraWait(SaveJob& job);
        ~CameraWait();
        CameraWait(const CameraWait&) = delete;
        CameraWait& operator=(const CameraWait&) = delete;

    private:
        SaveJob& job_;
    };

    void run();
    void setPercent(std::int32_t percent);
    void setFailure(const std::string& text);
    void finish(std::int32_t state, std::int32_t threadResult);
    void signalStarted();
    // Empty when the batch arrived, else why it did not.
    std::string transferBatch(std::int32_t frame, std::int32_t batch, std::size_t slot,
                              std::uint8_t* destination);
    std::string cameraText() const;

    CameraSession& session_;

    std::int32_t camId_ = 0;
    std::int32_t segment_ = 0;
    std::int32_t firstFrame_ = 0;
    std::int32_t lastFrame_ = 0;
    std::string fileName_;

    std::atomic<std::int32_t> percent_{0};
    std::atomic<std::int32_t> state_{SAVE_NOT_STARTED};
    std::atomic<std::int32_t> threadResult_{0};
    std::atomic<bool> abortRequested_{false};
    std::atomic<std::int64_t> waitingSinceMs_{0}; // steady clock; 0 while not waiting
    std::atomic<std::int64_t> giveUpAfterMs_{0};
    bool everStarted_ = false;
    ProgressObserver observer_; // set before a save starts

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false; // guarded by mutex_: the thread has reported (running or failed)
    bool running_ = false; // guarded by mutex_: the thread reached its frames' file
    bool finished_ = true; // guarded by mutex_
    std::string failure_;  // guarded by mutex_
    std::thread thread_;
};

} // namespace vidhost
