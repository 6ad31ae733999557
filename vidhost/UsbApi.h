// A thin seam over the few libusb-1.0 calls the USB transport makes, so that its logic
// (identity and endpoint checks, time-outs, pipe recovery) can be exercised with a scripted
// fake. The real implementation forwards one to one to libusb.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vidhost {

// Opaque references owned by the API implementation.
using UsbDeviceRef = std::uintptr_t;
using UsbHandleRef = std::uintptr_t;

struct UsbEndpointInfo {
    std::uint8_t address = 0;
    std::uint8_t attributes = 0; // low two bits: 0 control, 1 isochronous, 2 bulk, 3 interrupt
    std::uint16_t maxPacketSize = 0;
};

struct UsbDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t busNumber = 0;
    std::uint8_t address = 0;
    // Endpoints of interface 0's active setting in the active configuration, in descriptor order;
    // empty when the configuration has no interface.
    std::vector<UsbEndpointInfo> endpoints;
};

// Return values follow libusb: 0 (or a byte count) on success, a negative LIBUSB_ERROR otherwise.
class UsbApi {
public:
    virtual ~UsbApi() = default;

    virtual std::vector<UsbDeviceRef> listDevices() = 0;
    virtual void releaseDevices(const std::vector<UsbDeviceRef>& devices) = 0;
    virtual int describe(UsbDeviceRef device, UsbDeviceInfo& info) = 0;

    virtual int open(UsbDeviceRef device, UsbHandleRef& handle) = 0;
    virtual void close(UsbHandleRef handle) = 0;
    virtual int claimInterface(UsbHandleRef handle, int interfaceNumber) = 0;
    virtual int releaseInterface(UsbHandleRef handle, int interfaceNumber) = 0;

    virtual int controlTransfer(UsbHandleRef handle, std::uint8_t requestType, std::uint8_t request,
                                std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                                std::uint16_t length, unsigned timeoutMs) = 0;
    virtual int bulkTransfer(UsbHandleRef handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                             int& transferred, unsigned timeoutMs) = 0;
    virtual int clearHalt(UsbHandleRef handle, std::uint8_t endpoint) = 0;

    // Hot-plug: the callback gets true for an arrival, false for a removal, with the device's
    // bus number and address. handleEvents waits up to timeoutMs and runs pending callbacks.
    using HotplugCallback = std::function<void(bool arrived, std::uint8_t bus, std::uint8_t address)>;
    virtual bool hotplugSupported() = 0;
    virtual int registerHotplug(std::uint16_t vendorId, std::uint16_t productId,
                                HotplugCallback callback) = 0;
    virtual void deregisterHotplug() = 0;
    virtual void handleEvents(int timeoutMs) = 0;
};

// The real libusb-1.0 context; nullptr if libusb cannot be initialised.
std::unique_ptr<UsbApi> createLibUsbApi();

// libusb error codes the transport distinguishes (same values as libusb.h).
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorPipe = -9;

} // namespace vidhost
