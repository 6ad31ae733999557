/*
 * Builds the file names, size estimate and progress text of a camera download. A suffix is added
 * only after the extension is taken off the chosen path, and a nickname is flattened into a single
 * name part first. The size is computed in 64-bit arithmetic.
 */
#include "virklink/review/download/DownloadNames.h"

#include "virklink/settings/FileHelpers.h"

#include <QFileInfo>

namespace review {
namespace {

// Cuts the last suffix and its dot, so "clip.kyf" gives "clip" and "a.b.kyf" gives "a.b"; a name
// without a suffix comes back unchanged.
QString WithoutExtension(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix().isEmpty())
        return path;
    return path.left(path.size() - info.suffix().size() - 1);
}

// A nickname as one file-name part: the file stays in the chosen folder.
QString NamePart(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Runs after the slashes are replaced, so "../x" becomes ".._x" and then "__x".
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    return text.trimmed();
}

} // namespace

QString AllCamerasFileName(const QString& chosen, const QString& nickname) {
    QString path = WithoutExtension(chosen) + QLatin1Char('_') + NamePart(nickname) + QStringLiteral(".kyf");
    if (QFileInfo::exists(path))
        MakeFileNameUnique(path);
    return path;
}

QString SegmentFileName(const QString& path, int segment) {
    return WithoutExtension(path) + QStringLiteral("[S") + QString::number(segment) + QStringLiteral("]") +
           QStringLiteral(".kyf");
}

int64_t DownloadSizeMB(int width, int height, int32_t start, int32_t end, int sensorWidth, int sensorHeight) {
    // Widened to int64_t before multiplying, because 2048 x 2048 x 1000 frames is 4,194,304,000
    // bytes, beyond int32; divided twice by 1024, that is about 4000 MB.
    const int64_t bytes =
        int64_t{width} * height * (int64_t{end} - start) + int64_t{sensorWidth} * sensorHeight + 216;
    return bytes / 1024 / 1024;
}

QString DownloadProgressText(const QString& file, int percent, int64_t totalMB, double rateMBs) {
    const double done = percent / 100.0 * static_cast<double>(totalMB);
    return QStringLiteral("Saving ...") + file + QStringLiteral(" : ") + QString::number(percent) +
           QStringLiteral("% : ") + QString::number(done, 'f', 1) + QStringLiteral(" of ") +
           QString::number(totalMB) + QStringLiteral(" MB") + QStringLiteral(" : ") +
           QString::number(rateMBs, 'f', 2) + QStringLiteral(" MB/s");
}

} // namespace review
