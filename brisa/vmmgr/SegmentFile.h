#pragma once
// The segment descriptor file "SegRecrd.bin" in the camera's flash folder: 4632 bytes,
// little-endian: magic, slot count, 34 frame-capacity entries and 33 segment control records.
//
// Threading: main thread only (callers hold the manager's lock while they change the table).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "brisa/vmmgr/SegmentMath.h"
#include "common/link/SegmentControlRecord.h"

namespace brisa {

inline constexpr uint32_t kSegmentFileMagic = 0xD00DF00D;
inline constexpr size_t kSegmentFileBytes = 4632;
inline constexpr size_t kSegmentFileCapacityOffset = 8;
inline constexpr size_t kSegmentFileRecordOffset = 144;
static_assert(kSegmentFileCapacityOffset + 4 * 34 == kSegmentFileRecordOffset);
static_assert(kSegmentFileRecordOffset + kestryl::link::kSegmentControlRecordSize * kSegmentSlots ==
              kSegmentFileBytes);

using SegmentTable = std::array<kestryl::link::SegmentControlRecord, kSegmentSlots>;
using SegmentFileImage = std::array<uint8_t, kSegmentFileBytes>;

struct SegmentFileContents {
    uint32_t magic = 0;
    uint32_t count = 0;
    std::array<uint32_t, 34> capacities{};
    SegmentTable records{};
};

SegmentFileImage encodeSegmentFile(const SegmentFileContents& contents);
SegmentFileContents decodeSegmentFile(const SegmentFileImage& image);

// File access with the camera's log texts; `log` receives each message. Every write replaces
// the file as a whole: the new contents go to "SegRecrd.bin.new", reach the disk, and are then
// renamed over the file, so a failed or interrupted write leaves the previous file as it was.
class SegmentFile {
public:
    using Log = std::function<void(const char*)>;

    SegmentFile(std::filesystem::path path, Log log) : path_(std::move(path)), log_(std::move(log)) {}

    // Rewrites one slot (slot != 0) and the count. A missing file is created empty; a file that
    // cannot be read whole is rewritten from `table` so that it heals. 0 or -1.
    int32_t update(uint32_t counter, int slot, uint32_t frames, const SegmentTable& table);
    // Replaces the file with slots 0 .. counter - 1. 0 or -1.
    int32_t save(uint32_t counter, const SegmentTable& table);
    // Reads the file for the start-up restore; -1 when missing, short or with a wrong magic.
    int32_t load(SegmentFileContents& out);

    const std::filesystem::path& path() const { return path_; }

private:
    enum class WriteResult { Written, NotCreated, NotWritten };
    WriteResult replace(const SegmentFileImage& image);

    std::filesystem::path path_;
    Log log_;
};

} // namespace brisa
