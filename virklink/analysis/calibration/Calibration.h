#pragma once
// Calibration of image lengths: the scale (units per image pixel) from two clicks and a known
// distance, the number texts the measuring tools show and accept, and the small rules of the
// grid controls. Plain functions over values; the dialog and the image tools call them.

#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace calibration {

// The C locale without group separators: how the tools read every number text.
QLocale NumberLocale();

// The units the calibration dialog offers, "Pixels" first.
QStringList CalibrationUnits();

// A distance typed into the calibration dialog, read as a number whatever the locale ("." is the
// only decimal separator; "5,0" is not a number). Empty when the text is not a number.
std::optional<double> ParseDistance(const QString& text);

// What "OK" of the calibration dialog says about the distance text: nothing (accept), or the
// message and whether it is an error (else information) and the edit is to be cleared.
struct TDistanceCheck {
    bool accepted = false;
    QString message;
    bool error = false;
    bool clearEdit = false;
};
TDistanceCheck CheckDistanceForOk(const QString& text);

// Units per pixel for `distance` units between two points `pixels` apart, at single precision.
// Empty when the points coincide or the distance is not a positive number.
std::optional<float> ScaleFromDistance(double distance, double pixels);

// Euclidean distance of two image points.
double PixelDistance(QPointF a, QPointF b);

// A calibrated position relative to the measurement origin (ox, oy):
// X = scale (x - ox), Y = scale (h - (y - oy)), where h is the display image's height when Y is
// to grow upwards from the bottom row and 0 for the other Y direction.
QPointF CalibratedPosition(QPointF image, double scale, QPointF origin, double h);

// ---- number texts ------------------------------------------------------------------------------
// Fixed notation with `digits` decimals of `value` rounded to `precision` significant digits
// (scientific notation when the integer part has more than `precision` digits).
QString FormatFixed(double value, int precision, int digits);
// General notation with at most 5 significant digits (the position read-outs); "" for NaN.
QString FormatGeneral5(double value);

// "1 pixel = 0.050 mm": the calibration dialog's status line.
QString DialogStatusText(double scale, const QString& unit);
// "1 Pixel = 0.0500 mm": the calibration label of the "Measure" page.
QString CalibrationLabelText(double scale, const QString& unit);
// The measured length of a line in image pixels: "25.0000 mm".
QString MeasureText(QPointF start, QPointF end, double scale, const QString& unit);

// ---- grid controls ------------------------------------------------------------------------------
// The "Frequency" text on Enter: anything but a positive whole number becomes 10.
int GridFrequencyFromText(const QString& text);
// The "Rotate Grid" value: below -1 wraps to 89, 90 and above to 0.
double WrapGridRotation(double degrees);

} // namespace calibration
