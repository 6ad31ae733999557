#pragma once
// The files in the camera's flash folder through which the boot loader picks
// the program it starts: the updated program VirkUpd.exe, and the boot
// selection record StrType.mcp (48 bytes), whose 32-bit little-endian word at
// byte 8 is 1 when the updated program is to be started and 0 for the program
// built into the boot image. The camera program writes them when it installs
// an update; the board's boot loader reads them.

#include <cstddef>

namespace brisa::boot {

inline constexpr char kProgramFileName[] = "VirkUpd.exe";
inline constexpr char kBootSelectionFileName[] = "StrType.mcp";
inline constexpr size_t kBootSelectionBytes = 48;
inline constexpr size_t kBootSelectionWordOffset = 8;

} // namespace brisa::boot
