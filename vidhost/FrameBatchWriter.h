// Writes a download's frame batches to its KYF file on a thread of its own, so the next batch
// comes off the link while the previous one goes to the disk.
#pragma once

#include "common/kyf/KyfWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vidhost {

// Two staging buffers of `batchFrames` slots each: one being filled by the save thread, one
// being written. Frames are written in submission order, each as one frame chunk of
// `frameSize` bytes taken from the start of its slot.
//
// Threading: acquire/submit/release/finish belong to one thread (the save thread); the writing
// runs on the object's own thread. The KyfWriter is used only by that thread until finish().
class FrameBatchWriter {
public:
    // Throws std::bad_alloc when the buffers cannot be allocated.
    FrameBatchWriter(kestryl::kyf::KyfWriter& writer, std::size_t slotSize, std::size_t frameSize,
                     std::size_t batchFrames);
    ~FrameBatchWriter();
    FrameBatchWriter(const FrameBatchWriter&) = delete;
    FrameBatchWriter& operator=(const FrameBatchWriter&) = delete;

    // A free buffer for the next batch (waits while both are in use); nullptr once a write failed.
    std::uint8_t* acquire();
    // Queues the acquired buffer holding `frames` frames.
    void submit(std::size_t frames);
    // Returns the acquired buffer unwritten (its transfer failed).
    void release();
    // Waits until every submitted batch is written; false if any write failed.
    bool finish();

private:
    void run();

    kestryl::kyf::KyfWriter& writer_;
    const std::size_t slotSize_;
    const std::size_t frameSize_;
    std::vector<std::vector<std::uint8_t>> buffers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> freeBuffers_;                       // guarded by mutex_
    std::deque<std::pair<std::size_t, std::size_t>> submitted_; // buffer, frames; guarded by mutex_
    bool writing_ = false;                                      // guarded by mutex_
    bool failed_ = false;                                       // guarded by mutex_
    bool stopping_ = false;                                     // guarded by mutex_
    std::size_t acquired_ = 0;                                  // save thread only
    std::thread thread_;
};

} // namespace vidhost
