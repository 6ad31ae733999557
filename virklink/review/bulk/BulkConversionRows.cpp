/*
 * Holds the format-code table of the bulk conversion and the row rules built on it, without any
 * widgets. A code maps to a display text, a file extension and an export format. Rows take their
 * file name, clamped range and output paths from that table. A code missing from the table (0, 6
 * to 8, or above 9) gives an empty text and extension and no export format.
 */
#include "virklink/review/bulk/BulkConversionRows.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace bulk {

namespace {

struct FormatEntry {
    int code;
    const char* text;
    const char* extension;
    review::ExportFormat format;
};

// Codes 6 to 8 are absent; 1 and 9 share ".avi", and 2 and 5 share ".tif".
constexpr std::array<FormatEntry, 6> kFormats{{
    {1, "AVI", ".avi", review::ExportFormat::Avi},
    {2, "TIFF", ".tif", review::ExportFormat::TiffSequence},
    {3, "JPEG", ".jpg", review::ExportFormat::JpegSequence},
    {4, "BMP", ".bmp", review::ExportFormat::BmpSequence},
    {5, "TIFF (Multi-Page)", ".tif", review::ExportFormat::MultiPageTiff},
    {9, "AVI_8M", ".avi", review::ExportFormat::AviGrey},
}};

// Returns a pointer into the constexpr table, or nullptr for an unknown code.
const FormatEntry* Find(int code) {
    const auto* entry = std::find_if(kFormats.begin(), kFormats.end(),
                                     [code](const FormatEntry& e) { return e.code == code; });
    return entry == kFormats.end() ? nullptr : entry;
}

} // namespace

QString FormatText(int code) {
    const FormatEntry* entry = Find(code);
    return entry == nullptr ? QString() : QLatin1String(entry->text);
}

QString FormatExtension(int code) {
    const FormatEntry* entry = Find(code);
    return entry == nullptr ? QString() : QLatin1String(entry->extension);
}

std::optional<review::ExportFormat> ExportFormatFor(int code) {
    const FormatEntry* entry = Find(code);
    if (entry == nullptr)
        return std::nullopt;
    return entry->format;
}

QString WithSeparator(QString folder) {
    // An empty folder stays empty instead of becoming "/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

Row ItemRow(const QString& nickname, bool isKyfFile, int32_t firstFrame, int32_t lastFrame, int32_t saveStart,
            int32_t saveEnd, const QString& folder) {
    Row row;
    row.name = nickname;
    row.firstFrame = firstFrame;
    row.lastFrame = lastFrame;
    row.start = saveStart;
    row.end = saveEnd;
    // Drops the last four characters, so "run1.kyf" gives "run1"; for a name shorter than four,
    // such as "ab", size minus 4 is -2, max makes it 0, and the file name is empty.
    row.fileName = isKyfFile ? nickname.left(std::max<qsizetype>(0, nickname.size() - 4)) : nickname;
    row.folder = WithSeparator(folder);
    return row;
}

void ApplyCollectiveRange(Row& row, int32_t start, int32_t end) {
    // Example: a collective range of 0..500 on an item recorded as 100..400 gives 100..400.
    row.start = std::max(start, row.firstFrame);
    row.end = std::min(end, row.lastFrame);
}

QString TargetPath(const Row& row) {
    // An unknown format code adds no extension.
    return row.folder + row.fileName + FormatExtension(row.format);
}

QString FirstWrittenFile(const Row& row) {
    const std::optional<review::ExportFormat> format = ExportFormatFor(row.format);
    const std::string base = (row.folder + row.fileName).toStdString();
    // With no export format there is no engine extension to ask for, so the table-based path is
    // used.
    if (!format)
        return TargetPath(row);
    const std::string extension = review::ExportExtension(*format);
    switch (*format) {
    case review::ExportFormat::TiffSequence:
    case review::ExportFormat::JpegSequence:
    case review::ExportFormat::BmpSequence: {
        // end is at least start, so a reversed range still passes a first-not-after-last span to
        // the numbering.
        const int end = std::max(row.start, row.end);
        return QString::fromStdString(review::NumberedFileName(base, row.start, row.start, end, extension));
    }
    default:
        // AVI and multi-page TIFF write a single file, named with the engine's extension from
        // review::ExportExtension rather than the table's text.
        return QString::fromStdString(base + extension);
    }
}

} // namespace bulk
