// Shared pieces of the driver tests that run against real brisa processes.
#pragma once

#include "tests/support/BrisaProcess.h"
#include "vidhost/CKyDrv.h"
#include "vidhost/SimTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vidhost::test {

// Records every event the driver posts.
class RecordingSink final : public INotifySink {
public:
    // One posted notification; the defaulted equality compares all three fields, so waitFor
    // matches only the same message with identical wParam and lParam.
    struct Event {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Event&) const = default;
    };

    // Appends under the mutex and wakes every waiter once the lock is released; the driver may
    // call this from any of its threads.
    void post(std::uint32_t messageId, std::uintptr_t wParam, std::intptr_t lParam) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({messageId, wParam, lParam});
        }
        changed_.notify_all();
    }

    // Waits until an event equal to `wanted` has been posted.
    bool waitFor(const Event& wanted, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        // The predicate scans the whole history on each wake-up, so an event posted before waitFor
        // was called also counts; false means the timeout passed with no match.
        return changed_.wait_for(lock, timeout, [&] {
            for (const Event& e : events_) {
                if (e == wanted) {
                    return true;
                }
            }
            return false;
        });
    }

    // Returns a copy taken under the lock, so a test can inspect it while the driver keeps
    // posting.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Builds a driver whose only transport is a simulated one over simDir, and calls VIRK_InitSys
// before returning it so tests can start on camera calls at once; the InitSys result is discarded.
inline std::unique_ptr<CKyDrv> makeSimDriver(const std::filesystem::path& simDir) {
    std::vector<std::unique_ptr<ITransport>> transports;
    transports.push_back(std::make_unique<SimTransport>(simDir));
    auto driver = std::make_unique<CKyDrv>(std::move(transports));
    driver->VIRK_InitSys();
    return driver;
}

// Fields not set here keep the defaults of Options; model is 512 unless given.
inline kestryl::test::BrisaProcess::Options
cameraOptions(const std::string& name, const std::filesystem::path& simDir, int model = 512) {
    kestryl::test::BrisaProcess::Options options;
    options.name = name;
    options.simDir = simDir;
    options.model = model;
    return options;
}

// Forwards to the process helper so driver tests poll with the same 30 s default.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return kestryl::test::BrisaProcess::waitUntil(condition, timeout);
}

// The frame number burnt into the first 64 pixels of every simulated frame: 32 bits, then their
// complement, one pixel per bit (bright = 1).
inline bool frameCode(const std::uint8_t* pixels, std::uint32_t& number) {
    // Bit i of the number comes from pixel i and bit i of the complement from pixel 32 + i, a
    // pixel above 127 reading as 1. Number 5 needs pixels 0 and 2 bright and, in the second half,
    // every pixel bright but 32 and 34. The result is true only when both halves agree; number is
    // written even when they do not.
    std::uint32_t value = 0;
    std::uint32_t complement = 0;
    for (int i = 0; i < 32; ++i) {
        value |= (pixels[i] > 127 ? 1u : 0u) << i;
        complement |= (pixels[32 + i] > 127 ? 1u : 0u) << i;
    }
    number = value;
    return value == ~complement;
}

// Filled by recordSegment: the segment number from CreateSegment, its inclusive frame range and
// the bytes per frame.
struct Recording {
    std::int32_t segment = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t frameSize = 0;
};

// Records one segment: AOI width x height, `capacity` frames, trigger in the middle.
inline bool recordSegment(IKyDrv& driver, std::int32_t camId, std::int32_t capacity, std::int32_t width,
                          std::int32_t height, Recording& recording, std::string& failure) {
    std::int32_t status = 0;
    // The AOI bounds are inclusive, so a 256 x 256 area passes 255 and 255 as its bottom and
    // right.
    driver.VIRK_SetAoi(camId, 0, 0, 0, height - 1, width - 1, &status);
    if (status < 0) {
        failure = "SetAoi gave " + std::to_string(status);
        return false;
    }
    // The status of SetFps is not checked; a refused rate shows up only through the later checks.
    driver.VIRK_SetFps(camId, 0, 2000, &status);
    driver.VIRK_CreateSegment(camId, capacity, &status);
    // CreateSegment answers with the new segment number in status; only 1 to 32 is taken as
    // success, so 0 and negative codes fail.
    if (status < 1 || status > 32) {
        failure = "CreateSegment gave " + std::to_string(status);
        return false;
    }
    recording.segment = status;
    driver.VIRK_SetTriggerValP(camId, recording.segment, 50, &status);
    driver.VIRK_EnterArmState(camId, recording.segment, &status);
    if (status != 0) {
        failure = "EnterArmState gave " + std::to_string(status);
        return false;
    }
    // Let the ring fill before the trigger, so the whole capacity holds frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver.VIRK_Trigger(camId, &status);
    if (status != 0) {
        failure = "Trigger gave " + std::to_string(status);
        return false;
    }
    // Status is preset to -1 so a call that writes nothing never passes; 4 is the state the
    // failure message calls RECD.
    const bool recorded = waitUntil([&] {
        std::int32_t state = -1;
        driver.VIRK_GetStatus(camId, recording.segment, &state);
        return state == 4;
    });
    if (!recorded) {
        failure = "the segment never reached RECD";
        return false;
    }
    driver.VIRK_GetFrameRange(camId, recording.segment, &recording.first, &recording.last, &status);
    driver.VIRK_GetFrameSize(camId, recording.segment, &recording.frameSize);
    // Each frame must be width * height plus 384 bytes: 256 x 256 gives 65920. A last below first
    // means an empty range.
    if (status != 0 || recording.last < recording.first || recording.frameSize != width * height + 384) {
        failure = "frame range " + std::to_string(recording.first) + ".." + std::to_string(recording.last) +
                  ", frame size " + std::to_string(recording.frameSize);
        return false;
    }
    return true;
}

} // namespace vidhost::test
