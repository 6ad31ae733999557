// One driver object for the life of a virkctl command, with the checks every camera command
// makes first: the camera exists, it is connected, its settings record can be read.
#pragma once

#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"
#include "vidhost/IKyDrv.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace virkctl {

// Threading: used by the command's main thread only; the driver's own threads stay inside it.
class DriverSession {
public:
    // Creates the driver and finds the cameras (VIRK_InitSys); throws CliError when the driver
    // cannot be created.
    DriverSession();

    vidhost::IKyDrv& driver() { return *driver_; }

    // Camera ids the driver reports, in order.
    std::vector<std::int32_t> cameraIds();

    // Throws CliError("unknown camera ...") unless camId is one of cameraIds().
    void requireCamera(std::int32_t camId);
    // requireCamera, then VIRK_Connect; throws CliError when the camera does not answer.
    void connect(std::int32_t camId);
    // VIRK_Connect, tried again for a few seconds while the camera cannot be opened; the status.
    std::int32_t connectStatus(std::int32_t camId);

    kestryl::link::CameraSettingsRecord readSettings(std::int32_t camId);
    // The segment control record of a slot, or nothing when the camera refuses it.
    std::optional<kestryl::link::SegmentControlRecord> readSegment(std::int32_t camId, std::int32_t segment);
    // The camera's present state: its status queue read to the end (the queued older states
    // are consumed); throws CliError when the camera does not answer.
    std::int32_t state(std::int32_t camId);

private:
    std::unique_ptr<vidhost::IKyDrv> driver_;
};

// Parses a camera id argument ("0", "1"...); throws CliError naming the text otherwise.
std::int32_t parseCameraId(const std::string& text);

// "READY", "ARM"... or the number for values that are not states.
std::string stateName(std::int32_t state);

} // namespace virkctl
