/*
 * Turns each SimStatus value into the short English text used in logs and by the probe tool,
 * returning views of string literals.
 */
#include "common/simlink/SimStatus.h"

namespace kestryl::simlink {

std::string_view simStatusText(SimStatus status) {
    switch (status) {
    case SimStatus::Ok:
        return "ok";
    case SimStatus::Timeout:
        return "timed out";
    case SimStatus::DeviceGone:
        return "device gone";
    case SimStatus::ProtocolError:
        return "malformed frame";
    case SimStatus::NotConnected:
        return "not connected";
    case SimStatus::InvalidArgument:
        return "invalid argument";
    case SimStatus::Busy:
        return "camera in use by another host";
    case SimStatus::AccessDenied:
        return "access denied";
    case SimStatus::AddressInUse:
        return "a camera already listens on this socket";
    case SimStatus::IoError:
        return "input/output error";
    }
    // A value that matches no enumerator, such as an integer cast to SimStatus, leaves the switch
    // and gets this text.
    return "unknown status";
}

} // namespace kestryl::simlink
