/*
 * Writes a byte buffer to a new file, turning a failed open, write or close into a message built
 * from errno and the path.
 */
#include "virklink/review/export/FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace review {

std::string SystemError(const std::string& what, const std::string& path) {
    // Reads errno when called, so it must directly follow the failing call.
    return what + ": " + std::strerror(errno) + " (" + path + ")";
}

bool WriteFileBytes(const std::string& path, const uint8_t* data, std::size_t size, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = SystemError("Cannot create the image file", path);
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (!written)
        error = SystemError("Cannot write the image file", path);
    // A close failure counts only if the write succeeded, so the first failure's message is the
    // one kept.
    if (std::fclose(file) != 0 && written) {
        error = SystemError("Cannot write the image file", path);
        return false;
    }
    return written;
}

} // namespace review
