/*
 * Keeps the manual tracking records of one camera, at most one per frame and sorted by frame
 * number, and turns them into a comma-separated file and back. Lookups use binary search over that
 * order. Inserts go at the lower-bound position, so the order holds without sorting again. An
 * unset point is one whose x and y are NaN, and the file writer skips such points.
 * SerializeRetFrame and DeserializeRetFrame convert one record to and from its fixed 248-byte
 * little-endian layout. ReadReticleText merges each data line into the records and stops at the
 * first bad line.
 */
#include "virklink/analysis/calibration/Reticle.h"

#include "virklink/analysis/calibration/Calibration.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace calibration {

// The negated test also sends NaN and negative rates to 0. For example, frame 50 at 25 fps gives
// 2.0f.
float ReticleTime(int32_t frame, double fps) {
    if (!(fps > 0.0))
        return 0.0f;
    return static_cast<float>(static_cast<double>(frame) / fps);
}

// lower_bound needs `records` in ascending frame order; it finds the first record not below
// `frame`, and only an exact match is returned.
RetFrame* FindRetFrame(std::vector<RetFrame>& records, int32_t frame) {
    auto it = std::lower_bound(records.begin(), records.end(), frame,
                               [](const RetFrame& r, int32_t f) { return r.frame < f; });
    return it != records.end() && it->frame == frame ? &*it : nullptr;
}

// Reuses the search through a cast; the search itself writes nothing.
const RetFrame* FindRetFrame(const std::vector<RetFrame>& records, int32_t frame) {
    return FindRetFrame(const_cast<std::vector<RetFrame>&>(records), frame);
}

// Inserting at the lower-bound position keeps the order: with frames {3, 7}, adding 5 lands before
// 7, giving {3, 5, 7}. The insert may reallocate the vector, so pointers and references from
// earlier lookups may no longer be valid.
RetFrame& FindOrAddRetFrame(std::vector<RetFrame>& records, int32_t frame) {
    auto it = std::lower_bound(records.begin(), records.end(), frame,
                               [](const RetFrame& r, int32_t f) { return r.frame < f; });
    if (it != records.end() && it->frame == frame)
        return *it;
    RetFrame record;
    record.frame = frame;
    return *records.insert(it, record);
}

void SetRetPoint(std::vector<RetFrame>& records, int32_t frame, double fps, int index, QPointF position,
                 QRgb colour) {
    // An out-of-range index is ignored before any record is created.
    if (index < 0 || index >= RetFrame::kPoints)
        return;
    RetFrame& record = FindOrAddRetFrame(records, frame);
    // Each set recomputes the time of the whole record from the frame and the rate.
    record.time = ReticleTime(frame, fps);
    RetPoint& p = record.points[static_cast<size_t>(index)];
    p.index = index;
    p.x = static_cast<float>(position.x());
    p.y = static_cast<float>(position.y());
    // Only the three colour channels are kept; alpha is dropped.
    p.red = qRed(colour);
    p.green = qGreen(colour);
    p.blue = qBlue(colour);
}

// A missing frame or a bad index does nothing. The record stays even when all its points are
// unset; only DeleteRetFrame removes it.
void DeleteRetPoint(std::vector<RetFrame>& records, int32_t frame, int index) {
    RetFrame* record = FindRetFrame(records, frame);
    if (record == nullptr || index < 0 || index >= RetFrame::kPoints)
        return;
    RetPoint& p = record->points[static_cast<size_t>(index)];
    // NaN marks the point unset. Its index and colour stay, but the file writer skips it.
    p.x = p.y = std::numeric_limits<float>::quiet_NaN();
}

void DeleteRetFrame(std::vector<RetFrame>& records, int32_t frame) {
    // Removes every record of that frame, which by the one-record-per-frame rule is at most one;
    // the others keep their order.
    std::erase_if(records, [frame](const RetFrame& r) { return r.frame == frame; });
}

namespace {

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Inverse of Put32, reading the same byte order.
uint32_t Get32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

} // namespace

