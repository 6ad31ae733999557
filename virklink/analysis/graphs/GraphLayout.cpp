/*
 * Turns a graph window's channels into drawing decisions and display texts: axis sides by value
 * unit, the sample and list row under the time cursor, and the legend and list-cell texts. The
 * cursor functions chain together: CursorSampleIndex yields the sample index that CursorListRow
 * and the legend functions take. ListRowCells maps a 1-based list row back to a sample through the
 * channel's Step.
 */
#include "virklink/analysis/graphs/GraphLayout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

TAxisLayout LayoutAxes(const std::vector<const TABChannel*>& channels) {
    TAxisLayout layout;
    if (channels.empty())
        return layout;
    layout.TimeLabel = channels.front()->TimeUnit;
    layout.LeftLabel = channels.front()->ValueUnit;
    for (const TABChannel* c : channels) {
        // The first channel always matches its own unit and goes left. Every other unit goes
        // right, but only the first such unit names the right axis: units mm, mm, kN, s give Left,
        // Left, Right, Right and the label kN.
        const bool right = c->ValueUnit != layout.LeftLabel;
        layout.Sides.push_back(right ? TAxisSide::Right : TAxisSide::Left);
        if (right && !layout.HasRight) {
            layout.HasRight = true;
            layout.RightLabel = c->ValueUnit;
        }
    }
    return layout;
}

int64_t CursorSampleIndex(const TABChannel& channel, double seconds) {
    if (channel.SampleInterval == 0.0)
        return 0;
    const double d = (seconds - channel.StartTime) / channel.SampleInterval;
    // A zero interval or a non-finite quotient yields sample 0, and clamping keeps llround within
    // int64. For example, start 0.5, interval 0.01 and cursor 0.537 give 3.7 and sample 4.
    if (!std::isfinite(d))
        return 0;
    return std::llround(std::clamp(d, -9.0e15, 9.0e15));
}

std::optional<int32_t> CursorListRow(const TABChannel& channel, int64_t index) {
    if (index < 0)
        return std::nullopt;
    const int32_t rows = channel.DecimatedCount();
    if (rows <= 0)
        return std::nullopt;
    // With step 10, index 25 gives row 25/10+1 = 3, and index 0 gives row 1.
    const int64_t row = index / std::max(channel.Step, 1) + 1;
    return static_cast<int32_t>(std::min<int64_t>(row, rows));
}

namespace {

// Fixed notation without a sign on a value that rounds to zero ("-0.00" reads as a fault).
QString FixedText(double v, int decimals) {
    QString text = QString::number(v, 'f', decimals);
    // The regex strips every minus, zero and point; if nothing is left, the text is a signed zero,
    // so -0.004 at 2 decimals becomes 0.00.
    if (text.startsWith(QLatin1Char('-')) &&
        QString(text).remove(QRegularExpression(QStringLiteral("[-0.]"))).isEmpty())
        text.remove(0, 1);
    return text;
}

} // namespace

QString LegendYText(const TABChannel& channel, int64_t index, int decimals) {
    const double v = channel.IsGap(index) ? 0.0 : ShownAsZeroBelowTiny(channel.ShownValue(index));
    return QStringLiteral("Y:") + FixedText(v, decimals) + QLatin1Char(' ') + channel.ValueUnit;
}

QString LegendXText(const TABChannel& channel, int64_t index, int decimals) {
    const double t = ShownAsZeroBelowTiny(channel.TimeAt(index));
    // The time reads out with one decimal more than the value.
    return QStringLiteral("X:") + FixedText(t, decimals + 1) + QLatin1Char(' ') + channel.TimeUnit;
}

TListRow ListRowCells(const TABChannel& channel, int32_t row) {
    const int64_t i = row - 1;
    const int64_t at = i * std::max(channel.Step, 1);
    TListRow cells;
    cells.RowTime =
        GeneralFormat(ShownAsZeroBelowTiny(channel.StartTime +
                                           static_cast<double>(i) * channel.SampleInterval * channel.Step),
                      5);
    cells.Time = GeneralFormat(ShownAsZeroBelowTiny(channel.TimeAt(at)), 5);
    cells.Value = channel.IsGap(at) ? QStringLiteral("NULL")
                                    : GeneralFormat(ShownAsZeroBelowTiny(channel.ShownValue(at)), 5);
    return cells;
}
