/*
 * Builds the segment control record and frame headers the application fills itself, and wraps a
 * KyfWriter to lay out a recording. The call order is create, then writeLeading once, then
 * writeFrame for each frame (with flushIfDue between frames when streaming), and finally
 * patchLastFrame, flush and close. lastFrameOffset_ ties writeLeading to patchLastFrame: it is
 * zero until the segment chunk is written, and patching is refused while it is zero. Each method's
 * own message goes into error_, which error() shows before the underlying writer's message.
 */
#include "common/kyf/KyfApplicationWriter.h"

#include "common/link/ByteOrder.h"

#include <algorithm>

namespace kestryl::kyf {
namespace {

// Segment control record offsets the application writers fill.
constexpr std::size_t kHasData = 4;
constexpr std::size_t kAoiTop = 28;
constexpr std::size_t kAoiLeft = 32;
constexpr std::size_t kAoiBottom = 36;
constexpr std::size_t kAoiRight = 40;
constexpr std::size_t kFps = 52;
constexpr std::size_t kShutter = 56;
constexpr std::size_t kGain = 60;
constexpr std::size_t kTriggerTime = 120;

// Frame header offsets.
constexpr std::size_t kTimeStamp = 0;
constexpr std::size_t kFrameTimeMs = 112;
constexpr std::size_t kMeasuredFps = 116;

} // namespace

std::array<std::uint8_t, kSegmentRecordSize>
buildApplicationSegmentRecord(const ApplicationSegment& segment) {
    // Value-initialised, so every byte the writes below skip stays 0.
    std::array<std::uint8_t, kSegmentRecordSize> record{};
    link::writeLeI32(record, kHasData, 1);
    link::writeLeI32(record, kAoiTop, segment.aoiTop);
    link::writeLeI32(record, kAoiLeft, segment.aoiLeft);
    link::writeLeI32(record, kAoiBottom, segment.aoiBottom);
    link::writeLeI32(record, kAoiRight, segment.aoiRight);
    link::writeLeI32(record, kFps, segment.fps);
    link::writeLeI32(record, kShutter, segment.shutter);
    link::writeLeI32(record, kGain, segment.gain);
    // The trigger time takes exactly LinkDateTime::kSize bytes starting at offset 120, a length
    // fixed at compile time.
    segment.triggerTime.writeTo(
        std::span<std::uint8_t>(record).subspan(kTriggerTime).first<link::LinkDateTime::kSize>());
    return record;
}

std::array<std::uint8_t, link::kFrameHeaderSize>
buildApplicationFrameHeader(std::int32_t timeStamp, float frameTimeMs, std::int32_t measuredFps) {
    // All bytes other than the three fields stay 0.
    std::array<std::uint8_t, link::kFrameHeaderSize> header{};
    link::writeLeI32(header, kTimeStamp, timeStamp);
    link::writeLeF32(header, kFrameTimeMs, frameTimeMs);
    link::writeLeI32(header, kMeasuredFps, measuredFps);
    return header;
}

bool KyfApplicationWriter::create(const std::string& path) {
    error_.clear();
    // Resetting to 0 keeps patchLastFrame from writing into this file at an offset left over from
    // a previous one.
    lastFrameOffset_ = 0;
    return writer_.create(path);
}

bool KyfApplicationWriter::writeLeading(const Leading& leading) {
    error_.clear();
    // Every size is checked before any chunk is written. The black reference only needs its
    // 384-byte header; its pixel part may be any length.
    if (leading.settings.size() != kSettingsSize || leading.segmentRecord.size() != kSegmentRecordSize ||
        leading.hostData.size() != kHostDataSize || leading.blackReference.size() < link::kFrameHeaderSize) {
        error_ = "the settings, segment, black reference or host data block has the wrong size";
        return false;
    }
    if (!writer_.writeFileHeader(kNoChecksum) ||
        !writer_.writeChunkWithCheck(ChunkType::Settings, leading.settings, kNoChecksum)) {
        return false;
    }
    // The last frame number follows the chunk header, the segment number and the first frame.
    const std::uint64_t segmentAt = writer_.bytesWritten();
    if (!writer_.writeSegmentWithCheck(1, leading.firstFrame, leading.lastFrame, leading.segmentRecord,
                                       kNoChecksum)) {
        return false;
    }
    // The last frame number follows the 16-byte chunk header and two int32 prefix fields (segment,
    // first frame). For example, a segment header at byte 1000 puts the field at 1024.
    lastFrameOffset_ = segmentAt + kChunkHeaderSize + 8;
    return writer_.writeChunkWithCheck(ChunkType::BlackReference, leading.blackReference, kNoChecksum) &&
           writer_.writeChunkWithCheck(ChunkType::HostData, leading.hostData, kNoChecksum);
}

bool KyfApplicationWriter::writeFrame(std::span<const std::uint8_t> header,
                                      std::span<const std::uint8_t> pixels) {
    error_.clear();
    if (header.size() != link::kFrameHeaderSize) {
        error_ = "a frame header has " + std::to_string(header.size()) + " bytes instead of " +
                 std::to_string(link::kFrameHeaderSize);
        return false;
    }
    // frame_ is reused from call to call. Header and pixels are joined because each call writes
    // one chunk payload.
    frame_.assign(header.begin(), header.end());
    frame_.insert(frame_.end(), pixels.begin(), pixels.end());
    return writer_.writeChunkWithCheck(ChunkType::Frame, frame_, kNoChecksum);
}

bool KyfApplicationWriter::flushIfDue(std::int64_t transferIndex, std::int32_t fps) {
    // The interval is fps clamped to 1..512. For example, fps 1000 flushes at indices 0, 512, 1024
    // and so on, while fps 0 or below flushes after every frame.
    const std::int64_t interval = std::clamp<std::int64_t>(fps, 1, kMaxFlushInterval);
    if (transferIndex % interval != 0) {
        return true;
    }
    if (!writer_.flush()) {
        error_ = "Flush Failed: " + writer_.error();
        return false;
    }
    return true;
}

bool KyfApplicationWriter::patchLastFrame(std::int32_t lastFrame) {
    error_.clear();
    // Zero means writeLeading has not placed the segment chunk in this file.
    if (lastFrameOffset_ == 0) {
        error_ = "the segment chunk has not been written";
        return false;
    }
    return writer_.patchInt32(lastFrameOffset_, lastFrame);
}

bool KyfApplicationWriter::flush() {
    error_.clear();
    if (!writer_.flush()) {
        error_ = "KYF Final Flush Failed: " + writer_.error();
        return false;
    }
    return true;
}

bool KyfApplicationWriter::close() {
    return writer_.close();
}

} // namespace kestryl::kyf
