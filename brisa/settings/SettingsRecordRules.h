#pragma once
// Rules over the CameraSettingsRecord that need no hardware: full and partial defaults, the
// view fields shared with segment slot 0, the DAC texts and the serial number text.

#include <array>
#include <cstdint>
#include <string>

#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"

namespace brisa {

inline constexpr int kDacCount = 16;    // values kept in memory
inline constexpr int kDacChannels = 14; // values stored in the record and programmed
using DacTable = std::array<int32_t, kDacCount>;
inline constexpr DacTable kDefaultDacTable = {350, 124,  0,   558, 310, 310, 558, 248,
                                              0,   1000, 620, 543, 0,   217, 0,   0};

// Camera control fields the defaults take from the running camera.
struct ControlFields {
    uint8_t videoOutputOn = 0;
    uint8_t externalSyncMode = 0;
    uint8_t syncOutputMode = 4;
};

// Copies slot 0's view settings (AOI, rate, shutter, trigger flags and position, shift, gain)
// into the record's view fields.
void copyViewFields(const kestryl::link::SegmentControlRecord& slot,
                    kestryl::link::CameraSettingsRecord& record);

// DAC texts ("%04d" each) from a table, and the table back from the texts (base 10).
void writeDacTexts(const DacTable& table, kestryl::link::CameraSettingsRecord& record);
DacTable readDacTexts(const kestryl::link::CameraSettingsRecord& record);

// Model tag, sensor code and part number for the sensor width (offsets 0..6 and 96..111).
void setModelFields(kestryl::link::CameraSettingsRecord& record, int sensorWidth);
// Replaces the serial text (offset 112) with the 12-digit serial number text.
void setSerialText(kestryl::link::CameraSettingsRecord& record, const std::string& text);

// Every byte 0, then the documented defaults; view fields from `slot0` (already reset).
kestryl::link::CameraSettingsRecord fullDefaults(int sensorWidth, int sensorHeight,
                                                 const std::string& serialText,
                                                 const kestryl::link::SegmentControlRecord& slot0,
                                                 const ControlFields& control);
// Keeps every other byte of `record`.
void applyPartialDefaults(kestryl::link::CameraSettingsRecord& record, int sensorWidth, int sensorHeight,
                          const kestryl::link::SegmentControlRecord& slot0, const ControlFields& control);

// "%012llX" of the serial number value.
std::string serialNumberText(uint64_t value);

} // namespace brisa
