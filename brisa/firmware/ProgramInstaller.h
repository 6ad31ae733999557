#pragma once
// Stores a camera program image as VirkUpd.exe in the camera's flash folder and
// selects it for the next boot in the boot selection file StrType.mcp (the word
// at byte 8 becomes 1; the other 44 bytes are kept).
//
// Threading: main thread.

#include <cstdint>
#include <filesystem>
#include <span>

namespace brisa {
class DebugOutput;
}

namespace brisa::firmware {

inline constexpr char kProgramFileName[] = "VirkUpd.exe";
inline constexpr char kBootSelectionFileName[] = "StrType.mcp";
inline constexpr size_t kBootSelectionBytes = 48;
inline constexpr size_t kBootSelectionWordOffset = 8;

// True when the image was stored and selected. The new file replaces the old
// one only once it is completely written, so a failed write keeps the program
// stored before.
bool installProgramImage(const std::filesystem::path& flashFolder, std::span<const uint8_t> image, DebugOutput& debug);

}  // namespace brisa::firmware
