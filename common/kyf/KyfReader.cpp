/*
 * Validates and reads KYF files from a ByteSource: either a file read with pread or a borrowed
 * memory block. open resets the info and calls parse, which walks chunk headers from offset 0,
 * recording each leading chunk until the first frame chunk. parse then derives the frame count
 * from the bytes that remain, assuming every later frame chunk has the first one's size. readFrame
 * and verifyChecksums compute frame positions from that size and re-check each frame header they
 * visit. Every failure goes through fail, which stores the message and returns false.
 */
#include "common/kyf/KyfReader.h"

#include "common/link/ByteOrder.h"
#include "common/link/FrameHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestryl::kyf {
namespace {

// Owns the descriptor and closes it on destruction. Copying is deleted so the descriptor is closed
// exactly once.
class FileSource final : public ByteSource {
public:
    // size is the length fstat reported at open. Reads past it fail at end of file.
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) const override {
        while (n > 0) {
            // pread may return fewer bytes than asked, so the loop continues from where it
            // stopped.
            const ssize_t got = ::pread(fd_, destination, n, static_cast<off_t>(offset));
            // An interrupted call is retried rather than reported as a failure.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // A return of 0 means end of file, so a range running past the end returns false
            // instead of looping.
            if (got <= 0) {
                return false;
            }
            destination += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// Keeps only the pointer, not a copy, so the block must outlive the source.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* destination, std::size_t n) const override {
        // Written as n > size_ - offset so offset + n cannot overflow. For example, with size 12,
        // offset 10 and n 3, the check 3 > 2 rejects the read.
        if (offset > size_ || n > size_ - offset) {
            return false;
        }
        if (n > 0) {
            std::memcpy(destination, data_ + offset, n);
        }
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Names used only in error messages. Unknown types show their number.
std::string typeName(std::int32_t type) {
    switch (type) {
    case 0:
        return "file header";
    case 1:
        return "settings";
    case 2:
        return "segment";
    case 3:
        return "black reference";
    case 4:
        return "frame";
    case 5:
        return "host data";
    default:
        return "type " + std::to_string(type);
    }
}

} // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path, std::string& error) {
    // O_CLOEXEC keeps the descriptor from leaking into child processes started with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Anything but a regular file is rejected, because the source's size is taken from st_size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> memorySource(const std::uint8_t* data, std::size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

bool KyfReader::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool KyfReader::open(const std::string& path) {
    std::string error;
    auto source = openFileSource(path, error);
    if (!source) {
        // Clears the info so a failed open does not expose data from an earlier file.
        info_ = {};
        return fail(error);
    }
    return open(std::move(source));
}

bool KyfReader::open(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    info_ = {};
    error_.clear();
    return parse();
}

bool KyfReader::readChunkHeader(std::uint64_t offset, ChunkHeader& header) {
    ChunkHeaderBytes bytes{};
    if (!source_->readAt(offset, bytes.data(), bytes.size())) {
        return fail("truncated chunk header at offset " + std::to_string(offset));
    }
    header = decodeChunkHeader(bytes);
    // The magic is the only marker of a chunk boundary, so a mismatch means the walk has lost its
    // place.
    if (header.magic != kMagic) {
        return fail("no chunk magic \"VIRK\" at offset " + std::to_string(offset));
    }
    return true;
}

bool KyfReader::parse() {
    const std::uint64_t fileSize = source_->size();
    if (fileSize < kChunkHeaderSize) {
        return fail("file of " + std::to_string(fileSize) + " bytes is too short for a KYF file header");
    }
    bool haveSettings = false;
    bool haveSegment = false;
    std::uint64_t offset = 0;
    while (true) {
        // A file may end cleanly on a chunk boundary. Whether that is acceptable is decided after
        // the loop from the segment's frame range.
        if (offset == fileSize) {
            break; // ends before any frame chunk: allowed only for a recording without frames
        }
        ChunkHeader header;
        // After this succeeds, offset + 16 <= fileSize, so fileSize - payloadOffset below cannot
        // underflow.
        if (!readChunkHeader(offset, header)) {
            return false;
        }
        const std::string where = typeName(header.type) + " chunk at offset " + std::to_string(offset);
        if (offset == 0 && header.type != static_cast<std::int32_t>(ChunkType::FileHeader)) {
            return fail("file does not start with a file header chunk (found " + where + ")");
        }
        if (header.size < 0) {
            return fail(where + " has a negative size " + std::to_string(header.size));
        }
        const std::uint64_t payloadOffset = offset + kChunkHeaderSize;
        std::uint64_t payloadSize = static_cast<std::uint64_t>(header.size);
        // A segment chunk's size field counts only its record; the 12-byte prefix comes on top.
        // For example, size 136 gives 148 payload bytes.
        if (header.type == static_cast<std::int32_t>(ChunkType::Segment)) {
            payloadSize += kSegmentPrefixSize;
        }
        if (payloadSize > fileSize - payloadOffset) {
            return fail(where + " claims " + std::to_string(payloadSize) + " payload bytes but only " +
                        std::to_string(fileSize - payloadOffset) + " remain");
        }
        // The first frame chunk ends the walk. Its header offset and payload size define where
        // every later frame is expected.
        if (header.type == static_cast<std::int32_t>(ChunkType::Frame)) {
            if (payloadSize < link::kFrameHeaderSize) {
                return fail(where + " is smaller than its " + std::to_string(link::kFrameHeaderSize) +
                            "-byte frame header");
            }
            info_.framesBase = offset;
            // The size came from a non-negative int32, so it fits.
            info_.frameSize = static_cast<std::uint32_t>(payloadSize);
            break;
        }
        // Stores the size as written (without the segment prefix), which is what verifyChecksums
        // covers.
        info_.leadingChunks.push_back({header.type, header.size, header.check, offset});
        switch (static_cast<ChunkType>(header.type)) {
        case ChunkType::FileHeader:
            if (offset != 0) {
                return fail("second file header chunk at offset " + std::to_string(offset));
            }
            // The file header's check value tells the writers apart: kNoChecksum marks the
            // application's writers.
            info_.checksummed = header.check != kNoChecksum;
            break;
        case ChunkType::Settings:
            if (payloadSize != kSettingsSize) {
                return fail(where + " has " + std::to_string(payloadSize) + " bytes, expected " +
                            std::to_string(kSettingsSize));
            }
            info_.settings.resize(kSettingsSize);
            if (!source_->readAt(payloadOffset, info_.settings.data(), kSettingsSize)) {
                return fail("cannot read " + where);
            }
            {
                const auto settings = link::CameraSettingsRecord::fromBytes(
                    std::span<const std::uint8_t>(info_.settings).first<kSettingsSize>());
                info_.sensorWidth = settings.sensorWidth;
                info_.sensorHeight = settings.sensorHeight;
            }
            haveSettings = true;
            break;
        case ChunkType::Segment: {
            // A shorter record is accepted and kept at its stored length.
            if (static_cast<std::uint64_t>(header.size) > kSegmentRecordSize) {
                return fail(where + " has a record of " + std::to_string(header.size) + " bytes, at most " +
                            std::to_string(kSegmentRecordSize) + " expected");
            }
            std::uint8_t prefix[kSegmentPrefixSize];
            info_.segment.record.resize(static_cast<std::size_t>(header.size));
            if (!source_->readAt(payloadOffset, prefix, sizeof prefix) ||
                !source_->readAt(payloadOffset + kSegmentPrefixSize, info_.segment.record.data(),
                                 info_.segment.record.size())) {
                return fail("cannot read " + where);
            }
            info_.segment.segment = link::readLeI32(prefix, 0);
            info_.segment.firstFrame = link::readLeI32(prefix, 4);
            info_.segment.lastFrame = link::readLeI32(prefix, 8);
            haveSegment = true;
            break;
        }
        case ChunkType::BlackReference:
            info_.hasBlackReference = true;
            info_.blackOffset = payloadOffset;
            info_.blackSize = payloadSize;
            break;
        case ChunkType::HostData:
            info_.hostData.resize(static_cast<std::size_t>(payloadSize));
            if (!source_->readAt(payloadOffset, info_.hostData.data(), info_.hostData.size())) {
                return fail("cannot read " + where);
            }
            info_.hasHostData = true;
            break;
        default:
            // Only in this case is an unknown chunk's position recorded and the chunk passed over
            // using its size.
            break; // unknown chunks are skipped
        }
        offset = payloadOffset + payloadSize;
    }

    if (!haveSettings) {
        return fail("file has no settings chunk before its frames");
    }
    if (!haveSegment) {
        return fail("file has no segment chunk before its frames");
    }
    const std::int64_t first = info_.segment.firstFrame;
    const std::int64_t last = info_.segment.lastFrame;
    // Computed in 64 bits because last - first + 1 can exceed int32. For example, first -2^31 and
    // last 2^31-1 give 2^32.
    info_.expectedFrameCount = first > last ? 0 : last - first + 1;
    // frameSize stays 0 only when no frame chunk was found, since a frame chunk is at least 384
    // bytes.
    if (info_.frameSize == 0) {
        if (info_.expectedFrameCount != 0) {
            return fail("file ends before its first frame chunk (" +
                        std::to_string(info_.expectedFrameCount) + " frames expected)");
        }
        return true;
    }
    const std::uint64_t recordSize = std::uint64_t{info_.frameSize} + kChunkHeaderSize;
    const std::uint64_t frameBytes = fileSize - info_.framesBase;
    // Only whole records count. For example, frameSize 400 gives 416-byte records, so 1000
    // remaining bytes hold 2 frames with 168 trailing bytes.
    info_.frameCount = static_cast<std::int64_t>(frameBytes / recordSize);
    info_.trailingBytes = frameBytes % recordSize;
    // A streaming writer patches the last frame number when it ends; a file whose writer stopped
    // early may name fewer frames than it holds. Its frames stay readable.
    info_.moreFramesThanNamed = info_.frameCount > info_.expectedFrameCount;
    return true;
}

bool KyfReader::readBlackReference(std::vector<std::uint8_t>& out) {
    if (!source_ || !info_.hasBlackReference) {
        return fail("file has no black reference chunk");
    }
    // The size covers the whole chunk payload, frame header included.
    out.resize(static_cast<std::size_t>(info_.blackSize));
    if (!source_->readAt(info_.blackOffset, out.data(), out.size())) {
        return fail("cannot read the black reference chunk");
    }
    return true;
}

bool KyfReader::readFrame(std::int64_t frameNumber, std::vector<std::uint8_t>& out) {
    return readFrameBytes(frameNumber, info_.frameSize, out);
}

bool KyfReader::readFramePrefix(std::int64_t frameNumber, std::size_t n, std::vector<std::uint8_t>& out) {
    // Checked against the frame size so a prefix never reads beyond its own frame.
    if (n > info_.frameSize) {
        return fail("frame " + std::to_string(frameNumber) + " has fewer than " + std::to_string(n) +
                    " bytes");
    }
    return readFrameBytes(frameNumber, n, out);
}

bool KyfReader::readFrameBytes(std::int64_t frameNumber, std::size_t n, std::vector<std::uint8_t>& out) {
    // Frame numbers are relative to the trigger. For example, with firstFrame -100, frame -98 has
    // index 2 and its header sits at framesBase + 2 * (frameSize + 16).
    const std::int64_t index = frameNumber - info_.segment.firstFrame;
    // source_ is null until an open succeeds. The index bound uses the whole frames present, not
    // the named range.
    if (!source_ || index < 0 || index >= info_.frameCount) {
        return fail("frame " + std::to_string(frameNumber) + " is not in the file");
    }
    const std::uint64_t offset = info_.framesBase + static_cast<std::uint64_t>(index) *
                                                        (std::uint64_t{info_.frameSize} + kChunkHeaderSize);
    ChunkHeader header;
    if (!readChunkHeader(offset, header)) {
        return false;
    }
    // parse only examined the first frame chunk, so each frame's header is re-checked here before
    // its payload is trusted.
    if (header.type != static_cast<std::int32_t>(ChunkType::Frame) ||
        static_cast<std::uint32_t>(header.size) != info_.frameSize) {
        return fail("frame " + std::to_string(frameNumber) + " at offset " + std::to_string(offset) +
                    " is not a frame chunk of " + std::to_string(info_.frameSize) + " bytes");
    }
    // n may be smaller than the frame size; only that many leading payload bytes are read.
    out.resize(n);
    if (!source_->readAt(offset + kChunkHeaderSize, out.data(), out.size())) {
        return fail("cannot read frame " + std::to_string(frameNumber));
    }
    return true;
}

bool KyfReader::checkPayload(const LeadingChunk& chunk, std::uint64_t payloadOffset,
                             std::uint64_t payloadSize, std::int32_t check) {
    // Reads in 64 KiB pieces, so memory stays bounded for large frames. Every piece but the last
    // is a multiple of 4, as accumulateChecksum requires.
    std::vector<std::uint8_t> piece(64 * 1024);
    std::uint32_t sum = 0;
    for (std::uint64_t done = 0; done < payloadSize;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), payloadSize - done));
        if (!source_->readAt(payloadOffset + done, piece.data(), n)) {
            return fail("cannot read " + typeName(chunk.type) + " chunk at offset " +
                        std::to_string(chunk.headerOffset));
        }
        sum = accumulateChecksum(sum, {piece.data(), n});
        done += n;
    }
    if (static_cast<std::int32_t>(sum) != check) {
        return fail("checksum mismatch in " + typeName(chunk.type) + " chunk at offset " +
                    std::to_string(chunk.headerOffset));
    }
    return true;
}