std::array<uint8_t, kRetFrameSize> SerializeRetFrame(const RetFrame& record) {
    // 8 bytes of frame and time, then 24 bytes per point; 8 + 10 x 24 = 248, which fixes kPoints
    // at 10.
    static_assert(kRetFrameSize == 8 + RetFrame::kPoints * 24);
    // Zero-filled, so every byte is defined before the fields are written.
    std::array<uint8_t, kRetFrameSize> b{};
    Put32(&b[0], static_cast<uint32_t>(record.frame));
    // bit_cast keeps the exact float bits, including the NaN of unset points.
    Put32(&b[4], std::bit_cast<uint32_t>(record.time));
    for (size_t i = 0; i < RetFrame::kPoints; ++i) {
        const RetPoint& p = record.points[i];
        // Point i starts at byte 8 + 24 x i and holds six 4-byte fields: index, x, y, red, green,
        // blue.
        uint8_t* at = &b[8 + 24 * i];
        Put32(at, static_cast<uint32_t>(p.index));
        Put32(at + 4, std::bit_cast<uint32_t>(p.x));
        Put32(at + 8, std::bit_cast<uint32_t>(p.y));
        Put32(at + 12, static_cast<uint32_t>(p.red));
        Put32(at + 16, static_cast<uint32_t>(p.green));
        Put32(at + 20, static_cast<uint32_t>(p.blue));
    }
    return b;
}

// The bytes are taken as stored: no index, range or NaN check is made.
RetFrame DeserializeRetFrame(const std::array<uint8_t, kRetFrameSize>& b) {
    RetFrame record;
    record.frame = static_cast<int32_t>(Get32(&b[0]));
    record.time = std::bit_cast<float>(Get32(&b[4]));
    for (size_t i = 0; i < RetFrame::kPoints; ++i) {
        RetPoint& p = record.points[i];
        const uint8_t* at = &b[8 + 24 * i];
        p.index = static_cast<int32_t>(Get32(at));
        p.x = std::bit_cast<float>(Get32(at + 4));
        p.y = std::bit_cast<float>(Get32(at + 8));
        p.red = static_cast<int32_t>(Get32(at + 12));
        p.green = static_cast<int32_t>(Get32(at + 16));
        p.blue = static_cast<int32_t>(Get32(at + 20));
    }
    return record;
}

// Writes three header lines (the tag, the calibration with scale and unit, and the column headings
// stamped with `now`). The date uses the system locale's short format. Then one line per set point
// of each record whose frame lies in the inclusive range firstFrame..lastFrame.
QByteArray ReticleFileText(const std::vector<RetFrame>& records, const TReticleFileHeader& header) {
    const QLocale locale = QLocale::system();
    QString text;
    text += QLatin1String(kReticleFileTag) + QLatin1Char('\n');
    text += QStringLiteral("Calibration : 1 Pixel = ") + FormatFixed(header.scale, 4, 7) + QLatin1Char(' ') +
            header.unit + QLatin1Char('\n');
    text += QStringLiteral("Frame No,Time,X,Y,PointNo,") +
            locale.toString(header.now.date(), QLocale::ShortFormat) + QLatin1Char(',') +
            header.now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(",R,G,B\n");
    for (const RetFrame& record : records) {
        if (record.frame < header.firstFrame || record.frame > header.lastFrame)
            continue;
        for (const RetPoint& p : record.points) {
            if (std::isnan(p.x) || std::isnan(p.y))
                continue;
            // When `colour` is false, the red value stands for the grey level and is written in
            // all three colour columns.
            const int32_t green = header.colour ? p.green : p.red;
            const int32_t blue = header.colour ? p.blue : p.red;
            // The two blank fields and the trailing comma give 11 comma-separated fields per line:
            // the colours sit in fields 7 to 9, which is where ReadReticleText reads them.
            text += QString::number(record.frame) + QLatin1Char(',') + FormatFixed(record.time, 4, 7) +
                    QLatin1Char(',') + FormatFixed(p.x, 4, 7) + QLatin1Char(',') + FormatFixed(p.y, 4, 7) +
                    QLatin1Char(',') + QString::number(p.index) + QStringLiteral(", , ,") +
                    QString::number(p.red) + QLatin1Char(',') + QString::number(green) + QLatin1Char(',') +
                    QString::number(blue) + QStringLiteral(",\n");
        }
    }
    return text.toUtf8();
}

