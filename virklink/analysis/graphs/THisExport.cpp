/*
 * Builds and writes the T/HIS export of one channel. THisLines assembles the fixed header, taking
 * its count, rate and time-offset fields from the channel, and adds one line per written sample.
 * WriteTHisFile writes those lines with CR LF ends and commits the file. IsValidExportFileName is
 * a separate check on the name alone.
 */
#include "virklink/analysis/graphs/THisExport.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

QStringList THisLines(const TABChannel& channel) {
    const int32_t step = std::max(channel.Step, 1);
    const int32_t written = channel.DecimatedCount();
    // A zero interval writes a rate of 0, and an interval of 0.001 gives $SPS_1000.
    const double perSecond = channel.SampleInterval != 0.0 ? 1.0 / channel.SampleInterval : 0.0;
    // The count goes through GeneralFormat with 15 digits, so any int32 count prints as a plain
    // integer; the time offset keeps four significant digits.
    QStringList lines = {
        QStringLiteral("ZOR Export"),
        channel.TimeUnit,
        channel.ValueUnit,
        channel.Name,
        QStringLiteral("$MULTIMEDIA_DATA"),
        QStringLiteral("$GRP_ZOR Data"),
        QStringLiteral("$LOC_") + channel.Name,
        QStringLiteral("$DIR_"),
        QStringLiteral("$TYP_ZOR Edge Detection"),
        QStringLiteral("$QAN_"),
        QStringLiteral("$CAC_"),
        QStringLiteral("$CFC_"),
        QStringLiteral("$MUN_") + channel.ValueUnit,
        QStringLiteral("$DHS_"),
        QStringLiteral("$NOS_") + GeneralFormat(written, 15),
        QStringLiteral("$SPS_") + QString::number(std::llround(perSecond)),
        QStringLiteral("$TOF_") + GeneralFormat(channel.StartTime, 4),
        QStringLiteral("$ISO_"),
        QStringLiteral("$T/HIS_DATA"),
    };
    lines.reserve(lines.size() + written);
    for (int32_t i = 0; i < written; ++i) {
        // Line i reads sample i*step: a gap writes 0, and an inverted channel writes negated
        // values, since ShownValue returns them that way.
        const int64_t at = static_cast<int64_t>(i) * step;
        const double value = channel.IsGap(at) ? 0.0 : channel.ShownValue(at);
        lines << GeneralFormat(channel.TimeAt(at), 5) + QLatin1Char(' ') + GeneralFormat(value, 5);
    }
    return lines;
}

bool IsValidExportFileName(const QString& path) {
    // Only the last path component is checked; the directories are not.
    const QString name = QFileInfo(path).fileName();
    // A name made only of spaces is refused.
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*\\").contains(c))
            return false;
    }
    return true;
}

bool WriteTHisFile(const TABChannel& channel, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The error text is written only when a pointer is given.
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    const QByteArray crlf("\r\n");
    for (const QString& line : THisLines(channel)) {
        file.write(line.toLatin1()); // code page 1252: the 0xA7 mark of sub-sampled channel names
        file.write(crlf);
    }
    // commit returns false if any earlier write failed, so this one check covers the whole loop.
    if (!file.commit()) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}
