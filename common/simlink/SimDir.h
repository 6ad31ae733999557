#pragma once

// The folder of simulated cameras and the names of their sockets.
//
// Every simulated camera listens on "<folder>/<name>.sock". The folder is $VIRK_SIM_DIR, else
// $XDG_RUNTIME_DIR/virk-sim, else /tmp/virk-sim-<uid>. The folder is private to the user
// (mode 0700, owned by the user); sockets are mode 0600.

#include "common/simlink/SimStatus.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestryl::simlink {

inline constexpr std::string_view kSocketSuffix = ".sock";

// The folder of simulated cameras from the environment (not created).
std::filesystem::path defaultSimDir();

// Creates the folder (mode 0700) when missing. An existing folder must be a real directory (not a
// symbolic link) owned by the user and not writable by group or others; otherwise AccessDenied.
SimStatus ensureSimDir(const std::filesystem::path& dir);

// Camera names are 1..64 characters of [A-Za-z0-9._-] and do not start with '.', so a name can
// never leave the folder or hide a file.
bool isValidCameraName(std::string_view name);

// "<dir>/<name>.sock"; empty when the name is not valid.
std::filesystem::path socketPathFor(const std::filesystem::path& dir, std::string_view name);

// The camera name of a socket path ("cam0" for ".../cam0.sock").
std::string cameraNameOf(const std::filesystem::path& socketPath);

// Sockets of live cameras in the folder, sorted by file name (byte order). A socket whose camera
// has ended (nothing listens any more) is left out.
std::vector<std::filesystem::path> listCameraSockets(const std::filesystem::path& dir);

} // namespace kestryl::simlink
