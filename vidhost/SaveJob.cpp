#include "vidhost/SaveJob.h"

#include "common/kyf/KyfWriter.h"
#include "common/link/CommandPacket.h"
#include "common/link/DataStream.h"
#include "common/link/LinkStatus.h"
#include "vidhost/FrameBatchWriter.h"

#include <new>

namespace vidhost {
namespace {

using namespace kestryl::link;
namespace kyf = kestryl::kyf;

constexpr std::size_t kSettingsSize = 216;
constexpr std::size_t kSegmentRecordSize = 136;
constexpr std::size_t kSensorWidthOffset = 162;
constexpr std::size_t kSensorHeightOffset = 198;
// A user data area beyond this is not believed (the camera's is 1024 bytes).
constexpr std::int32_t kMaxUserDataSize = 1 << 20;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

SaveJob::~SaveJob() {
    abortRequested_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SaveJob::visible() const {
    std::lock_guard lock(mutex_);
    return everStarted_ && threadResult_ != -1;
}

std::int32_t SaveJob::start(std::int32_t camId, std::int32_t segment, std::int32_t firstFrame,
                            std::int32_t lastFrame, const std::string& fileName) {
    std::unique_lock lock(mutex_);
    if (!finished_) {
        return -1; // one download per camera at a time: its commands would interleave
    }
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
    started_ = false;
    running_ = false;
    finished_ = false;
    everStarted_ = true;
    thread_ = std::thread([this] { run(); });
    const bool reported = changed_.wait_for(lock, kStartTimeout, [this] { return started_; });
    if (!reported) {
        // The thread cannot be killed; ask it to stop at its next pass and give it time.
        abortRequested_ = true;
        changed_.wait_for(lock, kAbortTimeout, [this] { return finished_; });
        return -1;
    }
    return running_ ? 0 : -1;
}

void SaveJob::abort() {
    std::unique_lock lock(mutex_);
    if (!everStarted_) {
        return;
    }
    abortRequested_ = true;
    changed_.wait_for(lock, kAbortTimeout, [this] { return finished_; });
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

bool SaveJob::transferBatch(std::int32_t frame, std::int32_t batch, std::size_t slot, std::uint8_t* destination) {
    OperationScope operation(link_);
    if (!link_.validate(camId_)) {
        return false;
    }
    const Exchange exchange =
        link_.exchange(camId_, CommandPacket::makeShort(LinkCommand::ReadFrames, {segment_, frame, batch, 0, 0}));
    // Only read when the camera announced the frames: reading after a refusal or a lost reply
    // would only end in the data pipe's 100 s time-out.
    if (!exchange.replied() || exchange.reply.status() != LINK_DATA_DMA) {
        return false;
    }
    return link_.readDataExact(camId_, destination, slot * static_cast<std::size_t>(batch));
}

void SaveJob::run() {
    std::int32_t status = 0;
    std::uint8_t settings[kSettingsSize] = {};
    driver_.VIRK_GetCurrentSettings(camId_, settings, kSettingsSize, &status);
    const std::size_t width = le16(settings + kSensorWidthOffset);
    const std::size_t height = le16(settings + kSensorHeightOffset);
    if (status != 0 || width == 0 || height == 0) {
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    const std::size_t referenceSize = width * height + kFrameHeaderSize;
    std::vector<std::uint8_t> reference;
    try {
        reference.resize(referenceSize);
    } catch (const std::bad_alloc&) {
        finish(SAVE_COULD_NOT_START, -1);
        return;
    }

    driver_.VIRK_GetReferenceFrame(camId_, reference.data(), static_cast<std::int32_t>(referenceSize), &status);
    if (!announcesDataStream(status)) {
        finish(SAVE_COULD_NOT_START, -1); // a file without its black reference would be wrong
        return;
    }

    kyf::KyfWriter writer;
    if (!writer.create(fileName_)) {
        finish(SAVE_COULD_NOT_START, 0);
        return;
    }
    state_ = SAVE_RUNNING;
    signalStarted();

    bool ok = writer.writeFileHeader(0) && writer.writeChunk(kyf::ChunkType::Settings, {settings, kSettingsSize}) &&
              writer.writeChunk(kyf::ChunkType::BlackReference, reference);

    std::int32_t frameSize = -1;
    driver_.VIRK_GetFrameSize(camId_, segment_, &frameSize);
    if (!ok) {
        writer.close();
        finish(SAVE_ABORTED, 0);
        return;
    }
    if (frameSize <= 0) {
        writer.close();
        finish(SAVE_DONE, -1);
        return;
    }

    std::uint8_t record[kSegmentRecordSize] = {};
    driver_.VIRK_GetSegmentControlRecord(camId_, segment_, record, kSegmentRecordSize, &status);
    ok = writer.writeSegment(segment_, firstFrame_, lastFrame_, record);

    std::int32_t userSize = 0;
    driver_.VIRK_GetMaxUserSize(camId_, &userSize);
    if (ok && userSize > 0 && userSize <= kMaxUserDataSize) {
        std::vector<std::uint8_t> userData(static_cast<std::size_t>(userSize));
        driver_.VIRK_GetUserData(camId_, userData.data(), 0, userSize, &status);
        ok = writer.writeChunk(kyf::ChunkType::HostData, userData);
    }

    const auto f = static_cast<std::size_t>(frameSize);
    const std::size_t slot = dataStreamWireSize(f);
    bool aborted = !ok;
    std::unique_ptr<FrameBatchWriter> batches;
    try {
        batches = std::make_unique<FrameBatchWriter>(writer, slot, f, kBatchFrames);
    } catch (const std::bad_alloc&) {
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
        if (lastFrame_ - frame < kBatchFrames - 1) {
            batch = lastFrame_ - frame + 1;
        }
        setPercent(total == 0 ? 0 : static_cast<std::int32_t>(100 * done / total));
        done += batch;
        std::uint8_t* buffer = batches->acquire();
        if (buffer == nullptr) {
            aborted = true; // the disk failed: keep the whole frames written so far
            break;
        }
        if (!transferBatch(static_cast<std::int32_t>(frame), static_cast<std::int32_t>(batch), slot, buffer)) {
            batches->release();
            aborted = true; // the camera failed: keep the whole frames written so far
            break;
        }
        batches->submit(static_cast<std::size_t>(batch));
        frame += batch;
    }
    if (batches && !batches->finish()) {
        aborted = true;
    }
    const bool closed = writer.close();
    finish(aborted || !closed ? SAVE_ABORTED : SAVE_DONE, 0);
}

} // namespace vidhost
