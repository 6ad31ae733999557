/*
 * Builds one row per sample from a tracking point's result series and writes the table either as
 * text with comma-separated fields or as a one-sheet workbook through libxlsxwriter. Both writers
 * call BuildResultTable first. The text goes through QSaveFile, which replaces the target only on
 * commit. The workbook is written to a hidden ".name.part" file in the target folder and renamed
 * over the target at the end. Each writer returns an empty string on success and an error message
 * otherwise.
 */
#include "virklink/analysis/tracking/TrackExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace tracking {
namespace {

// Carries its own separator, so a missing value takes the place of a number and its comma and the
// column count stays the same.
const char* const kVanishCsv = "VANISH ,";
const char* const kVanishXlsx = "Vanish";

} // namespace

// Two decimals, rounded: 3.14159 gives "3.14", -0.005 gives "-0.01" or "-0.00" depending on the
// float's binary value.
QString Fixed2(double value) {
    // QString::number never uses the locale: "." in every locale.
    return QString::number(value, 'f', 2);
}

// Seven significant digits with trailing zeros dropped, about the precision of a float: 1.5 gives
// "1.5", 1/30 gives "0.03333334".
QString GeneralFloat(float value) {
    return QString::number(static_cast<double>(value), 'g', 7);
}

// Every series is indexed by sample, so index k in each of them is the same sample; the table has
// as many rows as the point has samples. RPM is left unsmoothed.
ResultTable BuildResultTable(const TTrackingPoint& point, const ResultSettings& settings) {
    const PositionSeries position = Position(point, settings);
    const XYSeries displacement = Displacement(position);
    const XYSeries velocity = Velocity(position);
    const XYSeries acceleration = Acceleration(position);
    const AngleSeries rpm = Rpm(Angle(point, settings));
    ResultTable table;
    // Velocity, acceleration and RPM mark their own time entries missing at the ends and gaps; the
    // table takes the position times, so its time column stays filled for every sample.
    table.T = position.T;
    table.rows.resize(position.T.size());
    for (size_t k = 0; k < table.rows.size(); ++k) {
        table.rows[k] = {position.rawX[k],  position.rawY[k],  position.X[k], position.Y[k],
                         displacement.X[k], displacement.Y[k], velocity.X[k], velocity.Y[k],
                         acceleration.X[k], acceleration.Y[k], rpm.A[k]};
    }
    return table;
}

