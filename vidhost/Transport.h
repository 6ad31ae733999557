// The driver's view of a camera link, whatever carries it (libusb or the simulated link).
#pragma once

#include "common/link/LinkConstants.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vidhost {

using kestryl::link::LinkPipe;

// One opened and validated camera: its three bulk pipes. Transfers wait at most the pipe's
// time-out (90 s command and reply, 100 s data; far less on the simulated link, see
// silenceLimit) and fail at once when the camera is gone.
//
// Threading: the driver calls a device only under its transport lock, one transfer at a time.
class ICameraDevice {
public:
    virtual ~ICameraDevice() = default;

    // Sends all bytes on an OUT pipe; false if the transfer failed or was short.
    virtual bool write(LinkPipe pipe, const std::uint8_t* data, std::size_t length) = 0;
    // Reads up to length bytes from an IN pipe; transferred gets what arrived.
    virtual bool read(LinkPipe pipe, std::uint8_t* data, std::size_t length, std::size_t& transferred) = 0;
    // Cancels whatever is pending on a pipe.
    virtual bool abortPipe(LinkPipe pipe) = 0;
    // Clears a stalled pipe so the next transfer starts clean.
    virtual bool resetPipe(LinkPipe pipe) = 0;

    // The interface controller's identification text (vendor request 0xF0), read at open.
    virtual const std::string& identificationText() const = 0;
    // Names the physical device, so that a removal event can be matched to an open slot.
    virtual const std::string& deviceKey() const = 0;
    // True once a transfer found the device unplugged or its process ended.
    virtual bool isGone() const = 0;
    // How long a read waits for a camera that sends nothing before it fails.
    virtual std::chrono::milliseconds silenceLimit() const = 0;
};

struct DeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::string deviceKey;
};

using DeviceEventListener = std::function<void(const DeviceEvent&)>;

// One kind of camera link: enumeration, opening and hot-plug notification.
//
// Threading: countDevices and openCamera are called under the driver's transport lock. The
// listener is called on a thread of the transport and must not take the driver's locks for long.
class ITransport {
public:
    virtual ~ITransport() = default;

    // Number of attached cameras (devices with the camera's identity).
    virtual int countDevices() = 0;
    // Opens and validates the index-th camera (0-based, enumeration order); nullptr if that fails.
    virtual std::unique_ptr<ICameraDevice> openCamera(int index) = 0;
    // Starts reporting arrivals and removals; stopMonitoring waits until no call is running.
    virtual void startMonitoring(DeviceEventListener listener) = 0;
    virtual void stopMonitoring() = 0;
};

} // namespace vidhost
