// UsbApi over libusb-1.0.
#include "vidhost/UsbApi.h"

#include <libusb.h>

#include <mutex>

namespace vidhost {
namespace {

// The UsbApi error constants must equal libusb's codes, because every method below returns
// libusb's value unchanged; a mismatch stops the build instead of misreading an error at run time.
static_assert(kUsbErrorIo == LIBUSB_ERROR_IO);
static_assert(kUsbErrorNoDevice == LIBUSB_ERROR_NO_DEVICE);
static_assert(kUsbErrorTimeout == LIBUSB_ERROR_TIMEOUT);
static_assert(kUsbErrorPipe == LIBUSB_ERROR_PIPE);

// UsbDeviceRef and UsbHandleRef carry the libusb pointers themselves; these two casts undo the
// casts made in listDevices and open.
libusb_device* asDevice(UsbDeviceRef ref) {
    return reinterpret_cast<libusb_device*>(ref);
}
libusb_device_handle* asHandle(UsbHandleRef ref) {
    return reinterpret_cast<libusb_device_handle*>(ref);
}

// Threading: libusb itself is thread-safe; the hot-plug callback is guarded by its own mutex.
class LibUsbApi final : public UsbApi {
public:
    explicit LibUsbApi(libusb_context* context) : context_(context) {}
    // Hot-plug is deregistered before libusb_exit, because the registration belongs to context_
    // and cannot be removed once the context is gone.
    ~LibUsbApi() override {
        deregisterHotplug();
        libusb_exit(context_);
    }
    LibUsbApi(const LibUsbApi&) = delete;
    LibUsbApi& operator=(const LibUsbApi&) = delete;

    std::vector<UsbDeviceRef> listDevices() override {
        libusb_device** list = nullptr;
        // On failure libusb_get_device_list returns a negative error code, the loop does not run
        // and an empty vector is returned.
        const ssize_t count = libusb_get_device_list(context_, &list);
        std::vector<UsbDeviceRef> devices;
        for (ssize_t i = 0; i < count; ++i) {
            // Each device gets a reference of its own, so it outlives the list freed below with
            // unref set; the caller must pass the vector to releaseDevices to drop those
            // references.
            devices.push_back(reinterpret_cast<UsbDeviceRef>(libusb_ref_device(list[i])));
        }
        if (list != nullptr) {
            libusb_free_device_list(list, 1);
        }
        return devices;
    }

    void releaseDevices(const std::vector<UsbDeviceRef>& devices) override {
        for (UsbDeviceRef device : devices) {
            libusb_unref_device(asDevice(device));
        }
    }

    int describe(UsbDeviceRef ref, UsbDeviceInfo& info) override {
        libusb_device* device = asDevice(ref);
        libusb_device_descriptor descriptor{};
        const int rc = libusb_get_device_descriptor(device, &descriptor);
        if (rc != 0) {
            return rc;
        }
        // info is reset only after the descriptor was read, so on failure it is untouched and the
        // libusb error is returned.
        info = {};
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.busNumber = libusb_get_bus_number(device);
        info.address = libusb_get_device_address(device);
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0 || config == nullptr) {
            return 0; // no configuration: no endpoints, the caller rejects the device
        }
        // Only the first alternate setting of the first interface is read; endpoints of other
        // interfaces are not reported.
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                const std::uint16_t raw = endpoint.wMaxPacketSize;
                // Bits 0-10 hold the packet size and bits 11-12 the extra transactions per
                // microframe: raw 0x1400 gives 1024 * (2 + 1) = 3072, raw 0x200 gives 512 * 1 =
                // 512.
                const auto packet = static_cast<std::uint16_t>((raw & 0x7FF) * (((raw >> 11) & 3) + 1));
                info.endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes, packet});
            }
        }
        libusb_free_config_descriptor(config);
        return 0;
    }

    int open(UsbDeviceRef device, UsbHandleRef& handle) override {
        libusb_device_handle* opened = nullptr;
        const int rc = libusb_open(asDevice(device), &opened);
        // The handle is written even when libusb_open fails, in which case it is null.
        handle = reinterpret_cast<UsbHandleRef>(opened);
        return rc;
    }
    void close(UsbHandleRef handle) override { libusb_close(asHandle(handle)); }
    int claimInterface(UsbHandleRef handle, int number) override {
        // Lets the claim succeed while a kernel driver is bound to the interface; libusb detaches
        // it here and reattaches it on release.
        libusb_set_auto_detach_kernel_driver(asHandle(handle), 1);
        return libusb_claim_interface(asHandle(handle), number);
    }
    int releaseInterface(UsbHandleRef handle, int number) override {
        return libusb_release_interface(asHandle(handle), number);
    }

    int controlTransfer(UsbHandleRef handle, std::uint8_t requestType, std::uint8_t request,
                        std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                        unsigned timeoutMs) override {
        return libusb_control_transfer(asHandle(handle), requestType, request, value, index, data, length,
                                       timeoutMs);
    }
    int bulkTransfer(UsbHandleRef handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                     int& transferred, unsigned timeoutMs) override {
        return libusb_bulk_transfer(asHandle(handle), endpoint, data, length, &transferred, timeoutMs);
    }
    int clearHalt(UsbHandleRef handle, std::uint8_t endpoint) override {
        return libusb_clear_halt(asHandle(handle), endpoint);
    }

    bool hotplugSupported() override { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

    int registerHotplug(std::uint16_t vendorId, std::uint16_t productId, HotplugCallback callback) override {
        {
            std::lock_guard lock(callbackMutex_);
            // Stored under the mutex because onHotplug reads callback_ from whichever thread runs
            // handleEvents.
            callback_ = std::move(callback);
        }
        // Arrivals and departures are reported for this vendor and product id only; with no flags,
        // devices already plugged in are not reported.
        return libusb_hotplug_register_callback(
            context_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, vendorId, productId, LIBUSB_HOTPLUG_MATCH_ANY, &LibUsbApi::onHotplug,
            this, &hotplugHandle_);
    }

    void deregisterHotplug() override {
        if (hotplugHandle_ != 0) {
            libusb_hotplug_deregister_callback(context_, hotplugHandle_);
            hotplugHandle_ = 0;
        }
        std::lock_guard lock(callbackMutex_);
        // Taking the lock waits for a callback already running in onHotplug, so none runs after
        // this returns.
        callback_ = nullptr;
    }

    void handleEvents(int timeoutMs) override {
        // A timeout of 1500 ms becomes 1 s and 500000 µs.
        timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        // Hot-plug callbacks run on this calling thread, inside this call.
        libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
    }

private:
    static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                     void* self) {
        auto* api = static_cast<LibUsbApi*>(self);
        // callback_ runs with callbackMutex_ held, so it must not call registerHotplug or
        // deregisterHotplug, which would lock the same mutex on the same thread.
        std::lock_guard lock(api->callbackMutex_);
        if (api->callback_) {
            api->callback_(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, libusb_get_bus_number(device),
                           libusb_get_device_address(device));
        }
        // A non-zero return would make libusb deregister the callback.
        return 0; // stay registered
    }

    libusb_context* context_;
    libusb_hotplug_callback_handle hotplugHandle_ = 0;
    std::mutex callbackMutex_;
    HotplugCallback callback_;
};

} // namespace

// Returns null when libusb cannot be initialised; otherwise the LibUsbApi owns the context and
// ends it when destroyed.
std::unique_ptr<UsbApi> createLibUsbApi() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return nullptr;
    }
    return std::make_unique<LibUsbApi>(context);
}

} // namespace vidhost
