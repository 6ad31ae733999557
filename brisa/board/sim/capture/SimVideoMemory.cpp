/*
 * Keeps the simulated video memory in a file accessed by offset with pread and pwrite, so each
 * call is independent of the file position. open must succeed before read or write do anything;
 * until then, and after a failed open, fd_ is -1 and both return -1. The usable size is the value
 * passed to open, not the file's length, so addresses are checked against size_ while the file
 * itself may be longer or, if shortened later, shorter.
 */
#include "brisa/board/sim/capture/SimVideoMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisa::sim {

SimVideoMemory::~SimVideoMemory() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Reopening closes the earlier descriptor first, so a failed reopen leaves no file open at all
// rather than the old one.
int32_t SimVideoMemory::open(const std::string& path, uint64_t bytes) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = "cannot open video memory file " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = std::string("cannot stat video memory file: ") + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return -1;
    }
    // Only ever grow the file: a smaller configured size must not destroy recordings beyond it.
    if (uint64_t(st.st_size) < bytes && ::ftruncate(fd_, off_t(bytes)) != 0) {
        error_ = std::string("cannot size video memory file: ") + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return -1;
    }
    // A file already longer than bytes keeps its length, but only its first bytes are reachable
    // through size_.
    size_ = bytes;
    return 0;
}

int32_t SimVideoMemory::read(uint64_t address, void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    // Zeroing first is what makes bytes left unread, past the memory end or after an error, come
    // back as zero.
    std::memset(dst, 0, n);
    if (fd_ < 0)
        return -1;
    if (address >= size_)
        return n == 0 ? 0 : -1;
    // Reads are clipped to the memory end: with size_ 100, address 96 and n 8, four bytes are
    // read, four stay zero and the result is -1.
    const size_t want = size_t(std::min<uint64_t>(n, size_ - address));
    size_t done = 0;
    while (done < want) {
        const ssize_t got = ::pread(fd_, dst + done, want - done, off_t(address + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error_ = std::string("cannot read video memory file: ") + std::strerror(errno);
            return -1;
        }
        if (got == 0)
            break; // beyond the end of a file shortened behind our back: zeros
        done += size_t(got);
    }
    // A file shortened below size_ yields zeros at its end yet still returns 0, since only the
    // clip at size_ makes want smaller than n.
    return want == n ? 0 : -1;
}

int32_t SimVideoMemory::write(uint64_t address, const void* data, size_t n) {
    if (fd_ < 0)
        return -1;
    // Written as n > size_ - address so that address + n cannot overflow; a write that would cross
    // the end writes nothing.
    if (address >= size_ || n > size_ - address) {
        error_ = "write beyond the end of video memory";
        return -1;
    }
    const auto* src = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd_, src + done, n - done, off_t(address + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error_ = std::string("cannot write video memory file: ") + std::strerror(errno);
            return -1;
        }
        done += size_t(put);
    }
    return 0;
}

} // namespace brisa::sim
