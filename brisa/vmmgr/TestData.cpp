#include "brisa/vmmgr/TestData.h"

namespace brisa {

bool switchTestData(SegmentTable& slots, int32_t enable, int32_t pattern) {
    if (enable == 0) {
        for (auto& r : slots)
            r.digitalShiftRequested = r.digitalShiftApplied;
        return true;
    }
    if (pattern >= 2 && pattern <= 5)
        return false;
    for (auto& r : slots) {
        const int32_t previous = r.digitalShiftRequested;
        // A pattern already on is not kept as the shift to come back to.
        if ((previous & 0xFF) <= 2 && (previous & 0xFF) >= 0)
            r.digitalShiftApplied = previous;
        r.digitalShiftRequested = pattern;
    }
    return true;
}

} // namespace brisa
