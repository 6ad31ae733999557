/*
 * Appends text to a capture file and rotates it when a write would pass the size limit. size_
 * tracks the bytes in the current file: it is seeded from the size on disk at open and advanced by
 * each write. If an earlier open failed, write tries to open the file again.
 */
#include "brisa/board/sim/SerialLogFile.h"

#include <system_error>

namespace brisa::sim {

SerialLogFile::SerialLogFile(std::filesystem::path path, uint64_t limitBytes)
    : path_(std::move(path)), limit_(limitBytes) {
    open();
}

SerialLogFile::~SerialLogFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::filesystem::path SerialLogFile::previousPath() const {
    std::filesystem::path previous = path_;
    previous += ".1";
    return previous;
}

void SerialLogFile::open() {
    file_ = std::fopen(path_.c_str(), "a");
    if (file_ == nullptr) {
        return;
    }
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path_, error);
    // A file that cannot be sized counts as empty, so the next write does not trigger rotation.
    size_ = error ? 0 : static_cast<uint64_t>(bytes);
}

void SerialLogFile::startNewFile() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code error;
    std::filesystem::rename(path_, previousPath(), error);
    if (error) {
        // The previous part cannot be kept (say "<name>.1" is a folder): the limit still holds.
        std::filesystem::resize_file(path_, 0, error);
    }
    open();
}

void SerialLogFile::write(std::string_view text) {
    if (file_ == nullptr) {
        open(); // the folder may have become writable again
        if (file_ == nullptr) {
            return;
        }
    }
    // The size_ > 0 test lets one message larger than the limit go into an empty file instead of
    // rotating it; with an 8 MiB limit, a 10 MiB message lands whole in a fresh file.
    if (size_ > 0 && size_ + text.size() > limit_) {
        startNewFile();
        if (file_ == nullptr) {
            return;
        }
    }
    const size_t written = std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    // Only the bytes fwrite reports as written are counted, so a short write does not inflate
    // size_.
    size_ += written;
}

} // namespace brisa::sim
