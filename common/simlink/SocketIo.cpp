/*
 * Owns descriptors, turns time-outs into poll() waits and sends whole gather lists on non-blocking
 * sockets. A Deadline is built once, and every wait takes its remaining time from it, so a send or
 * wait gives up at one point in time, not after one time-out per call. sendAll calls sendmsg
 * without blocking and waits through waitReady whenever the socket buffer is full. statusFromErrno
 * maps what the system reports into the SimStatus values all callers return.
 */
#include "common/simlink/SocketIo.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestryl::simlink {

void UniqueFd::reset(int fd) {
    // A negative value means nothing is owned, so the default reset() closes the descriptor and
    // leaves the object empty.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Deadline Deadline::afterMs(int timeoutMs) {
    Deadline deadline;
    // Any negative time-out means no limit, and end_ is then never read. afterMs(0) gives a
    // deadline that is already due, which is how Deadline::now() makes a call only look.
    deadline.unlimited_ = timeoutMs < 0;
    if (!deadline.unlimited_) {
        deadline.end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    return deadline;
}

bool Deadline::expired() const {
    return !unlimited_ && std::chrono::steady_clock::now() >= end_;
}

int Deadline::pollTimeoutMs() const {
    if (unlimited_) {
        return -1;
    }
    const auto left = end_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    // Rounding up keeps poll from waking just before the deadline and polling again with 0: 0.3 ms
    // left gives 1, not 0. The cap keeps very long waits within int.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

SimStatus statusFromErrno(int error) {
    switch (error) {
    // These errors mean the peer closed or vanished, so callers see DeviceGone and drop the
    // connection.
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOENT:
    case ENOTCONN:
    case ECONNABORTED:
        return SimStatus::DeviceGone;
    case EAGAIN:
    case ETIMEDOUT:
        return SimStatus::Timeout;
    case EACCES:
    case EPERM:
        return SimStatus::AccessDenied;
    case EADDRINUSE:
        return SimStatus::AddressInUse;
    case EINVAL:
    case ENAMETOOLONG:
        return SimStatus::InvalidArgument;
    default:
        return SimStatus::IoError;
    }
}

SimStatus waitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, deadline.pollTimeoutMs());
        if (ready > 0) {
            return SimStatus::Ok;
        }
        if (ready == 0) {
            return SimStatus::Timeout;
        }
        // After EINTR the loop polls again with the time left, recomputed from the deadline, so a
        // signal does not lengthen the total wait.
        if (errno != EINTR) {
            return statusFromErrno(errno);
        }
    }
}

SimStatus sendAll(int fd, std::span<iovec> parts, const Deadline& deadline) {
    std::size_t first = 0;
    while (first < parts.size()) {
        // Empty entries are skipped so that msg_iov always starts at an entry that still has
        // bytes.
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr message{};
        message.msg_iov = &parts[first];
        message.msg_iovlen = parts.size() - first;
        // MSG_NOSIGNAL turns a closed peer into EPIPE, which maps to DeviceGone, instead of a
        // SIGPIPE. MSG_DONTWAIT keeps a full buffer from blocking past the deadline, even if the
        // socket itself blocks.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const SimStatus waited = waitReady(fd, POLLOUT, deadline);
                if (waited != SimStatus::Ok) {
                    return waited;
                }
                continue;
            }
            return statusFromErrno(errno);
        }
        // Advances over what was sent. With parts of 100 and 412 bytes and 150 sent, the first
        // entry is used up and first moves to 1, and the second starts 50 bytes in with 362 left.
        auto left = static_cast<std::size_t>(sent);
        while (left > 0 && first < parts.size()) {
            iovec& part = parts[first];
            const std::size_t step = left < part.iov_len ? left : part.iov_len;
            part.iov_base = static_cast<char*>(part.iov_base) + step;
            part.iov_len -= step;
            left -= step;
            if (part.iov_len == 0) {
                ++first;
            }
        }
    }
    return SimStatus::Ok;
}

void prepareStreamSocket(int fd) {
    // If F_GETFL fails the socket stays as it was. sendAll still does not block, since it passes
    // MSG_DONTWAIT.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    // Best effort: the kernel caps the value at its configured maximum.
    const int bufferBytes = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
}

} // namespace kestryl::simlink
