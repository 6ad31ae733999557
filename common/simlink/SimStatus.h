#pragma once

// Result of every operation of the simulated USB link. Operations never throw; they return one of
// these signed 32-bit values (0 success, negative failure).

#include <cstdint>
#include <string_view>

namespace kestryl::simlink {

enum class SimStatus : std::int32_t {
    Ok = 0,
    Timeout = -1,         // nothing arrived (or could be sent) within the time-out
    DeviceGone = -2,      // the peer ended: end of file or connection reset; never a time-out
    ProtocolError = -3,   // a malformed frame arrived; the connection has been closed
    NotConnected = -4,    // no connection is open
    InvalidArgument = -5, // a caller error: wrong size, bad name, unknown pipe
    Busy = -6,            // the camera already serves another host
    AccessDenied = -7,    // peer of another user, or a folder/socket others could tamper with
    AddressInUse = -8,    // a live camera already listens on this socket path
    IoError = -9,         // any other system error
};

// Short English text for logs and the probe tool ("device gone").
std::string_view simStatusText(SimStatus status);

constexpr std::int32_t toInt(SimStatus status) {
    return static_cast<std::int32_t>(status);
}

} // namespace kestryl::simlink
