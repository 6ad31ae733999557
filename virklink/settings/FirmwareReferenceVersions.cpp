/*
 * Reads the expected firmware versions. LocateVirkIni walks VirkIniFolders and takes the first
 * existing file. ReadIniSection turns that file's FIRMWARE section into a map keyed by upper-cased
 * names. FromFile then parses each known key into its field through a table of member pointers. A
 * field changes only when its value parses, so the record's own initial values stay for any
 * missing or bad entry.
 */
#include "virklink/settings/FirmwareReferenceVersions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kFileName = "virk.ini";
const char* const kSection = "FIRMWARE";

// A version as the file gives it: decimal, or hexadecimal with "0x". Anything else is no value.
bool ParseVersion(const QString& text, int32_t& out) {
    bool ok = false;
    const QString t = text.trimmed();
    const int value =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    // A failed or negative parse leaves `out` untouched, so the caller's default stays: "0x1F"
    // gives 31, and "-5" is rejected.
    if (!ok || value < 0)
        return false;
    out = value;
    return true;
}

QString Unquoted(const QString& value) {
    // Only a matching pair is stripped: "'a'" gives a, while a lone quote or mixed quotes stay as
    // they are.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QMap<QString, QString> ReadIniSection(const QString& path, const QString& section) {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QString text = QString::fromUtf8(file.readAll());
    // A byte-order mark would otherwise stick to the first line and hide a section header there.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    bool inSection = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // Every header decides the flag again, so a later section ends the wanted one; "[]" or
            // a header without "]" matches nothing.
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=", or one starting with it, has no key and is skipped.
        if (!inSection || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toUpper();
        if (!values.contains(key))
            values.insert(key, Unquoted(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QStringList VirkIniFolders() {
    const QSettings settings(QSettings::UserScope, QStringLiteral("orv"), QStringLiteral("VIRK"));
    return {QCoreApplication::applicationDirPath(), QFileInfo(settings.fileName()).absolutePath()};
}

QString LocateVirkIni() {
    for (const QString& folder : VirkIniFolders()) {
        const QString path = QDir(folder).filePath(QLatin1String(kFileName));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

TFirmwareReferenceVersions TFirmwareReferenceVersions::FromFile(const QString& path) {
    TFirmwareReferenceVersions versions;
    const QMap<QString, QString> values = ReadIniSection(path, QLatin1String(kSection));
    // sourceFile stays empty for a path that is not a file, and the defaults are returned
    // unchanged.
    if (QFileInfo(path).isFile())
        versions.sourceFile = path;
    const struct {
        const char* key;
        int32_t TFirmwareReferenceVersions::*field;
    } fields[] = {{"PXAV", &TFirmwareReferenceVersions::PXAV},
                  {"IMG_02V", &TFirmwareReferenceVersions::IMG_02V},
                  {"IMG_13V", &TFirmwareReferenceVersions::IMG_13V},
                  {"MEMV", &TFirmwareReferenceVersions::MEMV},
                  {"CPUV", &TFirmwareReferenceVersions::CPUV}};
    for (const auto& f : fields) {
        const auto it = values.constFind(QLatin1String(f.key));
        if (it != values.constEnd())
            ParseVersion(it.value(), versions.*f.field);
    }
    return versions;
}

TFirmwareReferenceVersions TFirmwareReferenceVersions::Load() {
    const QString path = LocateVirkIni();
    return path.isEmpty() ? TFirmwareReferenceVersions() : FromFile(path);
}
