#include "virklink/analysis/tracking/RegionLabels.h"

#include <cstddef>

namespace tracking {

std::vector<int32_t> LabelRegions(const std::vector<uint8_t>& mask, int w, int h, int& count) {
    std::vector<int32_t> labels(mask.size(), 0);
    count = 0;
    std::vector<int32_t> stack;
    // A flood fill from each first-met pixel numbers the regions in scan order, as the boundary
    // follower does, and needs no recursion however ragged the region.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int32_t start = y * w + x;
            if (!mask[static_cast<size_t>(start)] || labels[static_cast<size_t>(start)] != 0)
                continue;
            const int32_t label = ++count;
            labels[static_cast<size_t>(start)] = label;
            stack.assign(1, start);
            while (!stack.empty()) {
                const int32_t p = stack.back();
                stack.pop_back();
                const int px = p % w, py = p / w;
                const int32_t next[4] = {px > 0 ? p - 1 : -1, px + 1 < w ? p + 1 : -1, py > 0 ? p - w : -1,
                                         py + 1 < h ? p + w : -1};
                for (int32_t q : next) {
                    if (q >= 0 && mask[static_cast<size_t>(q)] && labels[static_cast<size_t>(q)] == 0) {
                        labels[static_cast<size_t>(q)] = label;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return labels;
}

} // namespace tracking
