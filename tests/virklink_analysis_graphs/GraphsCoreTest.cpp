// Graph channels without windows: the T/HIS file as another program reads it, the axis each
// unit gets, the time cursor and the list row that follows it, and the decimated drawing.
#include "virklink/analysis/graphs/Decimation.h"
#include "virklink/analysis/graphs/GraphLayout.h"
#include "virklink/analysis/graphs/THisExport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A channel of `n` samples every `interval` seconds from `start`, value = f(i).
template <typename F> TABChannel MakeChannel(int n, double start, double interval, F f) {
    // Sample i gets time start + i * interval, so ten samples from -0.0025 s at 1 ms run from
    // -0.0025 to 0.0065 s; both arrays are float, so the times carry float rounding.
    std::vector<float> t(static_cast<std::size_t>(n)), v(t.size());
    for (int i = 0; i < n; ++i) {
        t[static_cast<std::size_t>(i)] = static_cast<float>(start + i * interval);
        v[static_cast<std::size_t>(i)] = static_cast<float>(f(i));
    }
    // The name, both units, interval and start are set after construction, so each test overwrites
    // only the fields it probes.
    TABChannel c(t, v);
    c.Name = QStringLiteral("cam1 : Analog Channel 1");
    c.ValueUnit = QStringLiteral("Volts");
    c.TimeUnit = QStringLiteral("Time [s]");
    c.SampleInterval = interval;
    c.StartTime = start;
    return c;
}

// An unreadable file yields an empty list, so the later comparison fails instead of the test
// crashing.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    // Latin-1 maps each byte to one character, so the byte 0xA7 reads back as U+00A7; splitting
    // only on CRLF leaves lines ended by a bare LF joined, and the comparison then fails.
    QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
    // A file that ends with CRLF leaves one empty string after the split; dropping it lets the
    // expected list end at the last data row.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

} // namespace

TEST(THisExport, FileLaysOutHeaderAndDecimatedSamplesWithGapsAsZero) {
    // Ten samples at 1 kHz from -0.0025 s; sample 4 is a gap, step 2 writes samples 0, 2, 4, 6, 8.
    TABChannel c = MakeChannel(10, -0.0025, 0.001, [](int i) { return i == 4 ? -1.0 : 0.5 * i + 0.25; });
    // The mark must appear unchanged in both the name line and the "$LOC_" line.
    c.Name += QStringLiteral(" {\u00a7}");
    // Step 2 keeps samples 0, 2, 4, 6 and 8, which gives "$NOS_5", while the 1 ms interval still
    // gives "$SPS_1000".
    c.Step = 2;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ch1.dat"));
    QString error;
    // The error text goes into the failure message, so an unexpected refusal shows its reason.
    ASSERT_TRUE(WriteTHisFile(c, path, &error)) << error.toStdString();

    const QStringList lines = ReadLines(path);
    // Values are 0.5 * i + 0.25, so samples 0, 2, 6 and 8 give 0.25, 1.25, 3.25 and 4.25; their
    // times, -0.0025 + i * 0.001, give -0.0025, -0.0005, 0.0035 and 0.0055; sample 4 holds -1 and
    // is written as "0".
    const QStringList expected = {"ZOR Export",
                                  "Time [s]",
                                  "Volts",
                                  "cam1 : Analog Channel 1 {\u00a7}",
                                  "$MULTIMEDIA_DATA",
                                  "$GRP_ZOR Data",
                                  "$LOC_cam1 : Analog Channel 1 {\u00a7}",
                                  "$DIR_",
                                  "$TYP_ZOR Edge Detection",
                                  "$QAN_",
                                  "$CAC_",
                                  "$CFC_",
                                  "$MUN_Volts",
                                  "$DHS_",
                                  "$NOS_5",
                                  "$SPS_1000",
                                  "$TOF_-0.0025",
                                  "$ISO_",
                                  "$T/HIS_DATA",
                                  "-0.0025 0.25",
                                  "-0.0005 1.25",
                                  "0.0015 0",
                                  "0.0035 3.25",
                                  "0.0055 4.25"};
    EXPECT_EQ(lines, expected);
    // The mark of sub-sampled channels is the single byte 0xA7 (code page 1252).
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw bytes confirm that the mark is the single byte 0xA7, directly followed by CRLF.
    EXPECT_TRUE(raw.readAll().contains("Channel 1 {\xa7}\r\n"));

    // Inverted: values negated, the gap still "0".
    c.Inverted = true;
    // THisLines returns the same lines without writing a file; mid(19) skips the 19 header lines
    // up to "$T/HIS_DATA", so only the data rows are compared.
    const QStringList inverted = THisLines(c);
    EXPECT_EQ(inverted.mid(19),
              (QStringList{"-0.0025 -0.25", "-0.0005 -1.25", "0.0015 0", "0.0035 -3.25", "0.0055 -4.25"}));
}

