#pragma once
// Temperature monitor: reads the I2C sensor every 10 s (or at once after the
// thresholds change) and moves between normal (0), high (1) and fault (2).
//
// Threading: main thread only.

#include <cstdint>
#include <functional>

#include "brisa/ISettingsStore.h"

namespace brisa {

class ICameraBoard;
class DebugOutput;
class FrontPanel;

class TemperatureMonitor {
public:
    static constexpr uint32_t kPeriodMs = 10000;
    static constexpr int32_t kFailedReadValue = 2944; // 23 degrees

    TemperatureMonitor(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel);

    void setThresholdSource(std::function<TemperatureThresholds()> source) {
        thresholds_ = std::move(source);
    }

    // Runs every main loop pass; reads and evaluates only when due.
    void run();
    // Re-evaluate at the next run (SetTempThresh).
    void evaluateNow() { due_ = true; }

    // Degrees Celsius; reads the sensor first if no reading exists yet.
    int celsius();
    int state() const { return state_; }
    int sixteenths() const { return sixteenths_; }
    // Raw sensor value (high * 256 + low), or -1 when the read failed.
    int32_t readRaw();

    // The transition rule, from the current state and a whole-degree reading.
    static int nextState(int current, int celsius, const TemperatureThresholds& t);
    // Whole degrees from 1/16 degrees: rounded up when the remainder is above 7.
    static int roundCelsius(int sixteenths);

private:
    void readSensor();
    void evaluate();

    ICameraBoard& board_;
    DebugOutput& debug_;
    FrontPanel& panel_;
    std::function<TemperatureThresholds()> thresholds_;
    bool haveReading_ = false;
    bool due_ = true;
    uint32_t lastReadMs_ = 0;
    int sixteenths_ = 0;
    int state_ = 0;
};

} // namespace brisa
