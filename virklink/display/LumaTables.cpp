/*
 * Builds the three weight tables once, on the first call, through a function-local static; every
 * later call returns the same instance, so callers may keep the reference.
 */
#include "virklink/display/LumaTables.h"

namespace display {

const LumaTables& lumaTables() {
    static const LumaTables tables = [] {
        LumaTables t;
        for (int i = 0; i < 256; ++i) {
            const float v = static_cast<float>(i);
            t.red[static_cast<std::size_t>(i)] = kLumaRed * v;
            t.green[static_cast<std::size_t>(i)] = kLumaGreen * v;
            t.blue[static_cast<std::size_t>(i)] = kLumaBlue * v;
        }
        return t;
    }();
    return tables;
}

} // namespace display
