#pragma once
// Finds the information block ("qrvc" chunk) our exported AVI files carry. The block is a
// top-level chunk of the first RIFF, before the 'movi' list; the walk stops at 'movi' and never
// reads past the end of the file or of the RIFF.

#include <cstdint>
#include <string>
#include <vector>

namespace filecam {

enum class AviInfoResult { Found, Absent, Unreadable };

// Fills `block` (at most `maxBytes`) when the file holds the chunk. Unreadable: the file cannot
// be opened or is no RIFF AVI file; `error` says why.
AviInfoResult ReadAviInfoChunk(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& block,
                               std::string& error);

} // namespace filecam
