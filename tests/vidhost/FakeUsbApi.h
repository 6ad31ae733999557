// A scripted stand-in for the libusb calls of the USB transport: devices with chosen
// descriptors, and per-endpoint queues of transfer results. Every call is recorded.
#pragma once

#include "vidhost/UsbApi.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidhost::test {

// One queued result for a single bulkTransfer call on one endpoint.
struct ScriptedTransfer {
    int rc = 0;                     // libusb result
    std::vector<std::uint8_t> data; // IN: bytes delivered (transferred = data.size() unless rc < 0)
    int transferred = -1;           // OUT: bytes accepted (-1: the whole length when rc == 0)
};

// The identification text is what request 0xF0 copies out, zero-padded to the requested length;
// identificationRc is returned whatever the number of bytes copied.
struct FakeDevice {
    UsbDeviceInfo info;
    std::deque<int> openResults; // results of successive open() calls (default 0)
    std::string identification = "3 12 Kestryl USB";
    int identificationRc = 22;
};

class FakeUsbApi final : public UsbApi {
public:
    // Device i is exposed as reference i + 1, and a successful open returns that same value as the
    // handle, so both map to devices[ref - 1] and 0 is left to mean no handle.
    std::vector<FakeDevice> devices;
    std::map<std::uint8_t, std::deque<ScriptedTransfer>> bulkScript; // per endpoint address
    // Logs list, open, close, control, bulk and clear-halt calls in order; describe, interface and
    // hot-plug calls are not logged.
    std::vector<std::string> calls;
    std::vector<std::pair<std::uint8_t, unsigned>> bulkTimeouts; // endpoint, time-out of each transfer
    std::vector<std::vector<std::uint8_t>> written;              // OUT payloads in order

    std::vector<UsbDeviceRef> listDevices() override {
        calls.push_back("list");
        std::vector<UsbDeviceRef> refs;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            refs.push_back(i + 1);
        }
        return refs;
    }
    void releaseDevices(const std::vector<UsbDeviceRef>&) override {}
    int describe(UsbDeviceRef device, UsbDeviceInfo& info) override {
        info = devices.at(device - 1).info;
        return 0;
    }
    // Each open consumes the next scripted result; an empty queue means success. Failed opens give
    // handle 0.
    int open(UsbDeviceRef device, UsbHandleRef& handle) override {
        calls.push_back("open " + std::to_string(device - 1));
        auto& results = devices.at(device - 1).openResults;
        int rc = 0;
        if (!results.empty()) {
            rc = results.front();
            results.pop_front();
        }
        handle = rc == 0 ? device : 0;
        return rc;
    }
    void close(UsbHandleRef handle) override { calls.push_back("close " + std::to_string(handle - 1)); }
    int claimInterface(UsbHandleRef, int) override { return 0; }
    int releaseInterface(UsbHandleRef, int) override { return 0; }
    // Only request 0xF0 writes into data; any other request reports its full length as done and
    // leaves data alone.
    int controlTransfer(UsbHandleRef handle, std::uint8_t requestType, std::uint8_t request,
                        std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                        unsigned) override {
        char text[64];
        std::snprintf(text, sizeof text, "control %02X %02X %u %u %u", requestType, request, value, index,
                      length);
        calls.push_back(text);
        if (request == 0xF0) {
            const FakeDevice& device = devices.at(handle - 1);
            for (std::uint16_t i = 0; i < length; ++i) {
                data[i] = i < device.identification.size()
                              ? static_cast<std::uint8_t>(device.identification[i])
                              : 0;
            }
            return device.identificationRc;
        }
        return length;
    }
    // Each call consumes one step from its endpoint's queue; a missing step becomes rc -7.
    int bulkTransfer(UsbHandleRef, std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                     unsigned timeoutMs) override {
        char text[48];
        std::snprintf(text, sizeof text, "bulk %02X %d", endpoint, length);
        calls.push_back(text);
        bulkTimeouts.emplace_back(endpoint, timeoutMs);
        auto& queue = bulkScript[endpoint];
        ScriptedTransfer step;
        if (!queue.empty()) {
            step = queue.front();
            queue.pop_front();
        } else {
            step.rc = -7; // nothing scripted: the transfer times out
        }
        // Bit 7 of the address clear marks an OUT endpoint. A successful write accepts the whole
        // length unless the step says otherwise (transferred 100 on a 512-byte write is a short
        // write), and only successful writes are recorded.
        if ((endpoint & 0x80) == 0) {
            transferred = step.rc == 0 ? (step.transferred < 0 ? length : step.transferred) : 0;
            if (step.rc == 0) {
                written.emplace_back(data, data + transferred);
            }
        } else {
            // An IN read copies min(length, data.size()) bytes; scripted bytes beyond length are
            // dropped, not kept for the next read.
            const int n = std::min<int>(length, static_cast<int>(step.data.size()));
            std::copy(step.data.begin(), step.data.begin() + n, data);
            transferred = n;
        }
        return step.rc;
    }
    int clearHalt(UsbHandleRef, std::uint8_t endpoint) override {
        char text[32];
        std::snprintf(text, sizeof text, "clear-halt %02X", endpoint);
        calls.push_back(text);
        return 0;
    }
    // Hot-plug: events queued by the test are delivered from handleEvents on the monitor thread.
    bool hotplug = false;
    // Called from the test thread while the monitor thread runs handleEvents, hence the mutex.
    void plug(bool arrived, std::uint8_t address) {
        std::lock_guard lock(hotplugMutex_);
        hotplugEvents_.push_back({arrived, address});
    }
    bool hotplugSupported() override { return hotplug; }
    // The callback is stored even when registration fails with -12.
    int registerHotplug(std::uint16_t, std::uint16_t, HotplugCallback callback) override {
        std::lock_guard lock(hotplugMutex_);
        callback_ = std::move(callback);
        return hotplug ? 0 : -12;
    }
    void deregisterHotplug() override {
        std::lock_guard lock(hotplugMutex_);
        callback_ = nullptr;
    }
    // Events and the callback are taken under the lock and delivered after it is released, so a
    // callback may call plug or deregisterHotplug without deadlock; events with no callback
    // registered are lost. The 5 ms sleep keeps a loop that calls this repeatedly from spinning.
    void handleEvents(int) override {
        std::vector<std::pair<bool, std::uint8_t>> events;
        HotplugCallback callback;
        {
            std::lock_guard lock(hotplugMutex_);
            events.swap(hotplugEvents_);
            callback = callback_;
        }
        for (const auto& [arrived, address] : events) {
            if (callback) {
                callback(arrived, 1, address);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    std::mutex hotplugMutex_;
    std::vector<std::pair<bool, std::uint8_t>> hotplugEvents_;
    HotplugCallback callback_;

public:
    // rfind(prefix, 0) == 0 is a prefix test: "bulk 84" matches "bulk 84 512".
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> matching;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                matching.push_back(call);
            }
        }
        return matching;
    }
};

// Three bulk endpoints (attributes 2) with 512-byte packets: OUT 0x02, IN 0x84 and IN 0x86, which
// the tests use as command, reply and data pipes.
inline UsbDeviceInfo cameraInfo(std::uint8_t address) {
    UsbDeviceInfo info;
    info.vendorId = 0x0558;
    info.productId = 0x1015;
    info.busNumber = 1;
    info.address = address;
    info.endpoints = {{0x02, 2, 512}, {0x84, 2, 512}, {0x86, 2, 512}};
    return info;
}

inline FakeDevice cameraDevice(std::uint8_t address) {
    FakeDevice device;
    device.info = cameraInfo(address);
    return device;
}

} // namespace vidhost::test
