/*
 * Converts the segment descriptor file between SegmentFileContents and its fixed little-endian
 * byte image, and performs its reads and writes. Every write goes through replace, which writes a
 * temporary file, syncs it, renames it over the real file and then syncs the folder. update reads
 * the current image, patches the count and one slot, and writes it back. save builds the image
 * from the table alone. load reads the file and checks the magic. Failures are reported through
 * the log_ callback and returned as -1.
 */
#include "brisa/vmmgr/SegmentFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <span>
#include <system_error>
#include <unistd.h>

namespace brisa {

namespace {

// Least significant byte first, whatever the host byte order: 0x11223344 is stored as 44 33 22 11.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The deleter closes the File on every return path and skips a null handle.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Retries on EINTR and keeps going after partial writes; a return of 0 counts as failure so the
// loop cannot spin forever.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

// Flushes the folder entry of a rename to the disk; a failure only weakens the guarantee
// against a power cut, so it is not reported.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Only the first `counter` slots are copied, capped at kSegmentSlots; the rest stay zero, and
// capacity entry 33 is always zero here.
SegmentFileContents contentsOf(uint32_t counter, const SegmentTable& table) {
    SegmentFileContents c;
    c.magic = kSegmentFileMagic;
    c.count = counter;
    for (uint32_t i = 0; i < counter && i < kSegmentSlots; ++i) {
        c.capacities[i] = uint32_t(table[i].frameCapacity);
        c.records[i] = table[i];
    }
    return c;
}

} // namespace

SegmentFileImage encodeSegmentFile(const SegmentFileContents& contents) {
    SegmentFileImage image{};
    put32(image.data(), contents.magic);
    put32(image.data() + 4, contents.count);
    // All 34 capacity entries are written, at byte 8 + 4i.
    for (size_t i = 0; i < contents.capacities.size(); ++i)
        put32(image.data() + kSegmentFileCapacityOffset + 4 * i, contents.capacities[i]);
    // Record i starts at byte 144 + i × kSegmentControlRecordSize, as fixed by the header's
    // static_asserts.
    for (size_t i = 0; i < kSegmentSlots; ++i) {
        const auto bytes = contents.records[i].toBytes();
        std::copy(bytes.begin(), bytes.end(),
                  image.begin() + std::ptrdiff_t(kSegmentFileRecordOffset +
                                                 i * kestryl::link::kSegmentControlRecordSize));
    }
    return image;
}

// Nothing is validated here; load checks the magic afterwards.
SegmentFileContents decodeSegmentFile(const SegmentFileImage& image) {
    SegmentFileContents c;
    c.magic = get32(image.data());
    c.count = get32(image.data() + 4);
    for (size_t i = 0; i < c.capacities.size(); ++i)
        c.capacities[i] = get32(image.data() + kSegmentFileCapacityOffset + 4 * i);
    for (size_t i = 0; i < kSegmentSlots; ++i) {
        const auto* start =
            image.data() + kSegmentFileRecordOffset + i * kestryl::link::kSegmentControlRecordSize;
        c.records[i] = kestryl::link::SegmentControlRecord::fromBytes(
            std::span<const uint8_t, kestryl::link::kSegmentControlRecordSize>(
                start, kestryl::link::kSegmentControlRecordSize));
    }
    return c;
}

SegmentFile::WriteResult SegmentFile::replace(const SegmentFileImage& image) {
    std::filesystem::path temporary = path_;
    temporary += ".new";
    // O_TRUNC overwrites a leftover ".new" file from an earlier interrupted write.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return WriteResult::NotCreated;
    // fsync before the rename ensures the new bytes are on disk before the name points to them.
    const bool written = writeAll(fd, image.data(), image.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    std::error_code error;
    // Any failure removes the temporary file and leaves the existing file untouched.
    if (!written || !closed) {
        std::filesystem::remove(temporary, error);
        return WriteResult::NotWritten;
    }
    std::filesystem::rename(temporary, path_, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return WriteResult::NotWritten;
    }
    // Syncing the folder makes the rename itself durable.
    syncFolder(path_.parent_path());
    return WriteResult::Written;
}

int32_t SegmentFile::update(uint32_t counter, int slot, uint32_t frames, const SegmentTable& table) {
    File f(std::fopen(path_.c_str(), "rb"));
    if (!f) {
        // A missing file is created empty and 0 is returned; the next update cannot read a whole
        // image, so it falls through to save.
        File created(std::fopen(path_.c_str(), "wb"));
        if (!created) {
            log_("CVmMgr::UpdateSegmentFile: The segment descriptor file could not be created.\r\n");
            return -1;
        }
        return 0; // stays empty until the next full save
    }
    SegmentFileImage image{};
    if (std::fread(image.data(), 1, image.size(), f.get()) != image.size()) {
        log_("CVmMgr::UpdateSegmentFile: The segment descriptor file could not be read.\r\n");
        // The handle is closed before save replaces the file.
        f.reset();
        // A short file would refuse every later update; write the whole table so it heals.
        return save(counter, table);
    }
    f.reset();
    SegmentFileContents contents = decodeSegmentFile(image);
    // The magic is forced, so an update also repairs a file whose magic was wrong.
    contents.magic = kSegmentFileMagic;
    contents.count = counter;
    // Slot 0 and out-of-range slots change only the magic and the count; slot 5 overwrites
    // capacity entry 5 and record 5.
    if (slot > 0 && slot < kSegmentSlots) {
        contents.capacities[size_t(slot)] = frames;
        contents.records[size_t(slot)] = table[size_t(slot)];
    }
    switch (replace(encodeSegmentFile(contents))) {
    case WriteResult::Written:
        return 0;
    case WriteResult::NotCreated:
        log_("CVmMgr::UpdateSegmentFile: The segment descriptor file could not be created.\r\n");
        return -1;
    case WriteResult::NotWritten:
        break;
    }
    log_("CVmMgr::UpdateSegmentFile: The segment descriptor file could not be written.\r\n");
    return -1;
}

int32_t SegmentFile::save(uint32_t counter, const SegmentTable& table) {
    switch (replace(encodeSegmentFile(contentsOf(counter, table)))) {
    case WriteResult::Written:
        return 0;
    case WriteResult::NotCreated:
        log_("CVmMgr::SaveSegmentFile: The segment descriptor file could not be created.\r\n");
        return -1;
    case WriteResult::NotWritten:
        break;
    }
    log_("CVmMgr::SaveSegmentFile: The segment descriptor file could not be written.\r\n");
    return -1;
}

int32_t SegmentFile::load(SegmentFileContents& out) {
    File f(std::fopen(path_.c_str(), "rb"));
    if (!f) {
        log_("CVmMgr::VmCreateSegmentsFromStore: The segment descriptor file could not be opened.\r\n");
        return -1;
    }
    SegmentFileImage image{};
    // A short file fails the read here; decoding happens only for a full image.
    if (std::fread(image.data(), 1, image.size(), f.get()) != image.size()) {
        log_("CVmMgr::VmCreateSegmentsFromStore: The segment descriptor file could not be read.\r\n");
        return -1;
    }
    out = decodeSegmentFile(image);
    if (out.magic != kSegmentFileMagic) {
        log_("CVmMgr::VmCreateSegmentsFromStore: magic number is incorrect\r\n");
        return -1;
    }
    return 0;
}

} // namespace brisa
