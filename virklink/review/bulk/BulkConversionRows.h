#pragma once
// The rows of the bulk conversion list as plain values: one collective row and one row per
// source item, the format codes and their texts, the range rules and the file each row writes.
// The window shows these rows and runs the export for each; the rules live here so that they
// are checked without a window.

#include "virklink/review/export/ExportFileNames.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace bulk {

// The format codes of the bulk conversion: the export formats, 9 being the 8-bit grey AVI.
inline constexpr int kFormatAvi = 1;
inline constexpr int kFormatAviGrey = 9;

// "AVI", "TIFF", "JPEG", "BMP", "TIFF (Multi-Page)", and "AVI_8M" for 9; empty for others.
QString FormatText(int code);
// ".avi" for 1 and 9, ".tif" for 2 and 5, ".jpg" for 3, ".bmp" for 4.
QString FormatExtension(int code);
std::optional<review::ExportFormat> ExportFormatFor(int code);

struct Row {
    QString name;
    int32_t firstFrame = 0; // "KYF Start" / "KYF End": the recorded range
    int32_t lastFrame = 0;
    int32_t start = 0; // "Con Start" / "Conv End": the range to convert
    int32_t end = 0;
    int format = kFormatAvi;
    QString fileName;
    QString folder; // ends with "/"
    QString status = QStringLiteral("Pending");
    bool checked = true;
};

// The source item's row: its nickname, recorded range, download range as the range to
// convert, "AVI", the nickname as file name (a KYF file's without its four-character
// extension), the save folder.
Row ItemRow(const QString& nickname, bool isKyfFile, int32_t firstFrame, int32_t lastFrame, int32_t saveStart,
            int32_t saveEnd, const QString& folder);

// The collective range applied to an item: start = max(value, its first frame), end =
// min(value, its last frame).
void ApplyCollectiveRange(Row& row, int32_t start, int32_t end);

// "Save In" + "Filename" + the format's extension.
QString TargetPath(const Row& row);
// The first file the export writes for the row (for an AVI the engine's ".AVI", for a sequence
// its first numbered image): the file whose existence the overwrite question is about.
QString FirstWrittenFile(const Row& row);

// A folder with a trailing "/" (empty stays empty).
QString WithSeparator(QString folder);

} // namespace bulk
