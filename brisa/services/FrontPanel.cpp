/*
 * Drives the front-panel lamps and the beeper directly through board GPIO lines and keeps no state
 * between calls. lightPattern maps a pattern number to five lamp levels. beep plays a list of
 * tones, and each tone is a blocking loop that toggles the beeper line in software.
 */
#include "brisa/services/FrontPanel.h"

#include <array>
#include <utility>
#include <vector>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"

namespace brisa {

namespace {

struct Lamps {
    bool l90, l91, l94, l93, l95;
};

// Patterns n and 10 - n give the same lamps for n from 1 to 4, and 5 sits in the middle. Pattern
// 10 has its own levels, and every other value falls to idle. The field order follows the lamp
// lines written in lightPattern.
Lamps patternLamps(int pattern) {
    switch (pattern) {
    case 1:
    case 9:
        return {true, true, true, true, true};
    case 2:
    case 8:
        return {true, false, true, true, true};
    case 3:
    case 7:
        return {true, false, true, true, false};
    case 4:
    case 6:
        return {true, false, true, false, false};
    case 5:
        return {true, false, false, false, false};
    case 10:
        return {false, true, true, true, true};
    default:
        return {false, true, false, false, false}; // idle
    }
}

// (half-period source: period in microseconds, duration in milliseconds)
const std::vector<std::pair<uint32_t, uint32_t>>& beepPattern(int pattern) {
    // Each pair is a full tone period in microseconds and a duration in milliseconds. Unknown
    // pattern numbers get the empty list, so beep plays nothing.
    static const std::vector<std::pair<uint32_t, uint32_t>> kPassed = {{1868, 200}, {1276, 200}};
    static const std::vector<std::pair<uint32_t, uint32_t>> kFailed = {{3822, 1000}};
    static const std::vector<std::pair<uint32_t, uint32_t>> kUpgraded = {
        {1868, 150}, {2551, 150}, {1276, 400}};
    static const std::vector<std::pair<uint32_t, uint32_t>> kNone;
    switch (pattern) {
    case 0:
        return kPassed;
    case 1:
        return kFailed;
    case 2:
        return kUpgraded;
    default:
        return kNone;
    }
}

} // namespace

void FrontPanel::setLamp(int line, bool on) {
    board_.gpioDrive(line, on);
}

void FrontPanel::lightPattern(int pattern) {
    const Lamps lamps = patternLamps(pattern);
    board_.gpioDrive(gpio::kLamp90, lamps.l90);
    board_.gpioDrive(gpio::kLamp91, lamps.l91);
    board_.gpioDrive(gpio::kLampArm, lamps.l94);
    board_.gpioDrive(gpio::kLampRec, lamps.l93);
    // lightPattern also drives the temperature-fault lamp, which TemperatureMonitor sets again at
    // each evaluation.
    board_.gpioDrive(gpio::kLampTempFault, lamps.l95);
}

void FrontPanel::setWarningLamp(bool on) {
    board_.gpioDrive(gpio::kWarningLamp, on);
}

void FrontPanel::beep(int pattern) {
    for (const auto& [periodUs, durationMs] : beepPattern(pattern)) {
        tone(periodUs, durationMs);
    }
}

void FrontPanel::tone(uint32_t periodUs, uint32_t durationMs) {
    // The period is split into equal high and low halves, so 1868 us gives 934 us each. Elapsed
    // time is checked only before each full cycle, so a tone can run up to one period past
    // durationMs; a duration of 0 plays no cycle.
    const uint32_t half = periodUs / 2;
    const uint32_t start = board_.milliseconds();
    while (board_.milliseconds() - start < durationMs) {
        board_.gpioDrive(gpio::kBeeper, true);
        board_.delayUs(half);
        board_.gpioDrive(gpio::kBeeper, false);
        board_.delayUs(half);
    }
}

} // namespace brisa
