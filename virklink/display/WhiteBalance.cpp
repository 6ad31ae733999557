#include "virklink/display/WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace display {

std::array<int32_t, 3> whiteBalanceLevels(const WhiteBalanceState& state) {
    switch (state.mode) {
    case 0:
        return {255, 255, 255};
    case 1:
        return {222, 127, 80};
    case 2:
        return {180, 141, 95};
    case 3:
        return {191, 220, 112};
    case 4:
        return state.measuredMeans;
    case 5:
        return state.customLevels;
    default:
        return {255, 255, 255}; // an unknown mode balances nothing
    }
}

void buildWhiteBalanceTables(WhiteBalanceState& state) {
    std::array<int32_t, 3> levels = whiteBalanceLevels(state);
    for (int32_t& level : levels) {
        // The camera keeps the levels as 16-bit values; anything not positive counts as 1.
        level = std::clamp<int32_t>(level, 1, std::numeric_limits<int16_t>::max());
    }
    const int32_t largest = std::max({levels[0], levels[1], levels[2]});
    for (std::size_t channel = 0; channel < 3; ++channel) {
        state.referenceLevels[channel] = static_cast<int16_t>(levels[channel]);
        for (int32_t i = 0; i < 256; ++i) {
            // nearbyint rounds halves to even in the default rounding mode.
            const double scaled = std::nearbyint(static_cast<double>(i) * largest / levels[channel]);
            state.tables[channel][static_cast<std::size_t>(i)] =
                static_cast<int32_t>(std::min(255.0, scaled));
        }
    }
    state.tablesValid = true;
}

} // namespace display
