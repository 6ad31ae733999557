/*
 * Turns wire status codes and camera state values into display names. Anything not listed gives an
 * empty view, so callers can fall back to printing the number.
 */
#include "common/link/LinkStatus.h"

namespace kestryl::link {

std::string_view linkStatusName(std::int32_t status) {
    switch (status) {
    case LINK_OK:
        return "LINK_OK";
    case LINK_FAILED:
        return "LINK_FAILED";
    case LINK_BAD_AOI:
        return "LINK_BAD_AOI";
    case LINK_BUSY:
        return "LINK_BUSY";
    case LINK_NO_SEGMENT:
        return "LINK_NO_SEGMENT";
    case LINK_UNKNOWN_COMMAND:
        return "LINK_UNKNOWN_COMMAND";
    case LINK_DATA_PIO:
        return "LINK_DATA_PIO";
    case LINK_SEND_PROGRAM:
        return "LINK_SEND_PROGRAM";
    case LINK_SEND_FPGA1:
        return "LINK_SEND_FPGA1";
    case LINK_SEND_FPGA2:
        return "LINK_SEND_FPGA2";
    case LINK_SEND_FPGA3:
        return "LINK_SEND_FPGA3";
    case LINK_DATA_DMA:
        return "LINK_DATA_DMA";
    // Returns empty rather than a placeholder; a Get command's returned number that matches no
    // status code ends up here.
    default:
        return {};
    }
}

std::string_view cameraStateName(std::int32_t state) {
    // Casting any int32 to the enum is allowed because its underlying type is fixed. Values
    // outside 0..5 match no case and reach the empty return.
    switch (static_cast<CameraState>(state)) {
    case CameraState::Ready:
        return "READY";
    case CameraState::View:
        return "VIEW";
    case CameraState::Arm:
        return "ARM";
    case CameraState::Rec:
        return "REC";
    case CameraState::Recd:
        return "RECD";
    case CameraState::Expt:
        return "EXPT";
    }
    return {};
}

} // namespace kestryl::link
