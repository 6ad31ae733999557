/*
 * Keeps one TItemAnalysis per item pointer in a function-local map. ItemAnalysis inserts a default
 * entry on first use, ItemAnalysisOrInitial reads without inserting and falls back to one shared
 * default, and ForgetItem erases the entry.
 */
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

const TItemAnalysis& ItemAnalysisOrInitial(const TBaseCamera* item) {
    static const TItemAnalysis initial;
    const auto it = Table().find(item);
    return it != Table().end() ? it->second : initial;
}

void ForgetItem(const TBaseCamera* item) {
    Table().erase(item);
}

} // namespace calibration
