// Manual tracking records and reticle files.

#include "virklink/analysis/calibration/Reticle.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace calibration;

namespace {

// Fixed timestamp for the file header; the column-header line must end with its time of day.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 26, 53));

// An unreadable file yields an empty array, so a failed write shows up as a mismatch in the
// comparisons that follow.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Reticle, RecordsPerFrame) {
    std::vector<RetFrame> records;
    // A point on frame 12 at 50 frames per second: 0.24 s.
    SetRetPoint(records, 12, 50.0, 3, {10.5, 20.25}, qRgb(200, 100, 50));
    ASSERT_EQ(records.size(), 1u);
    // Time is frame over rate: 12 / 50 = 0.24, compared exactly as a float.
    EXPECT_EQ(records[0].time, 0.24f);
    EXPECT_EQ(records[0].points[3].x, 10.5f);
    EXPECT_EQ(records[0].points[3].green, 100);
    // Unset points keep NaN coordinates, which tells them apart from a point at 0.
    EXPECT_TRUE(std::isnan(records[0].points[2].x));
    // Records stay sorted by frame, one per frame.
    SetRetPoint(records, -5, 50.0, 0, {1, 1}, 0);
    SetRetPoint(records, 40, 50.0, 0, {1, 1}, 0);
    // Frame 12 already has a record, so point 4 joins it and the count stays three.
    SetRetPoint(records, 12, 50.0, 4, {2, 2}, 0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].frame, -5);
    EXPECT_EQ(records[1].frame, 12);
    EXPECT_EQ(records[2].frame, 40);
    EXPECT_FALSE(std::isnan(records[1].points[4].x));
    // Deleting a point only resets it to NaN; the record and its point 4 stay.
    DeleteRetPoint(records, 12, 3);
    EXPECT_TRUE(std::isnan(records[1].points[3].x));
    DeleteRetFrame(records, 12);
    EXPECT_EQ(FindRetFrame(records, 12), nullptr);
    // A new record is unset: time -0.0, point i numbered i.
    const RetFrame& fresh = FindOrAddRetFrame(records, 7);
    // signbit is needed because -0.0 compares equal to 0.0; the negative zero marks an unset time.
    EXPECT_TRUE(std::signbit(fresh.time));
    EXPECT_EQ(fresh.points[9].index, 9);
}

TEST(Reticle, RecordLayout) {
    RetFrame record;
    record.frame = -3;
    record.time = 0.5f;
    record.points[1].x = 2.0f;
    record.points[1].y = 3.0f;
    record.points[1].red = 0x11223344;
    const auto bytes = SerializeRetFrame(record);
    // 248 bytes: 4 for the frame, 4 for the time, then ten 24-byte points, each with its index at
    // offset 0, x at 4 and red at 12.
    ASSERT_EQ(bytes.size(), 248u);
    // Frame -3 as a little-endian int32 is 0xfffffffd: 0xfd first, 0xff last.
    EXPECT_EQ(bytes[0], 0xfd);
    EXPECT_EQ(bytes[3], 0xff);
    float time = 0;
    std::memcpy(&time, &bytes[4], 4);
    EXPECT_EQ(time, 0.5f);
    EXPECT_EQ(bytes[8 + 24], 1);         // index of point 1
    EXPECT_EQ(bytes[8 + 24 + 12], 0x44); // its red, little-endian
    float x0 = 0;
    std::memcpy(&x0, &bytes[8 + 4], 4);
    EXPECT_TRUE(std::isnan(x0)); // point 0 unset
    const RetFrame back = DeserializeRetFrame(bytes);
    // Re-serializing the decoded record gives the same bytes, so every field, NaN coordinates
    // included, survives.
    EXPECT_EQ(SerializeRetFrame(back), bytes);
}

