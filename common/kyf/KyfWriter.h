// Writes KYF recording files chunk by chunk.
#pragma once

#include "common/kyf/KyfFormat.h"

#include <cstdint>
#include <span>
#include <string>

namespace kestryl::kyf {

// Writes one KYF file through a plain file descriptor so that every failure (full disk,
// vanished folder) is seen at the write that caused it. Whatever was written before a failure
// stays in the file as whole chunks; the part of the chunk whose write failed is cut off again,
// so the file ends on a chunk boundary that any reader accepts.
//
// Threading: a writer belongs to one thread at a time; it has no internal locking.
class KyfWriter {
public:
    KyfWriter() = default;
    ~KyfWriter();
    KyfWriter(const KyfWriter&) = delete;
    KyfWriter& operator=(const KyfWriter&) = delete;

    // Creates the file or truncates an existing one.
    bool create(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }

    // Chunk 0: opens the file; it has no payload.
    bool writeFileHeader(std::int32_t check = 0);

    // A chunk whose size field is the payload size and whose check value is the payload checksum.
    bool writeChunk(ChunkType type, std::span<const std::uint8_t> payload);

    // A chunk with a caller-chosen check value (the application's writers store kNoChecksum).
    bool writeChunkWithCheck(ChunkType type, std::span<const std::uint8_t> payload, std::int32_t check);

    // Chunk 2: segment number, first and last frame, then the segment control record. The size
    // field counts only the record and the checksum covers only the record.
    bool writeSegment(std::int32_t segment, std::int32_t firstFrame, std::int32_t lastFrame,
                      std::span<const std::uint8_t> record);

    // The same with a caller-chosen check value.
    bool writeSegmentWithCheck(std::int32_t segment, std::int32_t firstFrame, std::int32_t lastFrame,
                               std::span<const std::uint8_t> record, std::int32_t check);

    // Overwrites the int32 at `offset`, which must lie inside what was written already (a
    // streaming writer's last frame number). The file position stays at the end.
    bool patchInt32(std::uint64_t offset, std::int32_t value);

    // Pushes everything written so far to the disk.
    bool flush();

    // Closes the file; false if any earlier write or the close failed.
    bool close();

    const std::string& error() const { return error_; }
    std::uint64_t bytesWritten() const { return bytesWritten_; }

private:
    bool writeHeaderAndPayload(const ChunkHeader& header, std::span<const std::uint8_t> prefix,
                               std::span<const std::uint8_t> payload);
    bool writeAll(const ChunkHeader& header, std::span<const std::uint8_t> prefix,
                  std::span<const std::uint8_t> payload);
    bool fail(const std::string& what);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    bool failed_ = false;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t wholeChunkBytes_ = 0; // the file's size at the end of the last whole chunk
};

} // namespace kestryl::kyf
