#pragma once
// The simulated boot loader. On the camera the boot loader reads the boot
// selection file StrType.mcp in the flash folder and starts either the camera
// program built into the boot image or the updated program VirkUpd.exe. The
// simulation never runs a stored executable: when the word at byte 8 of the
// boot selection file is 1 and VirkUpd.exe holds a camera program image, it
// logs that it starts the updated program and this process then reports the
// program version the image carries (word at byte 0x28, see
// brisa/board/FirmwareImageFormat.h); an image without one keeps the built-in
// version.
//
// On first start the boot selection file is created with its 48-byte default
// record (all zero: the built-in program).
//
// Threading: runs once at process start, before the camera program.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace brisa::sim {

struct BootChoice {
    bool updatedProgram = false;
    int32_t programVersion = 0;
};

BootChoice simulateBoot(const std::filesystem::path& flashFolder, int32_t builtInVersion,
                        const std::function<void(const std::string&)>& log);

} // namespace brisa::sim
