/*
 * Writes a KYF recording as a sequence of chunks, each an encoded ChunkHeader followed by an
 * optional prefix and a payload, sent to the descriptor in one writev loop. create() must come
 * first, and every chunk write then passes through writeHeaderAndPayload. That method keeps
 * wholeChunkBytes_ at the end of the last complete chunk and trims the file back to it when a
 * write fails. fail() records errno with the path and sets failed_, after which chunk writes are
 * refused and flush() and close() report false. patchInt32 rewrites four bytes in place with
 * pwrite, and only inside the complete chunks.
 */
#include "common/kyf/KyfWriter.h"

#include "common/link/ByteOrder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kestryl::kyf {

// Closes without reporting an error; callers that need the result call close() first, which sets
// fd_ to -1 so this does nothing.
KyfWriter::~KyfWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Must run while errno still holds the failing call's code, because strerror reads it here; it
// always returns false so callers can return its result directly.
bool KyfWriter::fail(const std::string& what) {
    error_ = what + " (" + path_ + "): " + std::strerror(errno);
    failed_ = true;
    return false;
}

// Reusing a writer on a new path resets the error, failure flag and byte counts, so an earlier
// failure does not carry over.
bool KyfWriter::create(const std::string& path) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    path_ = path;
    error_.clear();
    failed_ = false;
    bytesWritten_ = 0;
    wholeChunkBytes_ = 0;
    // O_CLOEXEC keeps the descriptor out of child processes started later; the 0644 mode is still
    // reduced by the process umask.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return fail("cannot create recording file");
    }
    return true;
}

bool KyfWriter::writeHeaderAndPayload(const ChunkHeader& header, std::span<const std::uint8_t> prefix,
                                      std::span<const std::uint8_t> payload) {
    // Unlike fail(), no errno text is added and failed_ stays unset, since nothing was written.
    if (fd_ < 0) {
        error_ = "recording file is not open";
        return false;
    }
    if (failed_) {
        return false; // after a lost chunk, a later one would leave a gap readers cannot see
    }
    if (!writeAll(header, prefix, payload)) {
        // A torn chunk would make readers reject the whole file: cut it off (error_ already
        // names the write's own failure).
        if (::ftruncate(fd_, static_cast<off_t>(wholeChunkBytes_)) == 0) {
            // bytesWritten_ moves back only when the truncation worked; otherwise it still counts
            // the torn bytes left in the file.
            bytesWritten_ = wholeChunkBytes_;
        }
        return false;
    }
    // Reached only after every byte of header, prefix and payload was accepted.
    wholeChunkBytes_ = bytesWritten_;
    return true;
}

bool KyfWriter::writeAll(const ChunkHeader& header, std::span<const std::uint8_t> prefix,
                         std::span<const std::uint8_t> payload) {
    const ChunkHeaderBytes headerBytes = encodeChunkHeader(header);
    iovec parts[3] = {
        {const_cast<std::uint8_t*>(headerBytes.data()), headerBytes.size()},
        {const_cast<std::uint8_t*>(prefix.data()), prefix.size()},
        {const_cast<std::uint8_t*>(payload.data()), payload.size()},
    };
    // first is the index of the first buffer with bytes still to send; all buffers before it are
    // done.
    int first = 0;
    std::size_t remaining = headerBytes.size() + prefix.size() + payload.size();
    while (remaining > 0) {
        // writev may accept fewer bytes than asked, for example near a full disk, so the loop
        // resends the rest.
        const ssize_t n = ::writev(fd_, parts + first, 3 - first);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write recording file");
        }
        // A zero return with bytes left would loop forever; EIO is set so fail() has an error text
        // to print.
        if (n == 0) {
            errno = EIO;
            return fail("cannot write recording file");
        }
        remaining -= static_cast<std::size_t>(n);
        bytesWritten_ += static_cast<std::uint64_t>(n);
        auto advance = static_cast<std::size_t>(n);
        // Skips every buffer that n covers completely, including empty prefix or payload buffers
        // of length 0. Example with part lengths 16, 12 and 100 and n = 20: the first part is
        // skipped with advance 4, and the second keeps 8 bytes starting 4 bytes in.
        while (first < 3 && advance >= parts[first].iov_len) {
            advance -= parts[first].iov_len;
            ++first;
        }
        // When all three buffers are done, first is 3 and remaining is 0, so the loop ends.
        if (first < 3) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + advance;
            parts[first].iov_len -= advance;
        }
    }
    return true;
}

