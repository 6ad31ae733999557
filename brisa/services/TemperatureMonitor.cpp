/*
 * Reads the board temperature sensor over I2C and runs a three-state rule with hysteresis on the
 * result. run reads and evaluates only when due. nextState picks the state from the user
 * thresholds plus fixed 60 and 57 degree limits, and evaluate shows the fault state on the
 * front-panel lamp.
 */
#include "brisa/services/TemperatureMonitor.h"

#include <array>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/FrontPanel.h"

namespace brisa {

namespace {
constexpr uint8_t kSensorWrite = 0x9E;
constexpr uint8_t kSensorRead = 0x9F;
constexpr int kAbsoluteFault = 60;
constexpr int kAbsoluteClear = 57;
} // namespace

TemperatureMonitor::TemperatureMonitor(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel)
    : board_(board), debug_(debug), panel_(panel), thresholds_([] { return TemperatureThresholds{}; }) {}

int TemperatureMonitor::roundCelsius(int sixteenths) {
    const int whole = sixteenths / 16;
    // Rounds half up for positive values: 376 sixteenths is 23 remainder 8, giving 24, while 375
    // gives 23.
    return (sixteenths % 16) > 7 ? whole + 1 : whole;
}

int TemperatureMonitor::nextState(int current, int celsius, const TemperatureThresholds& t) {
    // Fault and clearing each check both the user thresholds and the fixed limits. So 60 or more
    // always ends in state 2, and leaving state 1 or 2 needs a reading below 57. With thresholds
    // 38/58/35/57: 39 moves 0 to 1, 36 keeps 1, 34 returns to 0; from 2, 56 drops to 1 and 34 to
    // 0. Any state other than 0 or 1 is handled as the fault state.
    const bool fault = celsius > t.fault || celsius >= kAbsoluteFault;
    const bool clearHigh = celsius < t.highClear && celsius < kAbsoluteClear;
    switch (current) {
    case 0:
        return fault ? 2 : (celsius > t.high ? 1 : 0);
    case 1:
        return fault ? 2 : (clearHigh ? 0 : 1);
    default:
        if (clearHigh) {
            return 0;
        }
        return (celsius < t.faultClear && celsius < kAbsoluteClear) ? 1 : 2;
    }
}

int32_t TemperatureMonitor::readRaw() {
    const std::array<uint8_t, 1> pointer = {0};
    if (board_.i2cWrite(kSensorWrite, pointer) != 0) {
        debug_.print("i2c_write failed\r\n");
        return -1;
    }
    std::array<uint8_t, 2> bytes{};
    // After the pointer is set to 0, the two bytes come from separate one-byte reads; any failed
    // step returns -1.
    if (board_.i2cRead(kSensorRead, std::span<uint8_t>(bytes.data(), 1)) != 0) {
        debug_.print("i2c_read0 failed\r\n");
        return -1;
    }
    if (board_.i2cRead(kSensorRead, std::span<uint8_t>(bytes.data() + 1, 1)) != 0) {
        debug_.print("i2c_read1 failed\r\n");
        return -1;
    }
    return bytes[0] * 256 + bytes[1];
}

void TemperatureMonitor::readSensor() {
    const int32_t raw = readRaw();
    // The raw value counts 1/256 degree; value = raw / 2 counts 1/128.
    const int32_t value = raw < 0 ? kFailedReadValue : static_cast<int16_t>(raw) / 2;
    sixteenths_ = value / 8;
    haveReading_ = true;
    lastReadMs_ = board_.milliseconds();
}

void TemperatureMonitor::evaluate() {
    state_ = nextState(state_, roundCelsius(sixteenths_), thresholds_());
    panel_.setLamp(gpio::kLampTempFault, state_ == 2);
}

void TemperatureMonitor::run() {
    // due_ starts true, so the first run reads whatever the time. After that, only evaluateNow or
    // kPeriodMs elapsing triggers a read.
    if (due_ || !haveReading_ || board_.milliseconds() - lastReadMs_ >= kPeriodMs) {
        due_ = false;
        readSensor();
        evaluate();
    }
}

int TemperatureMonitor::celsius() {
    // This path only reads and never evaluates, so the state and the lamp change only in run.
    if (!haveReading_) {
        readSensor();
    }
    return roundCelsius(sixteenths_);
}

} // namespace brisa
