#pragma once
// Export formats and the names of the files they write. A sequence numbers its files with the
// frame number relative to the trigger, zero-padded to the digits of the larger of |start| and
// |end|, with "-" before negative frames: frames -5..12 of "shot" are shot-05.tif .. shot12.tif.

#include <string>

namespace review {

// The save dialog's type index + 1; 9 is the quiet-only uncompressed 8-bit grey AVI.
enum class ExportFormat {
    Avi = 1,
    TiffSequence = 2,
    JpegSequence = 3,
    BmpSequence = 4,
    MultiPageTiff = 5,
    AviGrey = 9,
};

bool IsKnownExportFormat(int index);
// ".AVI", ".tif", ".JPG" or ".bmp".
std::string ExportExtension(ExportFormat format);
// The path without the extension of its last component ("a.b/c.tif" -> "a.b/c").
std::string RemoveExtension(const std::string& path);
// Digits of the larger of |start| and |end| (at least 1).
int FrameNumberWidth(int start, int end);
// base + frame text + extension for `frame` of the range start..end.
std::string NumberedFileName(const std::string& base, int frame, int start, int end,
                             const std::string& extension);

} // namespace review
