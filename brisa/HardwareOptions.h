#pragma once
// What the start-up finds out about the camera's hardware (step 6): sensor
// size and the memory FPGA's options. The camera program owns one copy, filled
// before anything reads it; the video memory manager and the settings store
// hold a const reference to it.

#include <cstdint>

namespace brisa {

struct HardwareOptions {
    int sensorWidth = 512;
    int sensorHeight = 512;
    bool microsecondTriggerCounter = false;
    bool waveInserterOption = false;  // option bit of the memory FPGA
    bool waveInserterPresent = false; // probe answered
    uint16_t optionWord = 0;          // wave inserter status when present
};

} // namespace brisa
