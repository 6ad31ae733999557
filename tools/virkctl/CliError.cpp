#include "tools/virkctl/CliError.h"

#include "common/link/LinkStatus.h"

namespace virkctl {

std::string describeStatus(std::int32_t status) {
    using namespace kestryl::link;
    std::string text = std::to_string(status);
    // The driver's own failure values are told apart from the wire codes they overlap with
    // (-1 is both "no camera" and LINK_FAILED), so both readings are named.
    switch (status) {
    case VIRK_ERR_NO_CAMERA:
        return text + " (no such camera, or the camera failed the command)";
    case VIRK_ERR_NO_PIPE:
        return text + " (no command pipe, or the camera refused the area of interest)";
    case VIRK_ERR_NO_REPLY:
        return text + " (no reply from the camera)";
    default:
        break;
    }
    const std::string_view name = linkStatusName(status);
    if (!name.empty()) {
        text += " (" + std::string(name) + ")";
    }
    return text;
}

} // namespace virkctl
