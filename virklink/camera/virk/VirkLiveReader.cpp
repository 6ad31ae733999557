/*
 * Runs live-frame reads on one worker thread that the constructor starts. Start posts a request
 * under mutex_; the worker claims it, reads the frame size and image with the lock released, then
 * swaps the bytes into buffer_ and marks the result ready. Take waits until no read is pending or
 * running, then hands the frame over only when the tag matches and the frame is fresh. Forget
 * makes any current or running result unclaimable. The flags requested_, reading_ and ready_ are
 * guarded by mutex_, and changed_ is notified after each change that another thread waits on.
 */
#include "virklink/camera/virk/VirkLiveReader.h"

#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/settings/LogHelpers.h"

#include <QString>

namespace {
// A live frame carries its header again in front of the pixels.
constexpr int32_t kHeaderBytes = 384;
} // namespace

// worker_ is the last member, so the thread starts only after the mutex, flags and buffer are
// initialised.
VirkLiveReader::VirkLiveReader(TCKyDrv& driver) : driver_(driver), worker_([this] { Run(); }) {}

VirkLiveReader::~VirkLiveReader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void VirkLiveReader::Start(const Tag& tag) {
    {
        std::lock_guard lock(mutex_);
        // A Start while a read is pending or running is dropped, and the earlier tag stays.
        if (requested_ || reading_)
            return;
        tag_ = tag;
        ready_ = false;
        requested_ = true;
    }
    changed_.notify_all();
}

bool VirkLiveReader::Take(const Tag& tag, std::chrono::milliseconds maxAge, TByteArray& pixels,
                          Frame& frame) {
    std::unique_lock lock(mutex_);
    if (!(tag_ == tag))
        return false;
    // A read for this tag that is asked for or running is waited for: it is at most one frame.
    changed_.wait(lock, [this] { return !requested_ && !reading_; });
    if (!ready_ || !(tag_ == tag))
        return false;
    ready_ = false;
    // Age counts from the end of the read. A stale frame is consumed (ready_ cleared) but not
    // handed over, and its bytes stay in buffer_.
    if (std::chrono::steady_clock::now() - readAt_ > maxAge)
        return false;
    pixels.swap(buffer_);
    frame = frame_;
    return true;
}

void VirkLiveReader::Forget() {
    std::lock_guard lock(mutex_);
    // A read that is running finishes, but its frame no longer matches any tag.
    tag_.Generation = ~uint64_t{0};
    ready_ = false;
}

void VirkLiveReader::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || requested_; });
        if (stop_)
            return;
        requested_ = false;
        reading_ = true;
        const Tag tag = tag_;
        TByteArray buffer;
        // The read goes into buffer_'s storage, swapped out so memory handed back by Take is
        // reused. The lock is released during the driver calls, so Start and Forget do not block
        // on them.
        buffer.swap(buffer_);
        lock.unlock();

        Frame frame;
        LogCall(QStringLiteral("VIRK_GetFrameSize()"));
        driver_.VIRK_GetFrameSize(tag.CameraId, tag.SegmentId, &frame.FrameBytes);
        // A size below the header length gives Status -1 and no image read.
        if (frame.FrameBytes >= kHeaderBytes) {
            buffer.resize(static_cast<std::size_t>(frame.FrameBytes));
            LogCall(QStringLiteral("VIRK_GetImage()"));
            driver_.VIRK_GetImage(tag.CameraId, tag.SegmentId, 0, buffer.data(), frame.FrameBytes,
                                  &frame.Status);
        } else {
            frame.Status = -1;
        }

        lock.lock();
        buffer_.swap(buffer);
        frame_ = frame;
        readAt_ = std::chrono::steady_clock::now();
        reading_ = false;
        ready_ = true;
        changed_.notify_all();
    }
}
