/*
 * Finds, creates and checks the per-user folder of simulated camera sockets, and maps between
 * camera names and socket paths. defaultSimDir only computes a path from the environment, and
 * ensureSimDir creates that folder and checks its owner and mode. socketPathFor and cameraNameOf
 * are inverses for valid names. listCameraSockets keeps only entries with a valid name that are
 * real sockets and answer a connect probe, sorted by file name.
 */
#include "common/simlink/SimDir.h"

#include "common/simlink/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestryl::simlink {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCameraNameLength = 64;

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// True when something accepts connections on the socket (a connect that is not refused).
bool someoneListens(const fs::path& socketPath) {
    const std::string text = socketPath.string();
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL, so a path exactly as long as the field is
    // rejected.
    if (text.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    // Non-blocking, so connect returns at once instead of waiting on a listener that is slow to
    // accept.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        return false;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // A full listen queue still means a live camera.
    return errno == EAGAIN || errno == EINPROGRESS;
}

} // namespace

fs::path defaultSimDir() {
    // An empty variable counts as unset.
    if (const char* explicitDir = std::getenv("VIRK_SIM_DIR");
        explicitDir != nullptr && *explicitDir != '\0') {
        return fs::path(explicitDir);
    }
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
        runtimeDir != nullptr && *runtimeDir != '\0') {
        return fs::path(runtimeDir) / "virk-sim";
    }
    // The uid keeps each user's fallback folder apart; uid 1000 gives "/tmp/virk-sim-1000".
    return fs::path("/tmp") / ("virk-sim-" + std::to_string(::getuid()));
}

SimStatus ensureSimDir(const fs::path& dir) {
    if (dir.empty()) {
        return SimStatus::InvalidArgument;
    }
    // An existing folder is accepted here, and its type, owner and mode are checked next. The 0700
    // mode is also reduced by the umask.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return statusFromErrno(errno);
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails S_ISDIR.
    if (::lstat(dir.c_str(), &info) != 0) {
        return statusFromErrno(errno);
    }
    // A folder under /tmp could be planted by another user: it must be ours and closed to others,
    // or they could replace a camera's socket.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return SimStatus::AccessDenied;
    }
    return SimStatus::Ok;
}

bool isValidCameraName(std::string_view name) {
    // The leading-dot rule excludes "." and ".." and hidden names, and '/' is not an allowed
    // character.
    if (name.empty() || name.size() > kMaxCameraNameLength || name.front() == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), isNameCharacter);
}

fs::path socketPathFor(const fs::path& dir, std::string_view name) {
    if (!isValidCameraName(name)) {
        return {};
    }
    return dir / (std::string(name) + std::string(kSocketSuffix));
}

std::string cameraNameOf(const fs::path& socketPath) {
    std::string file = socketPath.filename().string();
    // Strips the suffix only when something comes before it. ".sock" stays as is and is then
    // rejected by isValidCameraName for its leading dot.
    if (file.size() > kSocketSuffix.size() && file.ends_with(kSocketSuffix)) {
        file.resize(file.size() - kSocketSuffix.size());
    }
    return file;
}

std::vector<fs::path> listCameraSockets(const fs::path& dir) {
    std::vector<fs::path> sockets;
    std::error_code error;
    // The error_code overloads turn an unreadable folder into an empty list instead of an
    // exception. Iteration stops at the first error and keeps what was found so far.
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(kSocketSuffix) || !isValidCameraName(cameraNameOf(entry.path()))) {
            continue;
        }
        struct stat info {};
        // lstat, so a symbolic link that points at a socket is skipped.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
            continue;
        }
        if (someoneListens(entry.path())) {
            sockets.push_back(entry.path());
        }
    }
    // Directory order is unspecified, and sorting gives a repeatable listing.
    std::sort(sockets.begin(), sockets.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return sockets;
}

} // namespace kestryl::simlink
