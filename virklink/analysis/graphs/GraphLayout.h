#pragma once
// What a graph window decides from its channels before it draws: which y axis each channel
// uses, where the time cursor falls and which list row follows it, and the texts of the list
// view and the legend read-outs.

#include "virklink/analysis/graphs/TABChannel.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

enum class TAxisSide { Left, Right };

struct TAxisLayout {
    QString TimeLabel;            // x axis: the first channel's time unit
    QString LeftLabel;            // the first channel's value unit
    QString RightLabel;           // the first unit that differs from it; empty when no channel does
    std::vector<TAxisSide> Sides; // per channel
    bool HasRight = false;
};

// Channels whose value unit differs from the first channel's go on the right axis.
TAxisLayout LayoutAxes(const std::vector<const TABChannel*>& channels);

// The sample under a cursor at `seconds`: round((t - start) / interval); negative before the
// channel starts.
int64_t CursorSampleIndex(const TABChannel& channel, double seconds);
// The list-view row (1-based; row 0 is the header) that follows the cursor at sample `index`:
// none before the start, the last row beyond the end.
std::optional<int32_t> CursorListRow(const TABChannel& channel, int64_t index);

// The legend read-outs at sample `index`: "Y:" value unit and "X:" time unit.
QString LegendYText(const TABChannel& channel, int64_t index, int decimals);
QString LegendXText(const TABChannel& channel, int64_t index, int decimals);

// The cells of list row `row` (1-based): time of the row, the sample's time and its value;
// "NULL" for a gap.
struct TListRow {
    QString RowTime, Time, Value;
};
TListRow ListRowCells(const TABChannel& channel, int32_t row);
