/*
 * Builds the driver's list of transports from VIRK_TRANSPORT: the simulated-camera transport over
 * the default folder, the libusb transport, or both in that order.
 */
#include "vidhost/TransportsFromEnvironment.h"

#include "common/simlink/SimDir.h"
#include "vidhost/SimTransport.h"
#include "vidhost/UsbTransport.h"

#include <cstdlib>
#include <string>

namespace vidhost {

std::vector<std::unique_ptr<ITransport>> transportsFromEnvironment() {
    const char* choice = std::getenv("VIRK_TRANSPORT");
    const std::string value = choice != nullptr ? choice : "both";
    // Each flag excludes only one value, so "both", an unset variable or an unknown value turns on
    // both transports.
    const bool sim = value != "usb";
    const bool usb = value != "sim";
    std::vector<std::unique_ptr<ITransport>> transports;
    if (sim) {
        transports.push_back(std::make_unique<SimTransport>(kestryl::simlink::defaultSimDir()));
    }
    if (usb) {
        transports.push_back(std::make_unique<UsbTransport>(createLibUsbApi()));
    }
    return transports;
}

} // namespace vidhost
