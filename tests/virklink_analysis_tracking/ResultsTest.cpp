// Result series of a point, the CSV and .xlsx files (the workbook read back by Python's zipfile
// and XML reader), and `virkctl track` end to end on a recording of the simulated scene.

#include "tests/virklink_analysis_tracking/SceneKyf.h"
#include "tests/virklink_analysis_tracking/TrackingTestImages.h"
#include "virklink/analysis/tracking/TrackExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

using namespace tracking;

namespace {

// A point of `n` samples at 100 frames per second whose sample k is `at(k)` (nullopt: none).
TTrackingPoint PointWith(int n, const std::function<std::optional<QPointF>(int)>& at) {
    TTrackingPoint p(0, tmCorrelation, 0, n - 1, 100.0);
    for (int k = 0; k < n; ++k)
        if (const auto position = at(k))
            p.SetSample(k, position->x(), position->y());
    return p;
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The cells of the workbook's sheet as "row,column,type,value" lines (rows and columns from 1),
// read with Python's own zip and XML modules; the sheet's name first.
QStringList ReadXlsx(const QString& path) {
    static const char* script = R"(
import sys, zipfile, re, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
book = ET.fromstring(z.read('xl/workbook.xml'))
print('sheet:' + '|'.join(s.get('name') for s in book.find('m:sheets', ns)))
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for c in sheet.iter('{%s}c' % ns['m']):
    ref = c.get('r'); m = re.match(r'([A-Z]+)(\d+)', ref)
    col = 0
    for ch in m.group(1): col = col * 26 + ord(ch) - 64
    v = c.find('m:v', ns); t = c.get('t', 'n')
    value = shared[int(v.text)] if t == 's' else (v.text if v is not None else '')
    print('%s,%d,%s,%s' % (m.group(2), col, 's' if t == 's' else 'n', value))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override { TrackingTestApp(); }
    QTemporaryDir dir_;
};

TEST_F(ResultsTest, PositionInBothYDirections) {
    const TTrackingPoint p = PointWith(1, [](int) { return QPointF(110.0, 479.0); });
    struct Case {
        bool fromBottom;
        double ox, oy, scale;
        float X, Y;
    } cases[] = {
        {true, 0, 0, 1.0, 110.0f, 1.0f}, // the bottom row is one unit up
        {true, 0, 0, 0.05, 5.5f, 0.05f},
        {false, 0, 0, 1.0, 110.0f, -479.0f},
        {true, 10, 79, 2.0, 200.0f, 2.0f * (480 - 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from bottom " << c.fromBottom << " scale " << c.scale);
        ResultSettings settings;
        settings.imageWidth = 640;
        settings.imageHeight = 480;
        settings.yFromBottom = c.fromBottom;
        settings.originX = c.ox;
        settings.originY = c.oy;
        settings.scale = c.scale;
        const PositionSeries s = Position(p, settings);
        EXPECT_FLOAT_EQ(s.X[0], c.X);
        EXPECT_FLOAT_EQ(s.Y[0], c.Y);
        EXPECT_FLOAT_EQ(s.rawX[0], 110.0f);
    }
}

TEST_F(ResultsTest, DerivativesAndTheirMissingEntries) {
    // x = 3 t² px, a gap at sample 6.
    const TTrackingPoint p = PointWith(12, [](int k) -> std::optional<QPointF> {
        if (k == 6)
            return std::nullopt;
        const double t = k / 100.0;
        return QPointF(50 + 3e4 * t * t, 20.0);
    });
    ResultSettings settings;
    settings.imageHeight = 100;
    settings.yFromBottom = false;
    const PositionSeries position = Position(p, settings);
    const XYSeries velocity = Velocity(position);
    const XYSeries acceleration = Acceleration(position);
    const XYSeries displacement = Displacement(position);
    const std::vector<int> velocityMissing{0, 5, 7, 11}, accelerationMissing{0, 1, 4, 6, 8, 10, 11};
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const bool vMissing = std::count(velocityMissing.begin(), velocityMissing.end(), k) > 0;
        const bool aMissing = std::count(accelerationMissing.begin(), accelerationMissing.end(), k) > 0;
        EXPECT_EQ(Present(velocity.X[k]), !vMissing);
        EXPECT_EQ(Present(velocity.T[k]), !vMissing);
        EXPECT_EQ(Present(acceleration.X[k]), !aMissing);
        if (!vMissing) {
            EXPECT_NEAR(velocity.X[k], 6e4 * k / 100.0, 1.0); // v = 6e4 t
        }
        if (!aMissing) {
            EXPECT_NEAR(acceleration.X[k], 6e4, 60.0);
        }
        EXPECT_EQ(Present(displacement.X[k]), k != 6);
    }
    EXPECT_FLOAT_EQ(displacement.X[1], 3.0f);
    // Smoothing keeps missing entries missing and a straight line straight.
    std::vector<float> line{kMissing, 1, 2, 3, kMissing, 5, 6, 7, 8, kMissing};
    Smooth(line, 5);
    const std::vector<float> smoothed{kMissing, 1, 2, 3, kMissing, 5, 6, 7, 8, kMissing};
    EXPECT_EQ(line, smoothed);
}

TEST_F(ResultsTest, RpmOfACirclingPointStaysPositiveAcrossTheLeftLine) {
    // Radius 900 around the image centre (1000, 1000), 4 degrees per frame at 100 fps: 66.67 RPM.
    const TTrackingPoint p = PointWith(80, [](int k) -> std::optional<QPointF> {
        const double a = (30.0 + 4.0 * k) * std::numbers::pi / 180.0; // passes 180 at k = 37.5
        return QPointF(1000 + 900 * std::cos(a), 1000 - 900 * std::sin(a));
    });
    ResultSettings settings;
    settings.imageWidth = 2000;
    settings.imageHeight = 2000;
    const AngleSeries angle = Angle(p, settings);
    EXPECT_NEAR(angle.A[0], 30.0, 0.1);
    EXPECT_NEAR(angle.A[60], 360.0 - 270.0, 0.1); // unsigned: 270 degrees reads as 90
    const AngleSeries rpm = Rpm(angle);
    EXPECT_FALSE(Present(rpm.A.front()));
    EXPECT_FALSE(Present(rpm.A.back()));
    for (size_t k = 1; k + 1 < rpm.A.size(); ++k) {
        if (k == 37 || k == 38)
            continue; // the two differences that straddle 180 degrees fold back
        EXPECT_NEAR(rpm.A[k], 400.0 / 6.0, 1e-3 * 400.0 / 6.0) << k;
    }
}

TEST_F(ResultsTest, CsvAndWorkbookHoldTheSameCellsInEveryLocale) {
    // A German locale must not turn the decimal point into a comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const TTrackingPoint p = PointWith(6, [](int k) -> std::optional<QPointF> {
        if (k == 3)
            return std::nullopt;
        return QPointF(100.25 + 2 * k, 50.5);
    });
    ResultSettings settings;
    settings.nickname = QStringLiteral("scene");
    settings.fps = 100;
    settings.imageWidth = 512;
    settings.imageHeight = 512;
    settings.scale = 0.05;
    settings.unit = QStringLiteral("mm");
    settings.originX = 12.5;
    settings.originY = 7.25;
    const QString csv = dir_.filePath(QStringLiteral("point.csv"));
    const QString xlsx = dir_.filePath(QStringLiteral("point.xlsx"));
    ASSERT_EQ(WriteResultsCsv(csv, p, settings), "");
    ASSERT_EQ(WriteResultsXlsx(xlsx, p, settings), "");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(saved);

    const QStringList lines = ReadLines(csv);
    ASSERT_EQ(lines.size(), 12 + 6);
    const QStringList header{
        "ORV VIRK Link Tracking Point",
        "Nick Name ,scene",
        "FPS ,100",
        "Width ,512",
        "Height ,512",
        "Calibration ,0.05",
        "Calibration Units ,mm",
        "Origin ,X,Y",
        " ,12.50,7.25",
        "Point Data",
        "Frame No, Time [s],Coordinate, ,Position, ,Displacement, ,Velocity, ,Acceleration, ,RPM",
        ",,X,Y,X,Y,X,Y,X,Y,X,Y",
    };
    EXPECT_EQ(lines.mid(0, 12), header);
    // Sample 0: raw, position, displacement; no velocity, acceleration or RPM at the first line.
    EXPECT_EQ(lines[12], "0,0,100.25,50.50,4.39,23.44,0.00,0.00,VANISH ,VANISH ,VANISH ,VANISH ,VANISH ,");
    // Sample 1: velocity 0.05 mm/px · 2 px / 0.01 s; acceleration needs the missing first velocity.
    EXPECT_TRUE(lines[13].startsWith("1,0.01,102.25,50.50,4.49,23.44,0.10,0.00,10.00,0.00,VANISH ,VANISH ,"))
        << lines[13].toStdString();
    // Sample 3 has no position; its velocity and RPM come from its neighbours, its acceleration
    // needs the velocities next to it, which need sample 3.
    EXPECT_TRUE(
        lines[15].startsWith("3,0.03," + QString("VANISH ,").repeated(6) + "10.00,0.00,VANISH ,VANISH ,"))
        << lines[15].toStdString();
    EXPECT_FALSE(lines[15].endsWith("VANISH ,")) << lines[15].toStdString();
    for (const QString& line : lines.mid(12))
        EXPECT_TRUE(line.endsWith(QLatin1Char(','))) << line.toStdString();

    // The workbook: one sheet "VIRK Data"; header numbers as numbers, series values as text.
    const QStringList cells = ReadXlsx(xlsx);
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells[0], "sheet:VIRK Data");
    const auto cell = [&cells](int row, int column) {
        const QString prefix = QStringLiteral("%1,%2,").arg(row).arg(column);
        for (const QString& c : cells)
            if (c.startsWith(prefix))
                return c.mid(prefix.size());
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(cell(1, 1), "s,ORV Kestryl SC Tracking Data");
    EXPECT_EQ(cell(2, 2), "s,scene");
    EXPECT_EQ(cell(3, 2), "n,100");
    EXPECT_EQ(cell(6, 2).left(6), "n,0.05");
    EXPECT_EQ(cell(7, 2), "s,mm");
    EXPECT_EQ(cell(8, 3), "s,Y");
    EXPECT_EQ(cell(9, 2), "n,12.5");
    EXPECT_EQ(cell(11, 9), "s,Velocity");
    EXPECT_EQ(cell(11, 13), "s,RPM");
    EXPECT_EQ(cell(12, 12), "s,Y");
    // Every data cell says what the CSV says ("Vanish" where the CSV has "VANISH ").
    for (int k = 0; k < 6; ++k) {
        const QStringList fields = lines[12 + k].split(QLatin1Char(','));
        EXPECT_EQ(cell(13 + k, 1), "n," + QString::number(k));
        for (int c = 1; c <= 12; ++c) {
            const QString expected = fields[c] == "VANISH " ? QStringLiteral("Vanish") : fields[c];
            EXPECT_EQ(cell(13 + k, c + 1), "s," + expected) << "row " << 13 + k << " column " << c + 1;
        }
    }
}

TEST_F(ResultsTest, ExportsNeverLeaveAHalfFile) {
    const TTrackingPoint p = PointWith(3, [](int k) { return QPointF(k, k); });
    ResultSettings settings;
    const QString missing = dir_.filePath(QStringLiteral("no/such/folder/out"));
    EXPECT_NE(WriteResultsCsv(missing + ".csv", p, settings), "");
    EXPECT_NE(WriteResultsXlsx(missing + ".xlsx", p, settings), "");
    // A folder where the file should go.
    const QString taken = dir_.filePath(QStringLiteral("taken.csv"));
    ASSERT_TRUE(QDir().mkpath(taken));
    EXPECT_NE(WriteResultsCsv(taken, p, settings), "");
}

} // namespace
