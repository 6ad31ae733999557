// Validating reader of KYF recording files, shared by the application and the tools.
#pragma once

#include "common/kyf/KyfFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestryl::kyf {

// Random-access bytes the reader parses: a file or a memory block.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly n bytes at offset; false if they are not all there.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) const = 0;
};

std::unique_ptr<ByteSource> openFileSource(const std::string& path, std::string& error);
std::unique_ptr<ByteSource> memorySource(const std::uint8_t* data, std::size_t size);

struct LeadingChunk {
    std::int32_t type = 0;
    std::int32_t size = 0;
    std::int32_t check = 0;
    std::uint64_t headerOffset = 0;
};

struct SegmentChunk {
    std::int32_t segment = 0;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = 0;
    std::vector<std::uint8_t> record; // the record as stored (its size field's length)
};

struct KyfInfo {
    std::vector<LeadingChunk> leadingChunks; // every chunk before the first frame chunk, in file order
    std::vector<std::uint8_t> settings;      // chunk 1 (216 bytes)
    SegmentChunk segment;                    // chunk 2
    bool hasBlackReference = false;
    std::uint64_t blackOffset = 0; // payload position of chunk 3
    std::uint64_t blackSize = 0;
    bool hasHostData = false;
    std::vector<std::uint8_t> hostData; // chunk 5
    std::uint16_t sensorWidth = 0;      // from the settings record
    std::uint16_t sensorHeight = 0;
    // Frames: whole frame chunks present in the file, starting at segment.firstFrame.
    std::uint64_t framesBase = 0; // header position of the first frame chunk
    std::uint32_t frameSize = 0;  // payload bytes per frame
    std::int64_t frameCount = 0;
    std::int64_t expectedFrameCount = 0; // last - first + 1 (0 when first > last)
    std::uint64_t trailingBytes = 0;     // bytes after the last whole frame chunk
    bool moreFramesThanNamed = false;    // frameCount > expectedFrameCount
    bool checksummed = false;            // the driver's writer stored payload checksums
};

// Parses and checks a KYF file: every chunk header carries the magic, every size fits in the
// file, the settings and segment chunks have their fixed sizes, and frame chunks are all alike.
// Every failure leaves a message in error(); nothing is allocated beyond what the file holds.
//
// Threading: one thread at a time per reader.
class KyfReader {
public:
    bool open(const std::string& path);
    bool open(std::unique_ptr<ByteSource> source);

    const KyfInfo& info() const { return info_; }
    const std::string& error() const { return error_; }

    bool readBlackReference(std::vector<std::uint8_t>& out);
    // frameNumber is relative to the trigger, like the segment's first and last frame.
    bool readFrame(std::int64_t frameNumber, std::vector<std::uint8_t>& out);
    // The first n bytes of a frame's payload (its frame header for n = 384); n must not exceed
    // the frame size.
    bool readFramePrefix(std::int64_t frameNumber, std::size_t n, std::vector<std::uint8_t>& out);
    // Recomputes the checksum of every chunk the driver's writer checksummed.
    bool verifyChecksums();

private:
    bool parse();
    bool readFrameBytes(std::int64_t frameNumber, std::size_t n, std::vector<std::uint8_t>& out);
    bool fail(std::string message);
    bool readChunkHeader(std::uint64_t offset, ChunkHeader& header);
    bool checkPayload(const LeadingChunk& chunk, std::uint64_t payloadOffset, std::uint64_t payloadSize,
                      std::int32_t check);

    std::unique_ptr<ByteSource> source_;
    KyfInfo info_;
    std::string error_;
};

} // namespace kestryl::kyf
