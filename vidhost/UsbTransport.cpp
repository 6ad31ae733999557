/*
 * Finds cameras on the USB bus by vendor and product id, opens one as a device object that moves
 * bytes over its three bulk pipes, and reports hot-plug arrivals and removals. countDevices and
 * openCamera walk the same device list in the same order, so openCamera's index counts only
 * identity matches, just as countDevices does. The endpoint layout is checked only on the chosen
 * camera, so a counted device can still fail to open. Hot-plug events are queued by the libusb
 * callback and handed to the listener on a monitor thread that startMonitoring creates and
 * stopMonitoring joins.
 */
#include "vidhost/UsbTransport.h"

#include <chrono>

namespace vidhost {
namespace {

using kestryl::link::kCameraProductId;
using kestryl::link::kCameraVendorId;

// In the USB standard, the low two bits of an endpoint's attributes give its transfer type, and
// the value 2 there means a bulk endpoint.
constexpr std::uint8_t kTransferBulk = 2;

bool isCameraIdentity(const UsbDeviceInfo& info) {
    return info.vendorId == kCameraVendorId && info.productId == kCameraProductId;
}

// Exactly the three bulk pipes, in this order.
bool hasCameraEndpoints(const UsbDeviceInfo& info) {
    constexpr LinkPipe expected[] = {LinkPipe::Command, LinkPipe::Reply, LinkPipe::Data};
    if (info.endpoints.size() != 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const UsbEndpointInfo& endpoint = info.endpoints[i];
        // Each LinkPipe value is itself the endpoint address, so the pipe can be cast straight
        // into the bulkTransfer and clearHalt calls below.
        if ((endpoint.attributes & 3) != kTransferBulk ||
            endpoint.address != static_cast<std::uint8_t>(expected[i])) {
            return false;
        }
    }
    return true;
}

// Threading: called only under the driver's transport lock.
class UsbCameraDevice final : public ICameraDevice {
public:
    // Takes an opened handle with interface 0 claimed. The destructor releases that interface and
    // closes the handle, so the handle lives exactly as long as this object.
    UsbCameraDevice(UsbApi& api, UsbHandleRef handle, std::string identification, std::string key)
        : api_(api), handle_(handle), identification_(std::move(identification)), key_(std::move(key)) {}
    ~UsbCameraDevice() override {
        api_.releaseInterface(handle_, 0);
        api_.close(handle_);
    }
    UsbCameraDevice(const UsbCameraDevice&) = delete;
    UsbCameraDevice& operator=(const UsbCameraDevice&) = delete;

    // Succeeds only when the call returns 0 and every byte went out; a short write counts as a
    // failure.
    bool write(LinkPipe pipe, const std::uint8_t* data, std::size_t length) override {
        int transferred = 0;
        const int rc =
            api_.bulkTransfer(handle_, static_cast<std::uint8_t>(pipe), const_cast<std::uint8_t*>(data),
                              static_cast<int>(length), transferred, pipeTimeoutMs(pipe));
        noteResult(rc);
        return rc == 0 && static_cast<std::size_t>(transferred) == length;
    }

    // Unlike write, a short read counts as success: transferred tells how many bytes arrived, and
    // it is set even when the call fails.
    bool read(LinkPipe pipe, std::uint8_t* data, std::size_t length, std::size_t& transferred) override {
        int got = 0;
        const int rc = api_.bulkTransfer(handle_, static_cast<std::uint8_t>(pipe), data,
                                         static_cast<int>(length), got, pipeTimeoutMs(pipe));
        noteResult(rc);
        transferred = static_cast<std::size_t>(got);
        return rc == 0;
    }

    // Transfers are synchronous: libusb cancels a timed-out transfer before it returns, so by
    // the time the driver aborts a pipe nothing is pending on it any more.
    bool abortPipe(LinkPipe) override { return true; }

    // USB keeps its documented pipe time-outs: the longest one bounds any wait.
    std::chrono::milliseconds silenceLimit() const override {
        return std::chrono::milliseconds(pipeTimeoutMs(LinkPipe::Data));
    }

    bool resetPipe(LinkPipe pipe) override {
        const int rc = api_.clearHalt(handle_, static_cast<std::uint8_t>(pipe));
        noteResult(rc);
        return rc == 0;
    }

    const std::string& identificationText() const override { return identification_; }
    const std::string& deviceKey() const override { return key_; }
    bool isGone() const override { return gone_; }

private:
    // Sets gone_ once a transfer or clear-halt reports the device missing. Nothing clears it
    // again, so isGone stays true for the rest of this object's life.
    void noteResult(int rc) {
        if (rc == kUsbErrorNoDevice) {
            gone_ = true;
        }
    }

