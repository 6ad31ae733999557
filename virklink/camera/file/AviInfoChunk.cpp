// The RIFF walk over the first RIFF's top-level chunks.
#include "virklink/camera/file/AviInfoChunk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace filecam {

namespace {

// Lets the unique_ptr close the file on every return, including the early error returns.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

AviInfoResult ReadAviInfoChunk(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& block,
                               std::string& error) {
    block.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path + " : " + std::strerror(errno);
        return AviInfoResult::Unreadable;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = "cannot read " + path;
        return AviInfoResult::Unreadable;
    }
    const int64_t fileSize = std::ftell(file.get());
    std::rewind(file.get());
    unsigned char header[12];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "AVI ", 4) != 0) {
        error = path + " is not an AVI file";
        return AviInfoResult::Unreadable;
    }
    // A RIFF size larger than the file (a file cut short) is bounded by the file.
    const int64_t riffEnd = std::min<int64_t>(8 + int64_t{LittleEndian32(header + 4)}, fileSize);
    // Top-level chunks begin after the 12-byte header of "RIFF", the size and "AVI ".
    int64_t at = 12;
    // Each pass needs a whole 8-byte chunk header (id and little-endian size) inside the RIFF. A
    // failed seek or a short read ends the walk with Absent.
    while (at + 8 <= riffEnd) {
        unsigned char chunk[12];
        if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(chunk, 1, 8, file.get()) != 8)
            break;
        const int64_t size = LittleEndian32(chunk + 4);
        // Only a LIST of type movi stops the walk. Other lists are skipped by their size like any
        // other chunk.
        if (std::memcmp(chunk, "LIST", 4) == 0) {
            if (size >= 4 && std::fread(chunk + 8, 1, 4, file.get()) == 4 &&
                std::memcmp(chunk + 8, "movi", 4) == 0)
                return AviInfoResult::Absent; // the frames start: the block would have come before
        } else if (std::memcmp(chunk, "qrvc", 4) == 0) {
            // The chunk size is clipped first to what the RIFF still holds and then to maxBytes,
            // so a cut-short chunk gives a shorter block. A short read clears the block and
            // reports Absent.
            const int64_t available = std::min(size, riffEnd - (at + 8));
            block.resize(static_cast<std::size_t>(std::min<int64_t>(available, int64_t(maxBytes))));
            if (std::fread(block.data(), 1, block.size(), file.get()) != block.size()) {
                block.clear();
                break;
            }
            return AviInfoResult::Found;
        }
        // For example, a chunk of size 5 at offset 12 moves the walk to 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1); // chunks are padded to an even length
    }
    return AviInfoResult::Absent;
}

} // namespace filecam