bool KyfWriter::writeFileHeader(std::int32_t check) {
    // The file header chunk declares size 0 and sends no prefix or payload.
    return writeHeaderAndPayload({kMagic, static_cast<std::int32_t>(ChunkType::FileHeader), 0, check}, {},
                                 {});
}

bool KyfWriter::writeChunk(ChunkType type, std::span<const std::uint8_t> payload) {
    return writeChunkWithCheck(type, payload, payloadChecksum(payload));
}

bool KyfWriter::writeChunkWithCheck(ChunkType type, std::span<const std::uint8_t> payload,
                                    std::int32_t check) {
    const ChunkHeader header{kMagic, static_cast<std::int32_t>(type),
                             static_cast<std::int32_t>(payload.size()), check};
    return writeHeaderAndPayload(header, {}, payload);
}

bool KyfWriter::writeSegment(std::int32_t segment, std::int32_t firstFrame, std::int32_t lastFrame,
                             std::span<const std::uint8_t> record) {
    return writeSegmentWithCheck(segment, firstFrame, lastFrame, record, payloadChecksum(record));
}

bool KyfWriter::writeSegmentWithCheck(std::int32_t segment, std::int32_t firstFrame, std::int32_t lastFrame,
                                      std::span<const std::uint8_t> record, std::int32_t check) {
    // The prefix goes out after the header but is not counted in the size field, which is
    // record.size(); readers must skip the prefix themselves.
    std::uint8_t prefix[kSegmentPrefixSize];
    link::writeLeI32(prefix, 0, segment);
    link::writeLeI32(prefix, 4, firstFrame);
    link::writeLeI32(prefix, 8, lastFrame);
    const ChunkHeader header{kMagic, static_cast<std::int32_t>(ChunkType::Segment),
                             static_cast<std::int32_t>(record.size()), check};
    return writeHeaderAndPayload(header, prefix, record);
}

bool KyfWriter::patchInt32(std::uint64_t offset, std::int32_t value) {
    if (fd_ < 0) {
        error_ = "recording file is not open";
        return false;
    }
    // The four bytes must end within the complete chunks, so a patch can neither touch a torn tail
    // nor grow the file.
    if (offset + 4 > wholeChunkBytes_) {
        error_ = "offset " + std::to_string(offset) + " lies outside the chunks written to " + path_;
        return false;
    }
    std::uint8_t bytes[4];
    link::writeLeI32(bytes, 0, value);
    std::size_t done = 0;
    while (done < sizeof bytes) {
        // pwrite writes at an explicit offset and does not move the file position, so later chunks
        // still append at the end.
        const ssize_t n = ::pwrite(fd_, bytes + done, sizeof bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail("cannot patch recording file");
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool KyfWriter::flush() {
    if (fd_ < 0) {
        error_ = "recording file is not open";
        return false;
    }
    // fsync can also report write-back errors from earlier writes that had seemed to succeed.
    if (::fsync(fd_) != 0) {
        return fail("cannot flush recording file");
    }
    // Still false after an earlier failure, even when fsync itself succeeded.
    return !failed_;
}

bool KyfWriter::close() {
    if (fd_ < 0) {
        return !failed_;
    }
    const int fd = fd_;
    // fd_ is cleared before closing, so a failed close is not retried by the destructor or by a
    // second call.
    fd_ = -1;
    if (::close(fd) != 0) {
        return fail("cannot close recording file");
    }
    return !failed_;
}

} // namespace kestryl::kyf
