#include "virklink/analysis/calibration/AnalysisRecords.h"

#include <map>

namespace calibration {

namespace {
std::map<const TBaseCamera*, TItemAnalysis>& Table() {
    static std::map<const TBaseCamera*, TItemAnalysis> table;
    return table;
}
} // namespace

TItemAnalysis& ItemAnalysis(const TBaseCamera* item) {
    return Table()[item];
}

void ForgetItem(const TBaseCamera* item) {
    Table().erase(item);
}

} // namespace calibration