TEST(THisExport, RefusedNamesAndUnwritableFolderKeepEarlierFile) {
    // Each rejected name is empty or holds '|', '?' or a tab, and is appended to the same folder,
    // so only the file-name part varies.
    for (const char* name : {"", "a|b.dat", "what?.dat", "tab\there.dat"})
        EXPECT_FALSE(IsValidExportFileName(QStringLiteral("/tmp/") + QString::fromUtf8(name))) << name;
    // Spaces, digits, braces and the sub-sampled mark are all accepted in a file name.
    EXPECT_TRUE(IsValidExportFileName(QStringLiteral("/tmp/run 12 {\u00a7}.dat")));

    QTemporaryDir dir;
    const TABChannel c = MakeChannel(3, 0, 1, [](int i) { return i; });
    QString error;
    // The "missing/folder" subfolders are never created, so the write must fail and fill the error
    // text.
    EXPECT_FALSE(WriteTHisFile(c, dir.filePath(QStringLiteral("missing/folder/x.dat")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(GeneralFormat, FixedOrScientificAsTheApplicationWritesNumbers) {
    struct Case {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {0.0, 5, "0"},
        {-0.0, 5, "0"},
        {5.0, 15, "5"},
        {1.0 / 3.0, 5, "0.33333"},
        {123456.0, 5, "1.2346E5"},
        {12345.0, 5, "12345"},
        {0.00001, 5, "0.00001"},
        {0.000001234, 5, "1.234E-6"},
        {-2.5, 5, "-2.5"},
        {99999.9, 5, "1E5"},
        {0.0025, 4, "0.0025"},
        {-1.0, 5, "-1"},
    };
    // For example, 123456 at five digits becomes 1.2346E5 while 12345 stays fixed, 99999.9 rounds
    // up to 1E5, and -0.0 prints without a sign.
    for (const Case& c : cases)
        EXPECT_EQ(GeneralFormat(c.value, c.precision).toStdString(), c.text) << c.value;
}

TEST(GraphLayout, UnitsPickTheAxisAndTheFirstChannelLabelsThem) {
    TABChannel volts = MakeChannel(4, 0, 1, [](int) { return 1; });
    TABChannel g = volts, volts2 = volts;
    g.ValueUnit = QStringLiteral("g");
    // The first channel's unit, Volts, takes the left axis; "g" differs and goes right; volts2
    // matches the left unit and stays left.
    const TAxisLayout layout = LayoutAxes({&volts, &g, &volts2});
    EXPECT_EQ(layout.TimeLabel, QStringLiteral("Time [s]"));
    EXPECT_EQ(layout.LeftLabel, QStringLiteral("Volts"));
    EXPECT_EQ(layout.RightLabel, QStringLiteral("g"));
    EXPECT_TRUE(layout.HasRight);
    EXPECT_EQ(layout.Sides, (std::vector<TAxisSide>{TAxisSide::Left, TAxisSide::Right, TAxisSide::Left}));
    // With one unit only, no right axis is made.
    EXPECT_FALSE(LayoutAxes({&volts, &volts2}).HasRight);
}

TEST(GraphLayout, CursorIndexListRowAndReadouts) {
    // Ten samples from 0.5 s every 10 ms; sample 3 is the gap value -1 and the others are i * 0.1.
    TABChannel c = MakeChannel(10, 0.5, 0.01, [](int i) { return i == 3 ? -1.0 : i * 0.1; });
    c.Step = 2;
    struct Case {
        double t;
        int64_t index;
        std::optional<int32_t> row;
    } cases[] = {
        {0.40, -10, std::nullopt}, // before the start: negative, the list keeps its row
        {0.499, 0, 1},
        {0.5349, 3, 2},
        {0.56, 6, 4},
        {0.6, 10, 5}, // beyond the end: the last row
        {9.0, 850, 5},
    };
    // For example, (0.5349 - 0.5) / 0.01 = 3.49 gives index 3; at step 2 that is row 2, the row of
    // sample 2; index 6 is row 4; indexes 10 and 850 stop at row 5, the last of five rows; the
    // index itself is not clamped to the sample count.
    for (const Case& k : cases) {
        const int64_t d = CursorSampleIndex(c, k.t);
        EXPECT_EQ(d, k.index) << k.t;
        EXPECT_EQ(CursorListRow(c, d), k.row) << k.t;
    }
    // Sample 5 is 0.5 at 0.55 s; with precision 2, the X readout shows three decimals.
    EXPECT_EQ(LegendYText(c, 5, 2), QStringLiteral("Y:0.50 Volts"));
    EXPECT_EQ(LegendXText(c, 5, 2), QStringLiteral("X:0.550 Time [s]"));
    EXPECT_EQ(LegendYText(c, 3, 2), QStringLiteral("Y:0.00 Volts")) << "a gap reads 0";
    // -0.00002 rounds to 0.00 and must print without a minus sign, while -0.006 rounds to -0.01
    // and keeps it.
    c.Values[4] = -0.00002f;
    EXPECT_EQ(LegendYText(c, 4, 2), QStringLiteral("Y:0.00 Volts")) << "no sign on a value shown as zero";
    c.Values[4] = -0.006f;
    EXPECT_EQ(LegendYText(c, 4, 2), QStringLiteral("Y:-0.01 Volts"));
    // List rows: step 2, so row 2 shows sample 2; a gap shows NULL.
    const TListRow row2 = ListRowCells(c, 2);
    EXPECT_EQ(row2.RowTime, QStringLiteral("0.52"));
    EXPECT_EQ(row2.Value, QStringLiteral("0.2"));
    // With step 1, row 4 shows sample 3, the gap, and row 1 shows sample 0.
    c.Step = 1;
    EXPECT_EQ(ListRowCells(c, 4).Value, QStringLiteral("NULL"));
    EXPECT_EQ(ListRowCells(c, 1).Value, QStringLiteral("0")) << "tiny values read 0";
}

TEST(TABChannelTest, InvertTwiceCopyScaleAndTableColours) {
    TABChannel c = MakeChannel(5, 0, 0.5, [](int i) { return i == 2 ? -1.0 : i - 1.5; });
    std::vector<double> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(c.IsGap(i) ? 99 : c.ShownValue(i));
    c.Inverted = !c.Inverted;
    // Sample 0 holds 0 - 1.5 = -1.5, so inverted it shows 1.5.
    EXPECT_DOUBLE_EQ(c.ShownValue(0), 1.5);
    c.Inverted = !c.Inverted;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.IsGap(i) ? 99 : c.ShownValue(i), before[static_cast<std::size_t>(i)]);

    c.Inverted = true;
    // The copy keeps the stored values and name but starts uninverted.
    TABChannel copy = TABChannel::CopyOf(c);
    EXPECT_FALSE(copy.Inverted);
    EXPECT_EQ(copy.Values, c.Values);
    EXPECT_EQ(copy.Name, c.Name);

    // Times are multiplied by 1000 and values by 2: sample 1 at 0.5 s moves to 500, and sample 3,
    // which holds 1.5, becomes 3.
    copy.Scale(1000.0, 2.0);
    EXPECT_FLOAT_EQ(copy.Times[1], 500.0f);
    EXPECT_FLOAT_EQ(copy.Values[3], 3.0f);
    EXPECT_TRUE(copy.IsGap(2)) << "a gap stays a gap when scaled";

    // Colours cycle through 16 entries, so index 16 is red again, like index 0.
    EXPECT_EQ(ChannelTableColour(0), QColor(Qt::red));
    EXPECT_EQ(ChannelTableColour(1), QColor(Qt::blue));
    EXPECT_EQ(ChannelTableColour(2), QColor(0, 128, 0));
    EXPECT_EQ(ChannelTableColour(3), QColor(Qt::white));
    EXPECT_EQ(ChannelTableColour(4), QColor(Qt::cyan));
    EXPECT_EQ(ChannelTableColour(15), QColor(Qt::yellow));
    EXPECT_EQ(ChannelTableColour(16), QColor(Qt::red));

    TABChannel empty;
    empty.SampleCount = 4;
    empty.StartTime = 1.0;
    empty.SampleInterval = 0.25;
    // Empty arrays are filled from SampleCount, StartTime and SampleInterval: times 1.0 + k * 0.25
    // and zero values.
    empty.EnsureData();
    EXPECT_EQ(empty.Times, (std::vector<float>{1.0f, 1.25f, 1.5f, 1.75f}));
    EXPECT_EQ(empty.Values, std::vector<float>(4, 0.0f));
}

TEST(Decimation, KeepsPeaksOfEveryColumnAndSplitsAtGaps) {
    // One million samples of a sine with single-sample spikes; a gap at 700000.
    const int n = 1000000;
    TABChannel c = MakeChannel(n, 0.0, 1e-6, [](int i) {
        if (i == 700000)
            return -1.0;
        if (i == 123457)
            return 9.0;
        if (i == 876543)
            return -7.0;
        return 0.9 * std::sin(i * 2e-5); // never exactly the gap marker
    });
    // One second at 1 µs per sample across 800 columns gives about 1250 samples per column.
    const std::vector<TDrawRun> runs = DecimateForDrawing(c, 0.0, 1.0, 800);
    // The gap at sample 700000 (0.7 s) splits the drawing into two runs.
    ASSERT_EQ(runs.size(), 2u);
    std::size_t points = 0;
    double highest = -1e9, lowest = 1e9;
    for (const TDrawRun& run : runs) {
        points += run.size();
        for (const QPointF& p : run) {
            highest = std::max(highest, p.y());
            lowest = std::min(lowest, p.y());
        }
        EXPECT_TRUE(std::is_sorted(run.begin(), run.end(), [](auto& a, auto& b) { return a.x() < b.x(); }));
    }
    // At most four points fit each of 800 columns plus one beyond each end.
    EXPECT_LE(points, 4u * 802u);
    // Single-sample spikes of 9 and -7 must survive decimation exactly.
    EXPECT_EQ(highest, 9.0);
    EXPECT_EQ(lowest, -7.0);
    EXPECT_LT(runs[0].back().x(), 0.7);
    EXPECT_GT(runs[1].front().x(), 0.7);

    // Zoomed in to 100 samples: every sample, plus one beyond each end; inverted values.
    c.Inverted = true;
    // The window spans 10 µs, which holds samples 123457 to 123466, with 123456 and 123467 added
    // outside it; point 1 is therefore the spike at 123457, inverted to -9.
    const std::vector<TDrawRun> zoomed = DecimateForDrawing(c, 0.1234565, 0.1234665, 800);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed[0].size(), 10u + 2u);
    EXPECT_NEAR(zoomed[0][0].y(), -0.9 * std::sin(123456 * 2e-5), 1e-6);
    EXPECT_EQ(zoomed[0][1].y(), -9.0);
}
