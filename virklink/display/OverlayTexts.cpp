/*
 * Turns an OverlayInfo into the exact strings of the frame information overlay: frame number,
 * frame time, rate, shutter, and trigger date and time. overlayLine1 joins the frame number, the
 * style 1 time from overlayFrameTimeMs, the style 1 rate and the shutter text, in that order. The
 * trigger texts all depend on showsTriggerTime and the day-count conversion. Every division by a
 * frame rate goes through rateOrDefault, and no state is kept between calls.
 */
#include "virklink/display/OverlayTexts.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>

namespace display {

namespace {

// Zero becomes 500 so that no caller divides by zero; a negative rate passes through unchanged.
int32_t rateOrDefault(int32_t rate) {
    return rate == 0 ? 500 : rate;
}

// The day count starts at midnight of 30 December 1899, local time.
QDateTime fromDayCount(double days) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // The fraction of a day becomes milliseconds, rounded to the nearest: 1.5 days gives 129600000
    // ms, which is noon of the day after the epoch.
    const auto ms = static_cast<qint64>(std::llround(days * 86400000.0));
    return epoch.addMSecs(ms);
}

} // namespace

QString frameNumberText(int32_t frame, int digits) {
    // Widened to 64 bits before llabs so that the most negative int32 still has a magnitude. With
    // 7 digits, frame -12 gives "-0000012" and frame 12 gives "00000012", so both signs have the
    // same width.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(frame));
    const QString padded = QString::number(magnitude).rightJustified(digits, QLatin1Char('0'));
    return (frame < 0 ? QStringLiteral("-") : QStringLiteral("0")) + padded;
}

double overlayFrameTimeMs(const OverlayInfo& info) {
    if (info.rateMeasured) {
        const int32_t rate = rateOrDefault(info.measuredFps != 0 ? info.measuredFps : info.fps);
        double ms = static_cast<double>(info.frame) / rate * 1000.0;
        if (info.adjustFrameTime) {
            // The callback may change ms in place before it is returned; only the measured-rate
            // path applies it.
            info.adjustFrameTime(ms);
        }
        return ms;
    }
    return static_cast<double>(info.frame) / rateOrDefault(info.fps) * 1000.0;
}

QString fixedText(double value, int significant, int decimals) {
    // Zero prints as 0 with the given decimals. Infinity and NaN go to QString::number as they
    // are, since log10 below needs a finite, non-zero value.
    if (value == 0.0 || !std::isfinite(value)) {
        return QString::number(std::isfinite(value) ? 0.0 : value, 'f', decimals);
    }
    // Counts the digits before the point: 1234.5678 gives floor(3.09) + 1 = 4, while 0.5 gives 0,
    // so all significant digits may go to decimals.
    const int integerDigits = static_cast<int>(std::floor(std::log10(std::abs(value)))) + 1;
    if (integerDigits > significant) {
        // Too large for the precision: scientific, as a fixed-point format would lie about digits.
        return QString::number(value, 'E', significant - 1);
    }
    // Sets how many decimals survive the rounding; the rest print as zeros. Style 2 (5, 4) on
    // 1234.5678 keeps min(4, 1) = 1 and prints "1234.6000".
    const int kept = std::min(decimals, significant - integerDigits);
    const double scale = std::pow(10.0, kept);
    const double rounded = std::round(value * scale) / scale;
    return QString::number(rounded, 'f', decimals);
}

QString timeTextStyle1(double ms) {
    return fixedText(ms, 7, 3).leftJustified(9, QLatin1Char('0'));
}

QString timeTextStyle2(double ms) {
    return fixedText(ms, 5, 4);
}