bool KyfReader::verifyChecksums() {
    if (!source_) {
        return fail("no file is open");
    }
    if (!info_.checksummed) {
        // Returns success without reading anything, since there are no stored checksums to compare
        // against.
        return true; // the application's writers store no checksums
    }
    for (const LeadingChunk& chunk : info_.leadingChunks) {
        std::uint64_t payloadOffset = chunk.headerOffset + kChunkHeaderSize;
        if (chunk.type == static_cast<std::int32_t>(ChunkType::Segment)) {
            // The stored size is the record length, so the covered range starts after the prefix.
            payloadOffset += kSegmentPrefixSize; // the checksum covers the record only
        }
        if (!checkPayload(chunk, payloadOffset, static_cast<std::uint64_t>(chunk.size), chunk.check)) {
            return false;
        }
    }
    const std::uint64_t recordSize = std::uint64_t{info_.frameSize} + kChunkHeaderSize;
    for (std::int64_t i = 0; i < info_.frameCount; ++i) {
        const std::uint64_t offset = info_.framesBase + static_cast<std::uint64_t>(i) * recordSize;
        ChunkHeader header;
        if (!readChunkHeader(offset, header)) {
            return false;
        }
        if (header.type != static_cast<std::int32_t>(ChunkType::Frame) ||
            static_cast<std::uint32_t>(header.size) != info_.frameSize) {
            return fail("chunk at offset " + std::to_string(offset) + " is not a frame chunk of " +
                        std::to_string(info_.frameSize) + " bytes");
        }
        // Wrapped as a LeadingChunk so checkPayload can name the chunk in its messages.
        const LeadingChunk frame{header.type, header.size, header.check, offset};
        // Only whole frame chunks are checked; trailingBytes are not covered.
        if (!checkPayload(frame, offset + kChunkHeaderSize, info_.frameSize, header.check)) {
            return false;
        }
    }
    return true;
}

} // namespace kestryl::kyf
