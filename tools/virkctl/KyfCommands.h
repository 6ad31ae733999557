// `virkctl kyf info` and `virkctl kyf frame`: KYF recording files inspected without a camera.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace virkctl {

// Chunks, camera, segment, trigger time, frame range and integrity of a KYF file. `problem`
// gets a one-line description when the file is damaged (bad checksum, frames missing, bytes
// after the last frame); the result is still returned so it can be shown.
nlohmann::ordered_json kyfInfo(const std::string& path, std::string& problem);

// Writes the pixels of frame `frame` (numbered relative to the trigger) as an 8-bit grey PNG.
// A frame whose checksum (or that of the records giving its size) does not match is refused,
// unless `ignoreChecksum`: then it is written and a warning goes to stderr.
nlohmann::ordered_json kyfFrameToPng(const std::string& path, std::int64_t frame, const std::string& pngPath,
                                     bool ignoreChecksum);

} // namespace virkctl
