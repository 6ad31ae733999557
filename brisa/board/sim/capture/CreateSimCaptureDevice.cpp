// The simulated board's capture device factory: the capture simulation of this folder.

#include "brisa/board/sim/capture/SimCaptureDevice.h"

namespace brisa::sim {

std::unique_ptr<ISimCaptureDevice> createSimCaptureDevice(const SimBoardConfig& config, ISimClock& clock) {
    return std::make_unique<SimCaptureDevice>(config, clock, SimCaptureDevice::Options{});
}

} // namespace brisa::sim
