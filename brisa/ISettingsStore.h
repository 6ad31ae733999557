#pragma once
// What the start-up, the camera control object and the temperature monitor and
// commands need from the settings store (the CameraSettingsRecord kept in
// NVRAM). The store itself is brisa/settings/CSettingsStore, its commands
// brisa/handlers/SettingsHandlers.cpp.
//
// Threading: main thread only.

#include <cstdint>

namespace brisa {

struct TemperatureThresholds {
    int high = 38;
    int fault = 58;
    int highClear = 35;
    int faultClear = 57;
};

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    // Power-on initialisation: serial number, stored settings with their
    // checks, message level, DACs, sync modes, slot 0, video mode.
    virtual void powerOnLoad() = 0;
    // Entering ARM: copy the armed segment's capture settings into the view
    // fields of the record and store it. 0 or -1.
    virtual int32_t storeArmedSegmentSettings(int seg) = 0;

    virtual TemperatureThresholds temperatureThresholds() const = 0;
    virtual void setTemperatureThresholds(const TemperatureThresholds& thresholds) = 0;

    // Hardware option word found at start-up (wave inserter status), kept in
    // the settings record.
    virtual void setHardwareOptionWord(uint16_t word) = 0;
};

} // namespace brisa
