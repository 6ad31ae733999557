/*
 * Decides at start whether the simulated camera runs its built-in program or an updated program
 * image from the flash folder. A 32-bit selection word is taken from the selection record, which
 * is created all zero when missing; only the value 1 goes on to load the program file, and only an
 * image that passes the signature check is reported as updated, with its own version or the
 * built-in one.
 */
#include "brisa/board/sim/flash/SimBoot.h"

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "brisa/board/BootSelection.h"
#include "brisa/board/FirmwareImageFormat.h"

namespace brisa::sim {

namespace files = brisa::boot;
namespace format = brisa::imageformat;

namespace {

// An existing but too short file yields an all-zero record and is left unchanged; only a file that
// cannot be opened is written anew, and even if that write fails the zero record is returned.
std::array<uint8_t, files::kBootSelectionBytes> readOrCreateSelection(const std::filesystem::path& file) {
    std::array<uint8_t, files::kBootSelectionBytes> record{};
    std::ifstream in(file, std::ios::binary);
    if (in) {
        in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
        if (in.gcount() == static_cast<std::streamsize>(record.size())) {
            return record;
        }
        record.fill(0); // a short record selects nothing
        return record;
    }
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    return record;
}

} // namespace

BootChoice simulateBoot(const std::filesystem::path& flashFolder, int32_t builtInVersion,
                        const std::function<void(const std::string&)>& log) {
    BootChoice choice{false, builtInVersion};
    const auto record = readOrCreateSelection(flashFolder / files::kBootSelectionFileName);
    // The word is little-endian: bytes 01 00 00 00 give 1, while 00 00 00 01 give 0x01000000 and
    // keep the built-in program.
    const uint32_t selection = uint32_t{record[files::kBootSelectionWordOffset]} |
                               uint32_t{record[files::kBootSelectionWordOffset + 1]} << 8 |
                               uint32_t{record[files::kBootSelectionWordOffset + 2]} << 16 |
                               uint32_t{record[files::kBootSelectionWordOffset + 3]} << 24;
    if (selection != 1) {
        return choice;
    }
    std::ifstream in(flashFolder / files::kProgramFileName, std::ios::binary);
    // The whole file is read into memory; a file that cannot be opened gives an empty image, which
    // is left to the signature check.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!format::hasProgramSignature(image)) {
        log("Boot: VirkUpd.exe is missing or not a program image, starting the built-in program\r\n");
        return choice;
    }
    choice.updatedProgram = true;
    // An image without a readable version still counts as updated but reports builtInVersion.
    choice.programVersion = format::programVersion(image).value_or(builtInVersion);
    log("Boot: starting updated program VirkUpd.exe (" + std::to_string(image.size()) + " bytes, version " +
        std::to_string(choice.programVersion) + ")\r\n");
    return choice;
}

} // namespace brisa::sim
