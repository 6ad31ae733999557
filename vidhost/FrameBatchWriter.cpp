/*
 * Double-buffers a download's frames: the save thread fills one buffer while run writes the other
 * to the KyfWriter. Buffer indexes move between the free and submitted queues under mutex_, and
 * every change wakes both sides through changed_. After a failed write, the remaining batches are
 * dropped and acquire returns nullptr.
 */
#include "vidhost/FrameBatchWriter.h"

namespace vidhost {

FrameBatchWriter::FrameBatchWriter(kestryl::kyf::KyfWriter& writer, std::size_t slotSize,
                                   std::size_t frameSize, std::size_t batchFrames)
    : writer_(writer), slotSize_(slotSize), frameSize_(frameSize) {
    for (std::size_t i = 0; i < 2; ++i) {
        buffers_.emplace_back(slotSize * batchFrames);
        freeBuffers_.push_back(i);
    }
    // The thread starts only after both buffers exist, because run reads buffers_ without the
    // lock.
    thread_ = std::thread([this] { run(); });
}

FrameBatchWriter::~FrameBatchWriter() {
    finish();
}

std::uint8_t* FrameBatchWriter::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !freeBuffers_.empty(); });
    if (failed_) {
        return nullptr;
    }
    acquired_ = freeBuffers_.front();
    freeBuffers_.pop_front();
    return buffers_[acquired_].data();
}

void FrameBatchWriter::submit(std::size_t frames) {
    {
        std::lock_guard lock(mutex_);
        submitted_.emplace_back(acquired_, frames);
    }
    changed_.notify_all();
}

void FrameBatchWriter::release() {
    {
        std::lock_guard lock(mutex_);
        freeBuffers_.push_back(acquired_);
    }
    changed_.notify_all();
}

bool FrameBatchWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        // Waits until the queue is empty and the last batch is written before setting stopping_; a
        // second call, such as the one from the destructor, finds the thread already joined and
        // only reports failed_.
        changed_.wait(lock, [this] { return submitted_.empty() && !writing_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    return !failed_;
}

void FrameBatchWriter::run() {
    while (true) {
        std::pair<std::size_t, std::size_t> batch;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !submitted_.empty(); });
            if (submitted_.empty()) {
                return;
            }
            batch = submitted_.front();
            submitted_.pop_front();
            // writing_ is set under the same lock as the pop, so finish cannot see an idle writer
            // between the pop and the write.
            writing_ = true;
            skip = failed_;
        }
        bool ok = true;
        const std::uint8_t* data = buffers_[batch.first].data();
        // Slot k starts at k * slotSize_, and only its first frameSize_ bytes are written; the
        // buffer goes back to the free list even when the batch was skipped.
        for (std::size_t k = 0; k < batch.second && ok && !skip; ++k) {
            ok = writer_.writeChunk(kestryl::kyf::ChunkType::Frame, {data + k * slotSize_, frameSize_});
        }
        {
            std::lock_guard lock(mutex_);
            failed_ = failed_ || !ok;
            writing_ = false;
            freeBuffers_.push_back(batch.first);
        }
        changed_.notify_all();
    }
}

} // namespace vidhost
