#pragma once
// Names of numbered image sequences ("shot0007.tif", "shot0008.tif"; "shot-05.tif" .. "shot12.tif"
// as the export writes them): where the frame number sits in a file name, and the name of any
// other frame of the same sequence.

#include <QString>

#include <cstdint>
#include <optional>

namespace filecam {

struct SequenceName {
    QString prefix;    // folder and the name's text before the number
    QString extension; // with its dot, as the file spells it
    int32_t number = 0;
    int width = 0; // digits of the number, zero-padded; a "-" goes in front of them
};

enum class SequenceNameKind { Numbered, SingleImage, TooManyMinuses };

// Splits `path`. The number starts at the first "-", else at the first digit that is followed
// by another digit or ends the name; a name whose text from there holds more than a minus and
// digits is a single image.
SequenceNameKind ParseSequenceName(const QString& path, SequenceName& name);

// prefix + number padded to the width + extension: 7 of width 4 is "0007", -5 of width 2 "-05".
QString SequenceFileName(const SequenceName& name, int64_t number);

// The numbers above `last` that exist in the sequence's folder with its prefix, width and extension.
std::optional<int64_t> FirstNumberAbove(const SequenceName& name, int64_t last);

} // namespace filecam
