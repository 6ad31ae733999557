/*
 * Installs a camera program image in two steps. First the image is written to a .part file,
 * flushed and renamed over the program file. Then the boot selection record is read, its selection
 * word is set to 1, and it is written back. The boot record is touched only after the program file
 * is in place, so a failed store leaves the boot selection as it was. Each failure is logged and
 * reported as false.
 */
#include "brisa/firmware/ProgramInstaller.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "brisa/board/BootSelection.h"
#include "brisa/board/FirmwareImageFormat.h"
#include "brisa/services/DebugOutput.h"

namespace brisa::firmware {

namespace {

using boot::kBootSelectionBytes;
using boot::kBootSelectionFileName;
using boot::kBootSelectionWordOffset;
using boot::kProgramFileName;

// Writes all bytes; 0 or the errno of the failure.
int writeAll(int fd, std::span<const uint8_t> bytes, off_t offset) {
    // The loop is needed because pwrite may write fewer bytes than asked. EINTR is retried, and a
    // zero-byte write returns EIO so the loop cannot spin forever.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

bool storeProgramFile(const std::filesystem::path& flashFolder, std::span<const uint8_t> image,
                      DebugOutput& debug) {
    const std::filesystem::path target = flashFolder / kProgramFileName;
    const std::filesystem::path partial = flashFolder / (std::string(kProgramFileName) + ".part");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        debug.print("The file could not be created\r\n");
        return false;
    }
    int error = writeAll(fd, image, 0);
    // The data is flushed before the rename, so the file that takes the program's name is complete
    // on storage.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    ::close(fd);
    if (error == 0 && ::rename(partial.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    // On any failure the partial file is removed. The old program file stays as it was, because
    // the rename either never ran or failed.
    if (error != 0) {
        ::unlink(partial.c_str());
        debug.print("The file could not be written %d\r\n", error);
        return false;
    }
    return true;
}

bool selectForBoot(const std::filesystem::path& flashFolder, DebugOutput& debug) {
    const std::filesystem::path file = flashFolder / kBootSelectionFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        debug.print("The file could not be opened\n\r");
        return false;
    }
    std::array<uint8_t, kBootSelectionBytes> record{};
    const ssize_t got = ::pread(fd, record.data(), record.size(), 0);
    // After a short read the record is not fully known, so nothing is written back.
    if (got != static_cast<ssize_t>(record.size())) {
        ::close(fd);
        debug.print("The file could not be read\r\n");
        return false;
    }
    // The word is set to 1 in little-endian byte order, byte by byte; every other byte read above
    // is written back unchanged.
    record[kBootSelectionWordOffset] = 1;
    record[kBootSelectionWordOffset + 1] = 0;
    record[kBootSelectionWordOffset + 2] = 0;
    record[kBootSelectionWordOffset + 3] = 0;
    const int error = writeAll(fd, record, 0);
    ::close(fd);
    if (error != 0) {
        debug.print("The file could not be written %d\r\n", error);
        return false;
    }
    return true;
}

} // namespace

bool installProgramImage(const std::filesystem::path& flashFolder, std::span<const uint8_t> image,
                         DebugOutput& debug) {
    // The signature is checked first, so an image without it never replaces the stored program.
    if (!imageformat::hasProgramSignature(image)) {
        debug.print("Invalid WinCE .exe\r\n");
        return false;
    }
    if (!storeProgramFile(flashFolder, image, debug) || !selectForBoot(flashFolder, debug)) {
        return false;
    }
    debug.print("PXA firmware update complete.\r\n");
    debug.printLevel(1, "CTstUsb::UpdatePxa270Fw: firmware update complete (%d bytes)\r\n",
                     static_cast<int>(image.size()));
    return true;
}

} // namespace brisa::firmware
