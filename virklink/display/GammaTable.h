#pragma once
// Gamma: one 256-entry table for all three bytes of the display image.

#include <array>
#include <cstdint>

namespace display {

using ToneTable = std::array<uint8_t, 256>;

// Gamma 1, 2, 3 use exponents 0.7, 0.45, 0.25; any other value is the identity table.
ToneTable gammaTable(int32_t gamma);
bool gammaIsIdentity(int32_t gamma);

} // namespace display
