// Camera records decoded into JSON values for printing.
#pragma once

#include "common/link/CameraSettingsRecord.h"
#include "common/link/LinkDateTime.h"
#include "common/link/SegmentControlRecord.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace virkctl {

// "2026-12-13 01:02:03.045"
std::string formatDateTime(const kestryl::link::LinkDateTime& time);

// Model name from the sensor code ("512" for "02", "1280" for "13"), else the code itself.
std::string modelName(const kestryl::link::CameraSettingsRecord& settings);

nlohmann::ordered_json settingsToJson(const kestryl::link::CameraSettingsRecord& settings);
nlohmann::ordered_json segmentToJson(const kestryl::link::SegmentControlRecord& segment);

// Printable text of a record text field: bytes outside printable ASCII become '?'.
std::string printableText(std::span<const char> field);

} // namespace virkctl
