#pragma once
// Stores a camera program image as VirkUpd.exe in the camera's flash folder and
// selects it for the next boot in the boot selection file StrType.mcp (the word
// at byte 8 becomes 1; the other 44 bytes are kept). The files are described in
// brisa/board/BootSelection.h.
//
// Threading: main thread.

#include <cstdint>
#include <filesystem>
#include <span>

namespace brisa {
class DebugOutput;
}

namespace brisa::firmware {

// True when the image was stored and selected. The new file replaces the old
// one only once it is completely written, so a failed write keeps the program
// stored before.
bool installProgramImage(const std::filesystem::path& flashFolder, std::span<const uint8_t> image,
                         DebugOutput& debug);

} // namespace brisa::firmware
