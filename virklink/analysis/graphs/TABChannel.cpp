/*
 * Stores one channel's samples and provides the reads that decimation, layout and export use. The
 * constructor copies a time and value series, and EnsureData fills the arrays of a channel given
 * only count, start and interval. SampleCount, the stored lengths and Step are kept apart, and the
 * readers use the smaller of count and stored length. The free functions supply table colours and
 * the number formatting shared by the list view, the legend and the export.
 */
#include "virklink/analysis/graphs/TABChannel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

TABChannel::TABChannel(std::span<const float> times, std::span<const float> values) {
    const std::size_t n = std::min(times.size(), values.size());
    Times.assign(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n));
    Values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    SampleCount = static_cast<int32_t>(n);
}

TABChannel TABChannel::CopyOf(const TABChannel& other) {
    TABChannel copy = other;
    copy.Inverted = false;
    return copy;
}

void TABChannel::EnsureData() {
    const auto n = static_cast<std::size_t>(std::max(SampleCount, 0));
    // Only the missing tail is generated: stored times and values are kept, and a negative count
    // is treated as zero.
    if (Times.size() < n) {
        const std::size_t from = Times.size();
        Times.resize(n);
        for (std::size_t i = from; i < n; ++i)
            Times[i] = static_cast<float>(StartTime + static_cast<double>(i) * SampleInterval);
    }
    if (Values.size() < n)
        Values.resize(n, 0.0f);
}

bool TABChannel::IsGap(int64_t index) const {
    // Indices past SampleCount or past the stored values count as gaps, so callers can probe one
    // sample beyond the data.
    if (index < 0 || index >= SampleCount || index >= static_cast<int64_t>(Values.size()))
        return true;
    return Values[static_cast<std::size_t>(index)] == kGapValue;
}

double TABChannel::ShownValue(int64_t index) const {
    const double v = Values[static_cast<std::size_t>(index)];
    return Inverted ? -v : v;
}

double TABChannel::TimeAt(int64_t index) const {
    if (index >= 0 && index < static_cast<int64_t>(Times.size()))
        return Times[static_cast<std::size_t>(index)];
    // Past the stored times, including at negative indices, the time is extrapolated: index -1
    // gives StartTime - SampleInterval.
    return StartTime + static_cast<double>(index) * SampleInterval;
}

int32_t TABChannel::DecimatedCount() const {
    const int32_t count = std::min<int32_t>(SampleCount, static_cast<int32_t>(Values.size()));
    // A step below 1 is treated as 1; 1003 samples at step 10 give 100 rows.
    return std::max(count, 0) / std::max(Step, 1);
}

void TABChannel::Scale(double timeFactor, double valueFactor) {
    for (float& t : Times)
        t = static_cast<float>(t * timeFactor);
    for (float& v : Values)
        if (v != kGapValue)
            v = static_cast<float>(v * valueFactor);
    StartTime *= timeFactor;
    SampleInterval *= timeFactor;
}

QColor ChannelTableColour(int index) {
    // Red in the low byte: 0x00BBGGRR.
    static constexpr std::array<uint32_t, 16> kTable = {
        0x0000FF, 0xFF0000, 0x008000, 0xFFFFFF, 0xFFFF00, 0x808080, 0xFF00FF, 0xC0C0C0,
        0x000080, 0x008080, 0x800000, 0x800080, 0xC0C0C0, 0x808000, 0x00FF00, 0x00FFFF};
    // The double modulo keeps negative indices in range: -1 maps to entry 15.
    const uint32_t bgr = kTable[static_cast<std::size_t>(((index % 16) + 16) % 16)];
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

double ShownAsZeroBelowTiny(double value) {
    // The comparison is strict: 5e-8 becomes 0, but 1e-7 itself is kept.
    return std::abs(value) < 1e-7 ? 0.0 : value;
}

QString GeneralFormat(double value, int precision) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");
    // A precision outside 1..17 is clamped into that range.
    precision = std::clamp(precision, 1, 17);
    // Round to `precision` significant digits first: the exponent is that of the rounded value.
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*e", precision - 1, value);
    const QString sci = QString::fromLatin1(buffer.data());
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    // For example, 123456 at precision 5 prints 1.2346e+05; exponent 5 is not below 5, so the
    // result is 1.2346E5.
    const int exponent = sci.mid(e + 1).toInt();
    QString mantissa = sci.left(e);
    const bool fixed = exponent < precision && std::abs(value) >= 0.00001 - 0.000000000005;
    if (fixed && exponent >= -5) {
        // 123.456 at precision 5 has exponent 2, so two decimals give 123.46; 0.5 gets five
        // decimals, 0.50000, which is trimmed to 0.5.
        const int decimals = std::max(0, precision - 1 - exponent);
        std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
        QString text = QString::fromLatin1(buffer.data());
        // Trimming happens only when there is a point, so 12340 at precision 5 prints with no
        // decimals and keeps its zero.
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text;
    }
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    // The exponent is written without sign padding or leading zeros, so 1.5e-06 becomes 1.5E-6.
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}
