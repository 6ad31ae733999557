#pragma once
// The results of one tracking point as a comma-separated file and as an .xlsx workbook. Both
// write to a temporary file beside the target and rename it at the end, so a failed export
// never leaves a damaged file or destroys an earlier one.

#include "virklink/analysis/tracking/TrackResults.h"

#include <QString>

#include <array>
#include <vector>

namespace tracking {

// The exported columns of one point: raw x, y; position X, Y; displacement X, Y; velocity X, Y;
// acceleration X, Y; RPM (unsmoothed), one row per sample.
struct ResultTable {
    std::vector<float> T;
    std::vector<std::array<float, 11>> rows;
};
ResultTable BuildResultTable(const TTrackingPoint& point, const ResultSettings& settings);

// "" on success, else the error (nothing is left at `path` that was not there before).
QString WriteResultsCsv(const QString& path, const TTrackingPoint& point, const ResultSettings& settings);
QString WriteResultsXlsx(const QString& path, const TTrackingPoint& point, const ResultSettings& settings);

// Number texts of the exports: "." as decimal separator whatever the locale.
QString Fixed2(double value);
QString GeneralFloat(float value);

inline constexpr const char* kXlsxSheetName = "VIRK Data";

} // namespace tracking
