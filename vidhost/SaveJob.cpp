/*
 * Copies a range of one camera segment's frames into a KYF file on a thread of its own. start()
 * launches run() and blocks until the thread reports that the file exists, has ended, or
 * kStartTimeout passes. run() reads the settings, reference frame and frame size, creates the
 * file, writes the header chunks, then moves frames in batches from the session through
 * FrameBatchWriter into the writer. Percent, state and failure text stay readable for polling;
 * CameraWait marks each camera call so waitingFor() can tell how long the camera has been silent,
 * and abortRequested_ is checked once per batch.
 */
#include "vidhost/SaveJob.h"

#include "common/kyf/KyfWriter.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/DataStream.h"
#include "common/link/LinkStatus.h"
#include "common/link/SegmentControlRecord.h"
#include "vidhost/FrameBatchWriter.h"

#include <algorithm>
#include <new>

namespace vidhost {
namespace {

using namespace kestryl::link;
namespace kyf = kestryl::kyf;

// A user data area beyond this is not believed (the camera's is 1024 bytes).
constexpr std::int32_t kMaxUserDataSize = 1 << 20;

// A steady clock, so changes to the wall clock do not disturb wait times.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SaveJob::~SaveJob() {
    // Asks run() to stop at its next batch, then waits for it with no time limit.
    abortRequested_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SaveJob::visible() const {
    std::lock_guard lock(mutex_);
    // A job is hidden after it ended with thread result -1, which run() gives only when it stops
    // before creating the file.
    return everStarted_ && threadResult_ != -1;
}

std::int32_t SaveJob::start(std::int32_t camId, std::int32_t segment, std::int32_t firstFrame,
                            std::int32_t lastFrame, const std::string& fileName) {
    std::unique_lock lock(mutex_);
    if (!finished_) {
        return -1; // one download per camera at a time: its commands would interleave
    }
    // A finished thread is joined before thread_ is reassigned; assigning to a joinable
    // std::thread would call std::terminate.
    if (thread_.joinable()) {
        thread_.join();
    }
    camId_ = camId;
    segment_ = segment;
    firstFrame_ = firstFrame;
    lastFrame_ = lastFrame;
    fileName_ = fileName;
    percent_ = 0;
    state_ = SAVE_NOT_STARTED;
    threadResult_ = 0;
    abortRequested_ = false;
    failure_.clear();
    started_ = false;
    running_ = false;
    finished_ = false;
    everStarted_ = true;
    // All fields are reset before the thread starts; run() takes mutex_ only in signalStarted,
    // setFailure and finish, so it first waits for wait_for to release the lock.
    thread_ = std::thread([this] { run(); });
    const bool reported = changed_.wait_for(lock, kStartTimeout, [this] { return started_; });
    if (!reported) {
        // The thread cannot be killed; ask it to stop at its next pass and give it time.
        abortRequested_ = true;
        // If the thread still has not finished, it keeps running; start refuses new jobs until it
        // finishes, and the next start or the destructor joins it.
        changed_.wait_for(lock, kAbortTimeout, [this] { return finished_; });
        return -1;
    }
    // running_ is set only by signalStarted, so a job that called finish before creating its file
    // returns -1.
    return running_ ? 0 : -1;
}

void SaveJob::abort() {
    std::unique_lock lock(mutex_);
    if (!everStarted_) {
        return;
    }
    abortRequested_ = true;
    changed_.wait_for(lock, kAbortTimeout, [this] { return finished_; });
    // After the timeout an unfinished thread is left joinable, for the next start or the
    // destructor.
    if (finished_ && thread_.joinable()) {
        thread_.join();
    }
}

void SaveJob::signalStarted() {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        running_ = true;
    }
    changed_.notify_all();
}

void SaveJob::setProgressObserver(ProgressObserver observer) {
    std::lock_guard lock(mutex_);
    // The observer is replaced only between jobs, so run() calls it without the lock while a job
    // runs.
    if (finished_) {
        observer_ = std::move(observer);
    }
}

void SaveJob::setPercent(std::int32_t percent) {
    percent_ = percent;
    if (observer_) {
        observer_(camId_, percent);
    }
}

void SaveJob::finish(std::int32_t state, std::int32_t threadResult) {
    // 100 is reported for failed and aborted jobs as well.
    setPercent(100);
    threadResult_ = threadResult;
    state_ = state;
    {
        std::lock_guard lock(mutex_);
        started_ = true; // a job that ends before starting releases the waiting caller too
        finished_ = true;
    }
    changed_.notify_all();
}

std::string SaveJob::cameraText() const {
    return "camera " + std::to_string(camId_);
}

void SaveJob::setFailure(const std::string& text) {
    std::lock_guard lock(mutex_);
    failure_ = text;
}

std::string SaveJob::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

SaveJob::CameraWait::CameraWait(SaveJob& job) : job_(job) {
    // 0 means not waiting, so a clock reading of 0 is stored as 1.
    job_.waitingSinceMs_ = std::max<std::int64_t>(steadyMs(), 1);
}

SaveJob::CameraWait::~CameraWait() {
    job_.waitingSinceMs_ = 0;
}

std::chrono::milliseconds SaveJob::waitingFor() const {
    const std::int64_t since = waitingSinceMs_;
    // Waiting since 10000 ms with the clock at 13500 gives 3500 ms; a negative difference gives 0.
    return std::chrono::milliseconds(since == 0 ? 0 : std::max<std::int64_t>(steadyMs() - since, 0));
}

std::string SaveJob::transferBatch(std::int32_t frame, std::int32_t batch, std::size_t slot,
                                   std::uint8_t* destination) {
    // The wait lasts for the whole readFrames call, so the silence check in lost measures this
    // batch's request.
    CameraWait wait(*this);
    const FramesTransfer transfer = session_.readFrames(camId_, segment_, frame, batch, slot, destination);
    // Frame 64 with a batch of 32 reads "frames 64 to 95".
    const std::string frames = "frames " + std::to_string(frame) + " to " + std::to_string(frame + batch - 1);
    // Why a transfer failed: the camera went away, or it stayed silent past the limit.
    const auto lost = [&](const std::string& what) {
        // The silence limit is checked first, so a timed-out transfer is reported as silence even
        // if the camera also went away.
        if (waitingFor() >= giveUpAfter()) {
            return cameraText() + " sent nothing for " + std::to_string(giveUpAfter().count() / 1000) +
                   " s: " + what;
        }
        if (transfer.cameraGone) {
            return cameraText() + " is gone: " + what;
        }
        return cameraText() + " failed: " + what;
    };
    switch (transfer.outcome) {
    case FramesTransfer::Outcome::Arrived:
        return {};
    case FramesTransfer::Outcome::NoCamera:
        return lost(frames + " were not read");
    case FramesTransfer::Outcome::NoAnswer:
        return lost("no answer to the request for " + frames);
    case FramesTransfer::Outcome::Refused:
        // A refusal is an answer from the camera, so the silence and loss texts do not apply.
        return cameraText() + " refused " + frames + " (status " + std::to_string(transfer.status) + ")";
    case FramesTransfer::Outcome::DataLost:
        return lost("the data of " + frames + " did not arrive");
    }
    // Reached only for a value outside the enumerated outcomes.
    return lost(frames + " were not read");
}

void SaveJob::run() {
    giveUpAfterMs_ = session_.silenceLimit(camId_).count();
    std::int32_t status = 0;
    CameraSettingsRecord::Bytes settings{};
    {
        CameraWait wait(*this);
        status =
            session_.currentSettings(camId_, settings.data(), static_cast<std::int32_t>(settings.size()));
    }
    const CameraSettingsRecord record = CameraSettingsRecord::fromBytes(settings);
    const std::size_t width = record.sensorWidth;
    const std::size_t height = record.sensorHeight;
    // A zero width or height fails the job here, before a reference buffer of header size only
    // would be requested.
    if (status != 0 || width == 0 || height == 0) {
        setFailure(cameraText() + " did not give its settings (status " + std::to_string(status) + ")");
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    // A 1280 x 1024 sensor needs 1310720 bytes plus kFrameHeaderSize.
    const std::size_t referenceSize = width * height + kFrameHeaderSize;
    std::vector<std::uint8_t> reference;
    try {
        reference.resize(referenceSize);
    } catch (const std::bad_alloc&) {
        setFailure("not enough memory for the reference frame of " + cameraText());
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    {
        CameraWait wait(*this);
        status =
            session_.image(camId_, 0, 0, false, reference.data(), static_cast<std::int32_t>(referenceSize));
    }
    if (!announcesDataStream(status)) {
        // A file without its black reference would be wrong.
        setFailure(cameraText() + " did not give its reference frame (status " + std::to_string(status) +
                   ")");
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    // A segment the camera does not know is refused before any file exists.
    std::int32_t frameSize = -1;
    {
        CameraWait wait(*this);
        frameSize = session_.frameSize(camId_, segment_);
    }
    // Zero or a negative status fails the job; LINK_FAILED alone is read as a segment the camera
    // does not have.
    if (frameSize <= 0) {
        setFailure(frameSize == LINK_FAILED
                       ? "segment " + std::to_string(segment_) + " does not exist on " + cameraText()
                       : cameraText() + " did not give the frame size of segment " +
                             std::to_string(segment_) + " (status " + std::to_string(frameSize) + ")");
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    kyf::KyfWriter writer;
    if (!writer.create(fileName_)) {
        setFailure(writer.error());
        // Thread result 0 keeps the job visible, so the host can read why the file could not be
        // created.
        finish(SAVE_COULD_NOT_START, 0);
        return;
    }
    // state_ is set before signalStarted, so the caller of start sees the job running when it
    // returns.
    state_ = SAVE_RUNNING;
    signalStarted();

    // The writes stop at the first failure; later chunks are skipped.
    bool ok = writer.writeFileHeader(0) && writer.writeChunk(kyf::ChunkType::Settings, settings) &&
              writer.writeChunk(kyf::ChunkType::BlackReference, reference);
    if (!ok) {
        setFailure(writer.error());
        // The partial file is closed and kept.
        writer.close();
        finish(SAVE_ABORTED, 0);
        return;
    }

    SegmentControlRecord::Bytes segmentRecord{};
    std::int32_t userSize = 0;
    {
        CameraWait wait(*this);
        // The return value is not checked; the record is written as it stands after the call.
        session_.segmentControlRecord(camId_, segment_, segmentRecord.data(),
                                      static_cast<std::int32_t>(segmentRecord.size()));
    }
    ok = writer.writeSegment(segment_, firstFrame_, lastFrame_, segmentRecord);
    {
        CameraWait wait(*this);
        userSize = session_.maxUserSize(camId_);
    }
    // User data is written only for a size from 1 to kMaxUserDataSize; any other size skips the
    // chunk.
    if (ok && userSize > 0 && userSize <= kMaxUserDataSize) {
        std::vector<std::uint8_t> userData(static_cast<std::size_t>(userSize));
        {
            CameraWait wait(*this);
            session_.transferUserData(camId_, false, userData.data(), nullptr, 0, userSize);
        }
        ok = writer.writeChunk(kyf::ChunkType::HostData, userData);
    }
    // A failure here does not return: aborted skips the frame loop, but the writer is still
    // finished and closed.
    if (!ok) {
        setFailure(writer.error());
    }

    const auto f = static_cast<std::size_t>(frameSize);
    // Each frame occupies a slot of its wire size in the batch buffer, of which f bytes are frame
    // data.
    const std::size_t slot = dataStreamWireSize(f);
    bool aborted = !ok;
    std::unique_ptr<FrameBatchWriter> batches;
    try {
        batches = std::make_unique<FrameBatchWriter>(writer, slot, f, kBatchFrames);
    } catch (const std::bad_alloc&) {
        setFailure("not enough memory for the frames of " + cameraText());
        aborted = true;
    }
    const std::int64_t total = static_cast<std::int64_t>(lastFrame_) - firstFrame_;
    std::int64_t done = 0;
    std::int64_t frame = firstFrame_;
    while (!aborted && frame <= lastFrame_) {
        std::this_thread::yield();
        if (abortRequested_) {
            aborted = true; // this pass's batch is still transferred
        }
        std::int64_t batch = kBatchFrames;
        // The last batch is cut to lastFrame_ - frame + 1 frames: frame 90 with lastFrame_ 100
        // gives 11 whenever kBatchFrames exceeds 11.
        if (lastFrame_ - frame < kBatchFrames - 1) {
            batch = lastFrame_ - frame + 1;
        }
        // Percent comes from the frames done before this batch: first frame 0, last frame 100 and
        // 50 done gives 50; a single frame gives total 0 and 0 percent.
        setPercent(total == 0 ? 0 : static_cast<std::int32_t>(100 * done / total));
        done += batch;
        std::uint8_t* buffer = batches->acquire();
        if (buffer == nullptr) {
            aborted = true; // the disk failed: keep the whole frames written so far
            break;
        }
        const std::string lost =
            transferBatch(static_cast<std::int32_t>(frame), static_cast<std::int32_t>(batch), slot, buffer);
        if (!lost.empty()) {
            // The unused buffer is handed back before stopping, so finish() writes only the
            // batches already submitted.
            batches->release();
            setFailure(lost);
            aborted = true; // the camera failed: keep the whole frames written so far
            break;
        }
        batches->submit(static_cast<std::size_t>(batch));
        frame += batch;
    }
    // finish() writes the batches still pending; its error replaces any camera failure text.
    if (batches && !batches->finish()) {
        setFailure(writer.error()); // the disk's failure is the cause, whatever the camera did after it
        aborted = true;
    }
    if (!writer.close()) {
        setFailure(writer.error());
        aborted = true;
    }
    // Thread result 0 keeps the job visible whether it completed or was aborted.
    finish(aborted ? SAVE_ABORTED : SAVE_DONE, 0);
}

} // namespace vidhost
