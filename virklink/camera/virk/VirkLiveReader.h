#pragma once
// Reads a VIRK camera's next live frame ahead, on a worker thread, while the GUI thread turns
// the previous one into a display image: live view then costs the slower of the two stages per
// frame instead of their sum.
//
// A read is asked for with a tag (the camera's live-frame generation and segment); Take hands
// over the finished frame only when its tag still matches and it is fresh, else nothing, and
// the caller reads the frame itself. The frame buffer is swapped, never copied.
//
// Threading: Start, Take and Stop are called on the GUI thread (by the camera that owns the
// reader); the worker thread touches only the request, the result and the driver, which may be
// called from any thread. The destructor stops and joins the worker.

#include "virklink/camera/CameraRecords.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TCKyDrv;

class VirkLiveReader {
public:
    struct Tag {
        uint64_t Generation = 0;
        int32_t CameraId = 0;
        int32_t SegmentId = 0;
        bool operator==(const Tag&) const = default;
    };

    struct Frame {
        int32_t FrameBytes = 0; // what VIRK_GetFrameSize said before the read
        int32_t Status = 0;     // VIRK_GetImage's result (1006: data delivered)
    };

    explicit VirkLiveReader(TCKyDrv& driver);
    ~VirkLiveReader();
    VirkLiveReader(const VirkLiveReader&) = delete;
    VirkLiveReader& operator=(const VirkLiveReader&) = delete;

    // Starts reading live frame 0 for `tag` into the reader's buffer, unless a read is running.
    void Start(const Tag& tag);
    // Waits for a running read with this tag; when a frame read for `tag` completed at most
    // `maxAge` ago, swaps its bytes into `pixels` and returns true. A frame with another tag
    // or too old is dropped.
    bool Take(const Tag& tag, std::chrono::milliseconds maxAge, TByteArray& pixels, Frame& frame);
    // Drops whatever was read or is being read.
    void Forget();
    bool Uses(const TCKyDrv& driver) const { return &driver_ == &driver; }

private:
    void Run();

    TCKyDrv& driver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool requested_ = false;
    bool reading_ = false;
    bool ready_ = false;
    Tag tag_;
    Frame frame_;
    TByteArray buffer_;
    std::chrono::steady_clock::time_point readAt_;
    std::thread worker_;
};
