// The transports a driver object is built with, as the environment chooses them.
#pragma once

#include "vidhost/Transport.h"

#include <memory>
#include <vector>

namespace vidhost {

// VIRK_TRANSPORT "sim" (the simulated cameras of VIRK_SIM_DIR), "usb" (libusb) or "both" (the
// default, also for any other value): simulated cameras first, so they get the lower ids.
std::vector<std::unique_ptr<ITransport>> transportsFromEnvironment();

} // namespace vidhost
