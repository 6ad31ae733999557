#pragma once
// White balance tables: each channel is scaled so that its reference level reaches the largest
// of the three levels.

#include "virklink/display/DisplayTypes.h"

namespace display {

// Reference levels (red, green, blue) of a mode before the "at least 1" rule.
std::array<int32_t, 3> whiteBalanceLevels(const WhiteBalanceState& state);

// BuildWhiteBalanceTables: fills the reference levels and the three tables and marks them valid.
void buildWhiteBalanceTables(WhiteBalanceState& state);

} // namespace display