    bool gone_ = false;
    UsbApi& api_;
    UsbHandleRef handle_;
    std::string identification_;
    std::string key_;
};

} // namespace

// The data pipe has its own time-out; the command and reply pipes share the other one.
unsigned pipeTimeoutMs(LinkPipe pipe) {
    return pipe == LinkPipe::Data ? kestryl::link::kDataPipeTimeoutMs : kestryl::link::kCommandPipeTimeoutMs;
}

bool usbVendorRequest(UsbApi& api, UsbHandleRef handle, bool deviceToHost, std::uint8_t request,
                      std::uint16_t value, std::uint16_t index, std::uint8_t* buffer, std::uint16_t length) {
    if (length != 0 && buffer == nullptr) {
        return false;
    }
    // direction * 128 + vendor type (2 << 5) + recipient device (0)
    const auto requestType = static_cast<std::uint8_t>((deviceToHost ? 0x80 : 0x00) | (2 << 5));
    // With the vendor type bits at 0x40, a device-to-host request has requestType 0xC0 and a
    // host-to-device one 0x40. A negative rc is an error; otherwise rc must equal length, so a
    // short identification reply fails.
    const int rc = api.controlTransfer(handle, requestType, request, value, index, buffer, length,
                                       UsbTransport::kControlTimeoutMs);
    return rc >= 0 && rc == length;
}

// Example: bus 1, address 7 gives "usb:1-7". The hot-plug callback builds its event keys here too,
// so an event's key matches the deviceKey of a camera opened on the same bus and address.
std::string UsbTransport::deviceKey(std::uint8_t bus, std::uint8_t address) {
    return "usb:" + std::to_string(bus) + "-" + std::to_string(address);
}

UsbTransport::UsbTransport(std::unique_ptr<UsbApi> api) : api_(std::move(api)) {}

UsbTransport::~UsbTransport() {
    stopMonitoring();
}

// Counts by vendor and product id only; devices that describe fails on are skipped.
int UsbTransport::countDevices() {
    if (!api_) {
        return 0;
    }
    const auto devices = api_->listDevices();
    int count = 0;
    for (UsbDeviceRef device : devices) {
        UsbDeviceInfo info;
        if (api_->describe(device, info) == 0 && isCameraIdentity(info)) {
            ++count;
        }
    }
    api_->releaseDevices(devices);
    return count;
}

std::unique_ptr<ICameraDevice> UsbTransport::openCamera(int index) {
    if (!api_ || index < 0) {
        return nullptr;
    }
    const auto devices = api_->listDevices();
    // Zero marks no camera at that index. When the index is past the last match, the device list
    // is still released and null is returned.
    UsbDeviceRef chosen = 0;
    UsbDeviceInfo chosenInfo;
    int seen = 0;
    for (UsbDeviceRef device : devices) {
        UsbDeviceInfo info;
        if (api_->describe(device, info) != 0 || !isCameraIdentity(info)) {
            continue;
        }
        if (seen++ == index) {
            chosen = device;
            chosenInfo = info;
            break;
        }
    }
    std::unique_ptr<ICameraDevice> camera;
    // On any failure after a successful open, the handle is closed below; on success, ownership
    // passes to the device object.
    if (chosen != 0 && hasCameraEndpoints(chosenInfo)) {
        UsbHandleRef handle = 0;
        int rc = api_->open(chosen, handle);
        if (rc != 0) {
            // A device that just arrived or was reset may refuse the first open.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kOpenRetryPauseMs));
            rc = api_->open(chosen, handle);
        }
        if (rc == 0) {
            // The buffer is zero-filled, and the loop below copies bytes up to the first zero or
            // the whole buffer, so a reply with no terminator still stops at the buffer's end.
            std::uint8_t text[kestryl::link::kIdentificationLength] = {};
            if (api_->claimInterface(handle, 0) == 0 &&
                usbVendorRequest(*api_, handle, true, kestryl::link::kVendorRequestIdentification, 0, 0, text,
                                 sizeof text)) {
                std::string identification;
                for (std::uint8_t c : text) {
                    if (c == 0) {
                        break;
                    }
                    identification.push_back(static_cast<char>(c));
                }
                // The interface controller's acknowledgement is not checked, as on every platform.
                usbVendorRequest(*api_, handle, false, kestryl::link::kVendorRequestInterfaceReady, 0,
                                 kestryl::link::kInterfaceReadyIndex, nullptr, 0);
                camera =
                    std::make_unique<UsbCameraDevice>(*api_, handle, std::move(identification),
                                                      deviceKey(chosenInfo.busNumber, chosenInfo.address));
            } else {
                api_->close(handle);
            }
        }
    }
    // The list is released on every path after listing, including when no camera was chosen.
    api_->releaseDevices(devices);
    return camera;
}

void UsbTransport::startMonitoring(DeviceEventListener listener) {
    // Does nothing when there is no API, monitoring is already on, hot-plug is unsupported or
    // registration fails. monitoring_ then stays false, so stopMonitoring does nothing either.
    if (!api_ || monitoring_ || !api_->hotplugSupported()) {
        return;
    }
    // The callback runs inside libusb's event handling, where waiting for the driver's locks
    // could stall a transfer that another thread is waiting for; it only queues the event.
    const int rc = api_->registerHotplug(
        kCameraVendorId, kCameraProductId, [this](bool arrived, std::uint8_t bus, std::uint8_t address) {
            std::lock_guard lock(pendingMutex_);
            pending_.push_back(
                {arrived ? DeviceEvent::Kind::Arrival : DeviceEvent::Kind::Removal, deviceKey(bus, address)});
        });
    if (rc != 0) {
        return;
    }
    // Set before the thread starts, so its loop condition holds from the first check.
    monitoring_ = true;
    monitorThread_ = std::thread([this, listener = std::move(listener)] {
        while (monitoring_) {
            api_->handleEvents(200);
            std::vector<DeviceEvent> events;
            {
                std::lock_guard lock(pendingMutex_);
                // The queue is swapped out under the lock and the listener is called outside it,
                // so the hot-plug callback never waits on a listener.
                events.swap(pending_);
            }
            for (const DeviceEvent& event : events) {
                listener(event);
            }
        }
    });
}

void UsbTransport::stopMonitoring() {
    if (!monitoring_) {
        return;
    }
    // Clearing the flag ends the loop once the current handleEvents returns. The thread is joined
    // before deregistering, so no event handling runs during deregistration.
    monitoring_ = false;
    if (monitorThread_.joinable()) {
        monitorThread_.join();
    }
    api_->deregisterHotplug();
}

} // namespace vidhost
