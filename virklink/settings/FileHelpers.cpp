/*
 * Three stand-alone helpers: one picks an unused numbered file name, one checks free space on a
 * folder's volume, and one turns a frame rate into a period.
 */
#include "virklink/settings/FileHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>
#include <limits>

void MakeFileNameUnique(QString& path) {
    QString base = path;
    QString extension;
    // Only a dot exactly four characters from the end counts as an extension, so "a.jpeg" gets no
    // split and becomes "a.jpeg_0000".
    if (path.size() >= 4 && path.at(path.size() - 4) == QLatin1Char('.')) {
        base = path.left(path.size() - 4);
        extension = path.right(4);
    }
    for (int counter = 0; counter < std::numeric_limits<int>::max(); ++counter) {
        const QString candidate =
            base + QLatin1Char('_') + QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0')) + extension;
        if (!QFileInfo::exists(candidate)) {
            path = candidate;
            return;
        }
    }
}

bool EnoughDiskSpace(int64_t bytes, const QString& folder) {
    const QStorageInfo storage(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!storage.isValid() || !storage.isReady())
        return false;
    return static_cast<int64_t>(storage.bytesAvailable()) >= bytes;
}

int32_t FramePeriodUs(int32_t fps) {
    // Example: 3 fps gives 333333 us, and 0 gives 2000 us.
    const double rate = fps > 0 ? fps : 500;
    return static_cast<int32_t>(std::nearbyint(1000000.0 / rate));
}