QString WriteResultsCsv(const QString& path, const TTrackingPoint& point, const ResultSettings& settings) {
    const ResultTable table = BuildResultTable(point, settings);
    QString text;
    // Every line, headers included, ends with CR LF.
    const auto line = [&text](const QString& s) { text += s + QStringLiteral("\r\n"); };
    line(QStringLiteral("ORV VIRK Link Tracking Point"));
    line(QStringLiteral("Nick Name ,") + settings.nickname);
    line(QStringLiteral("FPS ,") + QString::number(settings.fps));
    line(QStringLiteral("Width ,") + QString::number(settings.imageWidth));
    line(QStringLiteral("Height ,") + QString::number(settings.imageHeight));
    line(QStringLiteral("Calibration ,") + Fixed2(settings.scale));
    line(QStringLiteral("Calibration Units ,") + settings.unit);
    line(QStringLiteral("Origin ,X,Y"));
    line(QStringLiteral(" ,") + Fixed2(settings.originX) + QLatin1Char(',') + Fixed2(settings.originY));
    line(QStringLiteral("Point Data"));
    line(QStringLiteral(
        "Frame No, Time [s],Coordinate, ,Position, ,Displacement, ,Velocity, ,Acceleration, ,RPM"));
    // One X and one Y under each of the five paired headings; RPM has a single column and no
    // sub-heading.
    line(QStringLiteral(",,X,Y,X,Y,X,Y,X,Y,X,Y"));
    for (size_t k = 0; k < table.rows.size(); ++k) {
        // The first column is the sample index counted from 0, not a recording frame number.
        QString row = QString::number(k) + QLatin1Char(',') + GeneralFloat(table.T[k]) + QLatin1Char(',');
        // Each value is followed by a comma, so every data row ends with a trailing comma.
        for (float v : table.rows[k])
            row += Present(v) ? Fixed2(v) + QLatin1Char(',') : QString::fromLatin1(kVanishCsv);
        line(row);
    }
    // QSaveFile writes to a temporary file; without commit() the target is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    const QByteArray bytes = text.toUtf8();
    // A short write and a failed commit give the same message.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

QString WriteResultsXlsx(const QString& path, const TTrackingPoint& point, const ResultSettings& settings) {
    const ResultTable table = BuildResultTable(point, settings);
    const QFileInfo target(path);
    // Checked first because the temporary file is created in that folder.
    if (!target.absoluteDir().exists())
        return QStringLiteral("cannot write %1: the folder does not exist").arg(path);
    // "run.xlsx" becomes ".run.xlsx.part" in the same folder, so the final rename stays within one
    // file system.
    const QString temporary =
        target.absoluteDir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Only records the file name here; the workbook's contents reach the disk in workbook_close.
    lxw_workbook* workbook = workbook_new(temporaryName.constData());
    if (workbook == nullptr)
        return QStringLiteral("cannot write %1").arg(path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kXlsxSheetName);
    // (row, column) from 1 as the cells are named; the writer counts from 0.
    const auto text = [sheet](int row, int column, const QString& value) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                               value.toUtf8().constData(), nullptr);
    };
    const auto number = [sheet](int row, int column, double value) {
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                               value, nullptr);
    };
    text(1, 1, QStringLiteral("ORV Kestryl SC Tracking Data"));
    text(2, 1, QStringLiteral("NickName"));
    text(2, 2, settings.nickname);
    text(3, 1, QStringLiteral("FPS"));
    number(3, 2, settings.fps);
    text(4, 1, QStringLiteral("Width"));
    number(4, 2, settings.imageWidth);
    text(5, 1, QStringLiteral("Height"));
    number(5, 2, settings.imageHeight);
    text(6, 1, QStringLiteral("Calibration"));
    // Cast to float, so this cell holds the float-rounded scale, as the text export's scale does
    // after rounding.
    number(6, 2, static_cast<float>(settings.scale));
    text(7, 1, QStringLiteral("Calibration Units"));
    text(7, 2, settings.unit);
    text(8, 1, QStringLiteral("Origin"));
    text(8, 2, QStringLiteral("X"));
    text(8, 3, QStringLiteral("Y"));
    number(9, 2, settings.originX);
    number(9, 3, settings.originY);
    text(10, 1, QStringLiteral("Point Data"));
    // Each paired heading sits above its X column; RPM goes in column 13.
    const std::pair<int, const char*> headings[] = {
        {1, "Frame No"},     {2, "Time [s]"}, {3, "Coordinate"},    {5, "Position"},
        {7, "Displacement"}, {9, "Velocity"}, {11, "Acceleration"}, {13, "RPM"}};
    for (const auto& [column, heading] : headings)
        text(11, column, QString::fromLatin1(heading));
    // Odd columns get X and even columns get Y: 3 X, 4 Y, and so on up to 12 Y.
    for (int column = 3; column <= 12; ++column)
        text(12, column, QString::fromLatin1((column % 2) != 0 ? "X" : "Y"));
    for (size_t k = 0; k < table.rows.size(); ++k) {
        // Data starts below the two heading rows, so sample 0 goes in row 13.
        const int row = 13 + static_cast<int>(k);
        number(row, 1, static_cast<double>(k));
        // Unlike the text export, the time is checked for kMissing. Every value is stored as a
        // text cell, not a numeric cell.
        text(row, 2, Present(table.T[k]) ? GeneralFloat(table.T[k]) : QString::fromLatin1(kVanishXlsx));
        for (int c = 0; c < 11; ++c) {
            const float v = table.rows[k][static_cast<size_t>(c)];
            text(row, 3 + c, Present(v) ? Fixed2(v) : QString::fromLatin1(kVanishXlsx));
        }
    }
    // workbook_close both writes and frees the workbook; the workbook pointer must not be used
    // after this.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed)));
    }
    // rename() replaces the target in one step: the earlier file stays until the new one is whole.
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        // The renamed-over target is untouched when rename fails; only the part file is removed.
        QFile::remove(temporary);
        return QStringLiteral("cannot write %1").arg(path);
    }
    return {};
}

} // namespace tracking