QString shutterText(const OverlayInfo& info) {
    const QString micro =
        QStringLiteral("Shutter : ") + QString::number(info.shutterUs) + QStringLiteral("µs");
    if (info.autoExposureWord != 0) {
        return info.frame < 0 ? QStringLiteral("Shutter : AUTO") : micro;
    }
    if (info.shutterDisplayWord == 1) {
        return micro;
    }
    // One whole frame period in microseconds, e.g. 1000000 / 500 = 2000. It is checked before the
    // table, so at 500 fps a 2000 µs shutter reads OPEN rather than 1/500.
    const auto open = static_cast<int32_t>(std::nearbyint(1000000.0 / rateOrDefault(info.fps)));
    if (info.shutterUs == open) {
        return QStringLiteral("Shutter : OPEN");
    }
    switch (info.shutterUs) {
    case 5:
        return QStringLiteral("Shutter : 1/200000");
    case 10:
        return QStringLiteral("Shutter : 1/100000");
    case 20:
        return QStringLiteral("Shutter : 1/50000");
    case 50:
        return QStringLiteral("Shutter : 1/20000");
    case 100:
        return QStringLiteral("Shutter : 1/10000");
    case 200:
        return QStringLiteral("Shutter : 1/5000");
    case 500:
        return QStringLiteral("Shutter : 1/2000");
    case 1000:
        return QStringLiteral("Shutter : 1/1000");
    case 2000:
        return QStringLiteral("Shutter : 1/500");
    case 4000:
        return QStringLiteral("Shutter : 1/250");
    default:
        return micro;
    }
}

namespace {

QString measuredRate(const OverlayInfo& info) {
    return QStringLiteral("X") + QString::number(info.state == kStateView ? info.fps : info.measuredFps);
}

} // namespace

QString rateTextStyle1(const OverlayInfo& info) {
    return QStringLiteral("Frame Rate :") +
           (info.rateMeasured ? measuredRate(info) : QString::number(info.fps));
}

QString rateTextStyle2(const OverlayInfo& info) {
    return QStringLiteral("FPS   : ") + (info.rateMeasured ? measuredRate(info) : QString::number(info.fps));
}

QString overlayLine1(const OverlayInfo& info) {
    const QString gap(5, QLatin1Char(' '));
    QString line = QStringLiteral(" Frame : ") + frameNumberText(info.frame, 7) + gap +
                   QStringLiteral("Time : ") + timeTextStyle1(overlayFrameTimeMs(info)) +
                   QStringLiteral("ms") + gap + rateTextStyle1(info) + gap + shutterText(info) + gap;
    if (info.doubleExposure) {
        line += QStringLiteral("DX") + gap;
    }
    return line;
}

bool showsTriggerTime(const OverlayInfo& info) {
    return info.state != kStateView && info.state != kStateArm && info.triggerTime != 0.0;
}

QString overlayLine2(const OverlayInfo& info) {
    QString when = QStringLiteral("##/##/#### ##:##:##:##:##");
    if (showsTriggerTime(info)) {
        const QDateTime t = fromDayCount(info.triggerTime);
        // Only the last three digits of the microsecond count are shown; they follow the
        // milliseconds taken from the day count.
        const int32_t micro = std::abs(info.triggerMicroseconds) % 1000;
        when = t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QLatin1Char(':') +
               QString::number(t.time().msec()).rightJustified(3, QLatin1Char('0')) + QLatin1Char(':') +
               QString::number(micro).rightJustified(3, QLatin1Char('0'));
    }
    QString line = QStringLiteral("Trigger Time : ") + when;
    if (!info.caption.isEmpty()) {
        const QString pad(10, QLatin1Char(' '));
        line += pad + info.caption + pad;
    }
    return line;
}

QString triggerDateText(const OverlayInfo& info) {
    return showsTriggerTime(info) ? fromDayCount(info.triggerTime).toString(QStringLiteral("dd/MM/yyyy"))
                                  : QStringLiteral("##/##/####");
}

QString triggerClockText(const OverlayInfo& info) {
    return showsTriggerTime(info) ? fromDayCount(info.triggerTime).toString(QStringLiteral("hh:mm:ss"))
                                  : QStringLiteral("##:##:##");
}

} // namespace display
