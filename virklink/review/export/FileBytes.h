#pragma once
// Writes a whole file; a failure names the system's message and the path. Internal to export/.

#include <cstdint>
#include <string>
#include <vector>

namespace review {

bool WriteFileBytes(const std::string& path, const uint8_t* data, std::size_t size, std::string& error);
std::string SystemError(const std::string& what, const std::string& path);

} // namespace review
