#pragma once

// Reply status codes (word 2 of a reply), the driver's own failure values and the camera states.

#include <cstdint>
#include <string_view>

namespace kestryl::link {

// Status codes that travel on the wire. Get commands that return one number put that number in
// the same word, so a reply status is kept as a plain int32_t and compared against these.
enum LinkStatus : std::int32_t {
    LINK_OK = 0,
    LINK_FAILED = -1,
    LINK_BAD_AOI = -2,
    LINK_BUSY = 6,
    LINK_NO_SEGMENT = -9,
    LINK_UNKNOWN_COMMAND = -99,
    LINK_DATA_PIO = 1001,
    LINK_SEND_PROGRAM = 1002,
    LINK_SEND_FPGA1 = 1003,
    LINK_SEND_FPGA2 = 1004,
    LINK_SEND_FPGA3 = 1005,
    LINK_DATA_DMA = 1006,
};

// Failure values of the driver; they never travel on the wire.
enum DriverStatus : std::int32_t {
    VIRK_ERR_NO_CAMERA = -1,
    VIRK_ERR_NO_PIPE = -2,
    VIRK_ERR_NO_REPLY = -101,
};

// A data stream on the data pipe follows a reply with one of these statuses.
constexpr bool announcesDataStream(std::int32_t status) {
    return status == LINK_DATA_PIO || status == LINK_DATA_DMA;
}

// After one of these statuses the host sends a firmware image as firmware blocks.
constexpr bool announcesFirmwareImage(std::int32_t status) {
    return status >= LINK_SEND_PROGRAM && status <= LINK_SEND_FPGA3;
}

// The name of a wire status ("LINK_BUSY"); empty for values that are not status codes.
std::string_view linkStatusName(std::int32_t status);

// Camera states (the value GetStatus returns). EXPT is shown by the host only.
enum class CameraState : std::int32_t {
    Ready = 0,
    View = 1,
    Arm = 2,
    Rec = 3,
    Recd = 4,
    Expt = 5,
};

// "READY", "VIEW", "ARM", "REC", "RECD", "EXPT"; empty for other values.
std::string_view cameraStateName(std::int32_t state);

} // namespace kestryl::link
