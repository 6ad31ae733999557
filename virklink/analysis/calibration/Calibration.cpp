/*
 * Turns the calibration dialog's distance text into a checked number and a units-per-pixel scale,
 * maps image points to calibrated positions, and formats scales and lengths for display.
 * FormatFixed holds the rounding rules that the status, label and measure texts share.
 */
#include "virklink/analysis/calibration/Calibration.h"

#include <QLocale>

#include <cmath>

namespace calibration {

QStringList CalibrationUnits() {
    return {QStringLiteral("Pixels"), QStringLiteral("micron"), QStringLiteral("mm"), QStringLiteral("cm"),
            QStringLiteral("m"),      QStringLiteral("in"),     QStringLiteral("ft")};
}

QLocale NumberLocale() {
    // "5,000" is no number here either: a comma is never part of one.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

std::optional<double> ParseDistance(const QString& text) {
    bool ok = false;
    const double value = NumberLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TDistanceCheck CheckDistanceForOk(const QString& text) {
    if (text.isEmpty())
        return {false, QStringLiteral("Please enter the calibration distance."), false, false};
    // Only ASCII digits and '.' pass this check, so "-1", "1e3" and "5,0" get the number-only
    // message with the edit cleared. A zero value can then only come from text such as "0.0".
    for (const QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
            return {false, QStringLiteral("Please enter a number only."), true, true};
    }
    // Digits and points alone can still be no number ("1.2.3", ".").
    const std::optional<double> value = ParseDistance(text);
    if (!value)
        return {false, QStringLiteral("Please enter a number only."), true, true};
    // A zero distance would make every calibrated length zero and the grid spacing infinite.
    if (*value <= 0.0)
        return {false, QStringLiteral("The calibration distance must be greater than 0."), true, false};
    return {true, {}, false, false};
}

// The negated comparisons also reject NaN. The cast to float can overflow or underflow for finite
// doubles: 1e300 over 1 pixel becomes infinity and 1e-300 over 1 pixel becomes 0, and both give an
// empty result.
std::optional<float> ScaleFromDistance(double distance, double pixels) {
    if (!(pixels > 0.0) || !(distance > 0.0) || !std::isfinite(distance))
        return std::nullopt;
    const float scale = static_cast<float>(distance / pixels);
    if (!std::isfinite(scale) || scale <= 0.0f)
        return std::nullopt;
    return scale;
}

// Example: scale 0.5, image (110, 20), origin (10, 10) and h 100 give (0.5 × 100, 0.5 × (100 −
// 10)) = (50, 45).
QPointF CalibratedPosition(QPointF image, double scale, QPointF origin, double h) {
    return {scale * (image.x() - origin.x()), scale * (h - (image.y() - origin.y()))};
}

double PixelDistance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

QString FormatFixed(double value, int precision, int digits) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Round to `precision` significant digits first, in decimal.
    const double rounded = QString::number(value, 'e', precision - 1).toDouble();
    // Example with precision 3: 123456.7 rounds to 123000, whose integer part has 6 digits, so the
    // text is "1.23E+05". With precision 8 and 3 digits, 0.05001234 becomes "0.050".
    if (rounded != 0.0 && std::floor(std::log10(std::fabs(rounded))) + 1 > precision)
        return QString::number(rounded, 'E', precision - 1);
    QString text = QString::number(rounded, 'f', digits);
    // A tiny negative value such as -0.0001 with 3 digits prints "-0.000"; dropping the sign makes
    // it read "0.000".
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QString FormatGeneral5(double value) {
    if (std::isnan(value))
        return {};
    return QString::number(value, 'g', 5);
}

QString DialogStatusText(double scale, const QString& unit) {
    return QStringLiteral("1 pixel = ") + FormatFixed(scale, 8, 3) + QLatin1Char(' ') + unit;
}

QString CalibrationLabelText(double scale, const QString& unit) {
    return QStringLiteral("1 Pixel = ") + FormatFixed(scale, 15, 4) + QLatin1Char(' ') + unit;
}

QString MeasureText(QPointF start, QPointF end, double scale, const QString& unit) {
    return FormatFixed(PixelDistance(start, end) * scale, 15, 4) + QLatin1Char(' ') + unit;
}

int GridFrequencyFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 10;
    for (const QChar c : t) {
        if (!(c.isDigit() && c.unicode() < 128))
            return 10;
    }
    bool ok = false;
    const int value = t.toInt(&ok);
    // "0", and text too large for an int, also become 10.
    return ok && value > 0 ? value : 10;
}

// Wraps by a single step only: −1.5 gives 89 and 90 gives 0, while −1 is kept.
double WrapGridRotation(double degrees) {
    if (degrees < -1.0)
        return 89.0;
    if (degrees >= 90.0)
        return 0.0;
    return degrees;
}

} // namespace calibration