QString WriteReticleFile(const QString& path, const std::vector<RetFrame>& records,
                         const TReticleFileHeader& header) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves any earlier file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray text = ReticleFileText(records, header);
    // A short write or a failed commit returns the error text; the uncommitted temporary file is
    // discarded.
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    // An empty string means success.
    return {};
}

namespace {

// The field is trimmed before conversion, but the error quotes it untrimmed.
bool ToInt(const QString& field, int32_t& out, QString& error) {
    bool ok = false;
    out = NumberLocale().toInt(field.trimmed(), &ok);
    if (!ok)
        error = QStringLiteral("'%1' is not a valid integer value").arg(field);
    return ok;
}

// Finiteness is tested after narrowing to float, so a double above float range, such as 1e39,
// becomes infinity and is rejected.
bool ToFloat(const QString& field, float& out, QString& error) {
    bool ok = false;
    const double v = NumberLocale().toDouble(field.trimmed(), &ok);
    // "nan" and "inf" read as numbers, but no point or time can be either.
    ok = ok && std::isfinite(static_cast<float>(v));
    if (!ok)
        error = QStringLiteral("'%1' is not a valid floating point value").arg(field);
    // `out` is written even on failure; the caller stops at the first failure anyway.
    out = static_cast<float>(v);
    return ok;
}

} // namespace

TReticleLoad ReadReticleText(const QByteArray& bytes, std::vector<RetFrame>& records) {
    TReticleLoad result;
    // Splitting on '\n' and then dropping a trailing '\r' makes CRLF and LF files read the same.
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // The first line must equal the tag exactly; otherwise nothing is loaded.
    if (lines.isEmpty() || lines.front() != kReticleFileTag) {
        result.message = QStringLiteral("Invalid Reticle File");
        return result;
    }
    // Starting at index 3 skips the tag, the calibration line and the headings. The scale and unit
    // in the file are not read.
    for (qsizetype n = 3; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]);
        // Blank lines are skipped, including the empty piece after the final newline.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        // More than 10 fields are accepted, since the writer's trailing comma makes 11. The
        // message counts lines from 1.
        if (f.size() < 10) {
            result.message = QStringLiteral("Line %1 of the reticle file has %2 fields instead of 10")
                                 .arg(n + 1)
                                 .arg(f.size());
            return result;
        }
        int32_t frame = 0, index = 0, red = 0, green = 0, blue = 0;
        float time = 0, x = 0, y = 0;
        QString error;
        // The || chain stops at the first bad field, so `error` names that field. Fields 5 and 6
        // are never read.
        if (!ToInt(f[0], frame, error) || !ToFloat(f[1], time, error) || !ToFloat(f[2], x, error) ||
            !ToFloat(f[3], y, error) || !ToInt(f[4], index, error) || !ToInt(f[7], red, error) ||
            !ToInt(f[8], green, error) || !ToInt(f[9], blue, error)) {
            result.message = error;
            return result;
        }
        // A point number outside the ten points would write past the record.
        if (index < 0 || index >= RetFrame::kPoints) {
            result.message = QStringLiteral("'%1' is not a valid point number").arg(f[4]);
            return result;
        }
        // Merges into the records: a point with the same frame and index is overwritten, and other
        // points stay. The record's time comes from the last line read for that frame. Lines
        // applied before a failing line stay applied.
        RetFrame& record = FindOrAddRetFrame(records, frame);
        record.time = time;
        RetPoint& p = record.points[static_cast<size_t>(index)];
        p.index = index;
        p.x = x;
        p.y = y;
        p.red = red;
        p.green = green;
        p.blue = blue;
        // Counts lines applied, so a repeated point is counted each time.
        ++result.points;
    }
    return result;
}

TReticleLoad ReadReticleFile(const QString& path, std::vector<RetFrame>& records) {
    QFile file(path);
    // Existence is checked separately so a missing file gets its own message; other open failures
    // return Qt's error text.
    if (!file.exists())
        return {QStringLiteral("File Not Found"), 0};
    if (!file.open(QIODevice::ReadOnly))
        return {file.errorString(), 0};
    return ReadReticleText(file.readAll(), records);
}

} // namespace calibration
