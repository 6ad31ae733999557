#pragma once
// The leading records the application's own KYF writers store for cameras whose driver writes no
// recording file (Genie and Optronis cameras): settings record, segment control record and host
// data block. KyfApplicationWriter (common/kyf) writes them; TVIRKFILECAM reads them back.

#include "common/kyf/KyfApplicationWriter.h"
#include "virklink/camera/CameraRecords.h"
#include "virklink/camera/HostDataBlock.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace application_kyf {

// Program version the application writes into its settings records.
inline constexpr int32_t kProgramVersion = 9000;

using SettingsBytes = std::array<uint8_t, kestryl::link::kCameraSettingsRecordSize>;
using HostBytes = std::array<uint8_t, HostDataBlock::kSize>;

// Genie: one segment, the program version and the sync mode; the model code (2 characters) and
// sensor size let a reader size the black reference and the images.
SettingsBytes GenieSettings(const QString& modelCode, int32_t sensorWidth, int32_t sensorHeight,
                            uint8_t syncMode);
// Optronis: "CC", 'C' or 'M' at byte 7, the program version and the sensor size.
SettingsBytes OptronisSettings(bool isColour, int32_t sensorWidth, int32_t sensorHeight);

// The segment record of a recording: `aoi` as the camera used it. Genie cameras count the
// bottom and right edges one further when the AOI does not start at 0.
std::array<uint8_t, kestryl::kyf::kSegmentRecordSize>
SegmentRecord(const TAoi& aoi, int32_t fps, int32_t shutterUs, int32_t gain, double triggerTime, bool genie);

// Host data blocks: Genie version 0,0 (no display settings), Optronis 7,2 with black subtraction.
HostBytes GenieHostData(int32_t outputSize);
HostBytes OptronisHostData(int32_t bayerPhase, int32_t outputSize);

// The black reference chunk: 384 zero header bytes, then one byte per sensor pixel: the blue
// bytes of `hostBlack` when given (Optronis with UseHostBlack), zeros otherwise.
std::vector<uint8_t> BlackReference(int32_t sensorWidth, int32_t sensorHeight,
                                    const QImage* hostBlack = nullptr);

} // namespace application_kyf
