// `virkctl segments`: the camera's recording segments with what virkctl has downloaded of them,
// and `segments reset`, which frees all of them but refuses while it would erase a recording
// that was not downloaded.
//
// A camera holds at most 32 recording segments and cannot free one alone: only a reset of the
// segment control frees them, all at once, erasing every recording.
#pragma once

#include "tools/virkctl/DriverSession.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace virkctl {

nlohmann::ordered_json listSegments(std::int32_t camId);

// Resets the camera's segment control. Refused in ARM and REC, and, unless `force`, while a
// recording on the camera is not held whole by a file virkctl downloaded it to. The view
// segment's AOI, which the reset would set back to the whole sensor, is kept.
nlohmann::ordered_json resetSegments(std::int32_t camId, bool force);

// Why CreateSegment of `frames` frames failed with `status`, and the way out: one line.
std::string segmentCreationFailure(DriverSession& session, std::int32_t camId, std::int32_t frames,
                                   std::int32_t status);

} // namespace virkctl
