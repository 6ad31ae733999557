/*
 * Reduces a channel's samples in a time window to at most four points per pixel column for
 * drawing. DecimateForDrawing first finds the range of sample indices that covers the window, then
 * walks it once. Each sample goes to a Column accumulator, which flushes its points into the
 * current run whenever the column number changes. A gap sample flushes the column and also closes
 * the run, so the result is a list of runs that break wherever the channel has no data.
 */
#include "virklink/analysis/graphs/Decimation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

// The samples of one pixel column seen so far.
struct Column {
    // These are indices into the channel, -1 while the column is empty; values are looked up again
    // on each comparison rather than stored.
    int64_t first = -1, last = -1, lowest = -1, highest = -1;
    void Add(const TABChannel& c, int64_t i) {
        if (first < 0) {
            first = last = lowest = highest = i;
            return;
        }
        last = i;
        const double v = c.ShownValue(i);
        if (v < c.ShownValue(lowest))
            lowest = i;
        if (v > c.ShownValue(highest))
            highest = i;
    }
    void FlushInto(const TABChannel& c, TDrawRun& run) {
        if (first < 0)
            return;
        // Sorting puts the points in time order and unique drops repeats, so a column of one
        // sample gives one point, and a column whose first sample is also its lowest gives three.
        std::array<int64_t, 4> order = {first, lowest, highest, last};
        std::sort(order.begin(), order.end());
        const int64_t* end = std::unique(order.begin(), order.end());
        for (const int64_t* i = order.begin(); i != end; ++i)
            run.emplace_back(c.TimeAt(*i), c.ShownValue(*i));
        *this = {};
    }
};

} // namespace

std::vector<TDrawRun> DecimateForDrawing(const TABChannel& channel, double from, double to, int columns) {
    std::vector<TDrawRun> runs;
    const int64_t count = std::min<int64_t>(channel.SampleCount, static_cast<int64_t>(channel.Values.size()));
    if (count <= 0 || columns <= 0 || !(to > from))
        return runs;
    const auto timesEnd =
        channel.Times.begin() +
        static_cast<std::ptrdiff_t>(std::min<int64_t>(count, static_cast<int64_t>(channel.Times.size())));
    // Without a full Times array and with no positive interval, the whole channel is scanned.
    int64_t begin = 0, end = count;
    if (channel.Times.size() >= static_cast<std::size_t>(count)) {
        begin = std::lower_bound(channel.Times.begin(), timesEnd, static_cast<float>(from)) -
                channel.Times.begin();
        end =
            std::upper_bound(channel.Times.begin(), timesEnd, static_cast<float>(to)) - channel.Times.begin();
    } else if (channel.SampleInterval > 0.0) {
        // For example, start 0, interval 0.1 and window 1.0 to 2.0 give begin 10 and end 21, which
        // are widened below to 9 and 22 and clamped to the count.
        begin = static_cast<int64_t>(std::floor((from - channel.StartTime) / channel.SampleInterval));
        end = static_cast<int64_t>(std::ceil((to - channel.StartTime) / channel.SampleInterval)) + 1;
    }
    begin = std::clamp<int64_t>(begin - 1, 0, count);
    end = std::clamp<int64_t>(end + 1, 0, count);
    if (begin >= end)
        return runs;

    const double perColumn = (to - from) / columns;
    TDrawRun run;
    Column column;
    int64_t columnIndex = INT64_MIN;
    // Few samples: every one of them, no columns needed.
    const bool everySample = end - begin <= 4 * static_cast<int64_t>(columns);
    for (int64_t i = begin; i < end; ++i) {
        if (channel.IsGap(i)) {
            column.FlushInto(channel, run);
            if (!run.empty())
                runs.push_back(std::move(run));
            run = {};
            // Resetting the column number makes the first sample after a gap start a fresh column,
            // even when it falls in the same pixel as the sample before the gap.
            columnIndex = INT64_MIN;
            continue;
        }
        if (everySample) {
            run.emplace_back(channel.TimeAt(i), channel.ShownValue(i));
            continue;
        }
        // The widened sample before `from` gets column -1 and forms a column of its own.
        const auto at = static_cast<int64_t>(std::floor((channel.TimeAt(i) - from) / perColumn));
        if (at != columnIndex) {
            column.FlushInto(channel, run);
            columnIndex = at;
        }
        column.Add(channel, i);
    }
    // The last column is flushed only here, after the loop.
    column.FlushInto(channel, run);
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}
