#pragma once
// The T/HIS time-history text export of one channel: a fixed block of header lines, then one
// "time value" line per written sample (every step-th sample). Lines end in CR LF: the readers
// of the format are Windows programs.

#include "virklink/analysis/graphs/TABChannel.h"

#include <QString>
#include <QStringList>

// The lines of the file, without line ends.
QStringList THisLines(const TABChannel& channel);

// The file-name check of the export: a non-empty name, no control characters and none of the
// characters Windows refuses in a name, so a file written here opens there too.
bool IsValidExportFileName(const QString& path);

// Writes the file through a temporary file renamed into place, so a failed write (full disk,
// no permission) leaves an earlier file of that name untouched. False with `error` set on
// failure.
bool WriteTHisFile(const TABChannel& channel, const QString& path, QString* error);
