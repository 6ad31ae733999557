#pragma once

// Small helpers over POSIX sockets shared by both ends of the simulated link: an owning file
// descriptor, a deadline for time-outs, waiting with poll and sending a whole gather list.

#include "common/simlink/SimStatus.h"

#include <chrono>
#include <span>

#include <sys/uio.h>

namespace kestryl::simlink {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A point in time after which an operation gives up. A negative time-out never expires.
class Deadline {
public:
    static Deadline afterMs(int timeoutMs);
    static Deadline never() { return afterMs(-1); }
    static Deadline now() { return afterMs(0); }

    bool expired() const;
    // Milliseconds left for poll(): -1 without limit, else 0 or more (rounded up).
    int pollTimeoutMs() const;

private:
    bool unlimited_ = true;
    std::chrono::steady_clock::time_point end_{};
};

// Maps an errno value of a socket call to a status (EPIPE, ECONNRESET and friends: DeviceGone).
SimStatus statusFromErrno(int error);

// Waits until `fd` is ready for `events` (POLLIN / POLLOUT). Ok also when the peer hung up, so
// the following recv/send reports what happened.
SimStatus waitReady(int fd, short events, const Deadline& deadline);

// Sends every byte of the gather list on a non-blocking socket, waiting for room until the
// deadline. `parts` is consumed (its entries are advanced). Never raises SIGPIPE.
SimStatus sendAll(int fd, std::span<iovec> parts, const Deadline& deadline);

// Makes a socket non-blocking and asks for large socket buffers (fewer wake-ups per frame).
void prepareStreamSocket(int fd);

} // namespace kestryl::simlink
