/*
 * Builds the names of exported files: the accepted format indexes, each format's extension,
 * stripping an existing extension, and frame numbers zero-padded to the width of the exported
 * range.
 */
#include "virklink/review/export/ExportFileNames.h"

#include <algorithm>
#include <cstdlib>

namespace review {

bool IsKnownExportFormat(int index) {
    return (index >= 1 && index <= 5) || index == 9;
}

std::string ExportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Avi:
    case ExportFormat::AviGrey:
        return ".AVI";
    case ExportFormat::TiffSequence:
    case ExportFormat::MultiPageTiff:
        return ".tif";
    case ExportFormat::JpegSequence:
        return ".JPG";
    case ExportFormat::BmpSequence:
        return ".bmp";
    }
    return "";
}

std::string RemoveExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // Only '/' counts as a separator: "dir.v/clip" stays as it is, and "clip.avi" becomes "clip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    // A name whose only dot is its first character, such as "/a/.hidden", keeps it.
    if (dot == (slash == std::string::npos ? 0 : slash + 1))
        return path; // ".hidden"
    return path.substr(0, dot);
}

int FrameNumberWidth(int start, int end) {
    // The larger magnitude sets the width: start -5, end 120 gives 3. llabs on long long keeps the
    // most negative int from overflowing.
    const long long largest = std::max(std::llabs(start), std::llabs(end));
    return static_cast<int>(std::to_string(largest).size());
}

std::string NumberedFileName(const std::string& base, int frame, int start, int end,
                             const std::string& extension) {
    const std::string digits = std::to_string(std::llabs(frame));
    const int width = FrameNumberWidth(start, end);
    // The sign sits before the zeros and is not counted in the width: frame -7 in 0..120 gives
    // base + "-007" + extension.
    std::string text = frame < 0 ? "-" : "";
    if (static_cast<int>(digits.size()) < width)
        text.append(width - digits.size(), '0');
    return base + text + digits + extension;
}

} // namespace review