TEST(Reticle, FileLayoutAndRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<RetFrame> records;
    SetRetPoint(records, 12, 50.0, 0, {123.456789, 45.678}, qRgb(250, 128, 3));
    SetRetPoint(records, 12, 50.0, 2, {1.0, 1023.94}, qRgb(9, 8, 7));
    SetRetPoint(records, 13, 50.0, 1, {0.001234567, 2}, qRgb(1, 2, 3));
    SetRetPoint(records, 99, 50.0, 1, {5, 5}, qRgb(1, 2, 3)); // beyond the last frame
    FindOrAddRetFrame(records, 14);                           // a record without points
    // The header's frame range -10 to 50 leaves frame 99 out of the file, and frame 14, having no
    // points, writes no line.
    TReticleFileHeader header{0.05f, QStringLiteral("mm"), true, -10, 50, kNow};
    const QString first = dir.filePath("first.csv");
    ASSERT_EQ(WriteReticleFile(first, records, header), QString());
    const QByteArray text = ReadAll(first);
    const QList<QByteArray> lines = text.split('\n');
    // split leaves an empty element after the final newline.
    ASSERT_EQ(lines.size(), 7); // three header lines, three points, the empty rest
    EXPECT_EQ(lines[0], "ORV VIRK512");
    EXPECT_EQ(lines[1], "Calibration : 1 Pixel = 0.0500000 mm");
    EXPECT_TRUE(lines[2].startsWith("Frame No,Time,X,Y,PointNo,"));
    EXPECT_TRUE(lines[2].endsWith(",09:26:53,R,G,B"));
    // Coordinates are rounded to 4 significant digits, then printed with 7 decimals: 123.456789
    // gives 123.5000000, 1023.94 gives 1024.0000000, 0.001234567 gives 0.0012350.
    EXPECT_EQ(lines[3], "12,0.2400000,123.5000000,45.6800000,0, , ,250,128,3,");
    EXPECT_EQ(lines[4], "12,0.2400000,1.0000000,1024.0000000,2, , ,9,8,7,");
    EXPECT_EQ(lines[5], "13,0.2600000,0.0012350,2.0000000,1, , ,1,2,3,");
    EXPECT_EQ(lines[6], "");

    // Loading restores every written point with its colour, 4 significant digits kept; saving
    // the loaded records again gives the same bytes.
    std::vector<RetFrame> loaded;
    const TReticleLoad load = ReadReticleFile(first, loaded);
    EXPECT_EQ(load.message, QString());
    EXPECT_EQ(load.points, 3);
    // Only frames 12 and 13 reached the file, so two records come back.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].points[0].x, 123.5f);
    EXPECT_EQ(loaded[0].points[0].red, 250);
    EXPECT_EQ(loaded[0].points[2].y, 1024.0f);
    EXPECT_TRUE(std::isnan(loaded[0].points[1].x));
    const QString second = dir.filePath("second.csv");
    ASSERT_EQ(WriteReticleFile(second, loaded, header), QString());
    // The loaded values are already rounded, so the rewrite matches byte for byte.
    EXPECT_EQ(ReadAll(second), text);

    // A monochrome camera writes its grey three times; frames without points: headers only.
    header.colour = false;
    // With colour off, red 250 fills all three colour columns.
    EXPECT_TRUE(
        ReticleFileText(loaded, header).contains("12,0.2400000,123.5000000,45.6800000,0, , ,250,250,250,\n"));
    std::vector<RetFrame> empty;
    FindOrAddRetFrame(empty, 3);
    EXPECT_EQ(ReticleFileText(empty, header).count('\n'), 3);
}

TEST(Reticle, LoadFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray head =
        "ORV VIRK512\nCalibration : 1 Pixel = 1.000000 Pixels\nFrame No,Time,X,Y,PointNo,d,t,R,G,B\n";
    const struct {
        QByteArray text;
        const char* message; // "" none; else the start of the message
        int points;          // read before the failure
        int frames;          // records afterwards (frame 5 was there before)
    } cases[] = {
        {head + "5,0.1,1,2,3, , ,4,5,6,\n", "", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\r\n6,0.12,1,2,3, , ,4,5,6,\r\n", "", 2, 2},
        {"ORV VIRK513\n" + head.mid(12) + "5,0.1,1,2,3, , ,4,5,6,\n", "Invalid Reticle File", 0, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,1,2\n", "Line 5", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,x,2,3, , ,4,5,6,\n", "'x' is not", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,1,2,10, , ,4,5,6,\n", "'10' is not", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,1,2,3, , ,4,5,6.5,\n", "'6.5' is not", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,inf,2,3, , ,4,5,6,\n", "'inf' is not", 1, 1},
        {head + "5,0.1,1,2,3, , ,4,5,6,\n6,0.1,1,1e39,3, , ,4,5,6,\n", "'1e39' is not", 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<RetFrame> records;
        // Reading merges into the vector, so this point must survive every case.
        SetRetPoint(records, 5, 50.0, 9, {7, 7}, 0); // merged into, not cleared
        const TReticleLoad load = ReadReticleText(c.text, records);
        if (*c.message == 0)
            EXPECT_EQ(load.message, QString());
        else
            EXPECT_TRUE(load.message.startsWith(QString::fromLatin1(c.message)))
                << c.message << ": " << load.message.toStdString();
        EXPECT_EQ(load.points, c.points) << c.message;
        EXPECT_EQ(static_cast<int>(records.size()), c.frames) << c.message;
        EXPECT_EQ(FindRetFrame(records, 5)->points[9].x, 7.0f);
        // The lines before a failure stay loaded, with their colour.
        EXPECT_EQ(FindRetFrame(records, 5)->points[3].blue, c.points > 0 ? 6 : 0) << c.message;
    }
    std::vector<RetFrame> none;
    // A missing file gives its own message.
    EXPECT_EQ(ReadReticleFile(dir.filePath("missing.csv"), none).message, QStringLiteral("File Not Found"));
}
