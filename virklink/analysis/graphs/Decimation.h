#pragma once
// Drawing a long channel: only what a pixel column can show is handed to the chart. For every
// column of the visible time range the first, smallest, largest and last sample in time order
// are kept, so peaks survive at any zoom and a line drawn through the points looks as the full
// series would. Gaps (the -1.0 marker) split the result into runs the chart draws apart.

#include "virklink/analysis/graphs/TABChannel.h"

#include <QPointF>

#include <vector>

using TDrawRun = std::vector<QPointF>;

// The runs of `channel` between times `from` and `to` for `columns` pixel columns (values as
// shown, inverted when the channel is). One sample outside each end is included so the line
// reaches the border. Times must not decrease.
std::vector<TDrawRun> DecimateForDrawing(const TABChannel& channel, double from, double to, int columns);
