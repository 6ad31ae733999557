// Real cameras over libusb-1.0: enumeration by vendor 0x0558 / product 0x1015, validation of
// the three bulk endpoints, the two vendor requests, pipe time-outs and hot-plug events.
#pragma once

#include "vidhost/Transport.h"
#include "vidhost/UsbApi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vidhost {

// Threading: countDevices/openCamera run under the driver's transport lock; monitoring runs on
// one thread of its own: libusb's hot-plug callbacks queue events there, and the thread hands
// them to the listener outside libusb's event handling.
class UsbTransport final : public ITransport {
public:
    // Pause between the two open attempts of one camera (it may still be settling after a reset).
    static constexpr int kOpenRetryPauseMs = 100;
    // Time-out of the vendor requests on the control endpoint.
    static constexpr unsigned kControlTimeoutMs = 10'000;

    // api may be null (libusb unavailable): then there are no USB cameras.
    explicit UsbTransport(std::unique_ptr<UsbApi> api);
    ~UsbTransport() override;
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    int countDevices() override;
    std::unique_ptr<ICameraDevice> openCamera(int index) override;
    void startMonitoring(DeviceEventListener listener) override;
    void stopMonitoring() override;

    static std::string deviceKey(std::uint8_t bus, std::uint8_t address);

private:
    std::unique_ptr<UsbApi> api_;
    std::atomic<bool> monitoring_{false};
    std::thread monitorThread_;
    std::mutex pendingMutex_;
    std::vector<DeviceEvent> pending_; // guarded by pendingMutex_
};

// A vendor request on the control endpoint; false without any transfer when length is non-zero
// and no buffer is given.
bool usbVendorRequest(UsbApi& api, UsbHandleRef handle, bool deviceToHost, std::uint8_t request,
                      std::uint16_t value, std::uint16_t index, std::uint8_t* buffer, std::uint16_t length);

// Pipe time-out in milliseconds: 90,000 on the command and reply pipes, 100,000 on the data pipe.
unsigned pipeTimeoutMs(LinkPipe pipe);

} // namespace vidhost
