/*
 * Builds the 256-entry gamma lookup table. Values outside 1..3 give the identity table; otherwise
 * each byte i maps to 255 (i / 255) raised to the chosen exponent, truncated.
 */
#include "virklink/display/GammaTable.h"

#include <algorithm>
#include <cmath>

namespace display {

bool gammaIsIdentity(int32_t gamma) {
    return gamma < 1 || gamma > 3;
}

ToneTable gammaTable(int32_t gamma) {
    ToneTable table{};
    if (gammaIsIdentity(gamma)) {
        for (int i = 0; i < 256; ++i) {
            table[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
        }
        return table;
    }
    static constexpr double kExponents[] = {1.0, 0.7, 0.45, 0.25};
    // gammaIsIdentity has already ruled out values below 1 and above 3, so the index here is 1..3
    // and entry 0 is never read.
    const double exponent = kExponents[gamma];
    for (int i = 0; i < 256; ++i) {
        // With gamma 2 (exponent 0.45), i = 64 gives 255 * 0.251^0.45 ≈ 136.9, which truncates to
        // 136.
        const double v = std::trunc(255.0 * std::pow(i / 255.0, exponent));
        table[static_cast<std::size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
    return table;
}

} // namespace display
