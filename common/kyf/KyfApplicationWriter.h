// The application's own KYF writers (cameras whose driver writes no recording file): chunks in
// the order 0, 1, 2, 3, 5, 4..., every check value kNoChecksum. A streaming recording writes the
// segment's last frame as a placeholder and patches it when the stream ends.
#pragma once

#include "common/kyf/KyfWriter.h"
#include "common/link/FrameHeader.h"
#include "common/link/LinkDateTime.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestryl::kyf {

// What the application writers put into the segment control record; every other byte is 0.
struct ApplicationSegment {
    std::int32_t aoiTop = 0, aoiLeft = 0, aoiBottom = 0, aoiRight = 0;
    std::int32_t fps = 0;
    std::int32_t shutter = 0;
    std::int32_t gain = 0;
    link::LinkDateTime triggerTime;
};

std::array<std::uint8_t, kSegmentRecordSize> buildApplicationSegmentRecord(const ApplicationSegment& segment);

// The 384-byte frame header the application writers build for each frame: the buffer's time
// stamp, the time since the trigger frame and the measured frame rate; all other bytes 0.
std::array<std::uint8_t, link::kFrameHeaderSize>
buildApplicationFrameHeader(std::int32_t timeStamp, float frameTimeMs, std::int32_t measuredFps);

// Threading: one thread at a time, like KyfWriter.
class KyfApplicationWriter {
public:
    struct Leading {
        std::span<const std::uint8_t> settings; // 216 bytes
        std::int32_t firstFrame = 0;
        std::int32_t lastFrame = 0;                   // a placeholder when streaming
        std::span<const std::uint8_t> segmentRecord;  // 136 bytes
        std::span<const std::uint8_t> blackReference; // 384 header bytes + one byte per sensor pixel
        std::span<const std::uint8_t> hostData;       // 1024 bytes
    };

    bool create(const std::string& path);
    // Chunks 0, 1, 2, 3 and 5, remembering where chunk 2's last frame number lies.
    bool writeLeading(const Leading& leading);
    // One frame chunk: its 384-byte header followed by its pixels.
    bool writeFrame(std::span<const std::uint8_t> header, std::span<const std::uint8_t> pixels);
    // Streaming: flushes after each frame whose transfer buffer index is a multiple of
    // min(fps, 512). False (error() "Flush Failed ...") when that flush failed; writing may go on.
    bool flushIfDue(std::int64_t transferIndex, std::int32_t fps);
    // Writes the final last frame number over the placeholder.
    bool patchLastFrame(std::int32_t lastFrame);
    bool flush();
    bool close();

    std::uint64_t lastFrameOffset() const { return lastFrameOffset_; }
    std::uint64_t bytesWritten() const { return writer_.bytesWritten(); }
    const std::string& error() const { return error_.empty() ? writer_.error() : error_; }

    static constexpr std::int32_t kMaxFlushInterval = 512;

private:
    KyfWriter writer_;
    std::uint64_t lastFrameOffset_ = 0;
    std::vector<std::uint8_t> frame_;
    std::string error_;
};

} // namespace kestryl::kyf
