// `virkctl track` end to end: a recording of the simulated scene tracked by the command, its CSV
// read back and compared with the scene's spot; a lost point named with its frame; bad input.

#include "tests/virklink_analysis_tracking/SceneKyf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// exitCode stays -1 unless the process result is copied in.
struct CommandResult {
    int exitCode = -1;
    QString out, err;
};

// Runs the built command line tool and waits up to 120 s; a timeout only records a failure, and
// whatever output exists is still returned.
CommandResult Virkctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VIRKCTL_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class VirkctlTrackTest : public ::testing::Test {
protected:
    // The recording is written once and shared by every test in the suite; each test reads it, and
    // only output files change.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        scene_.frames = 40;
        ASSERT_EQ(scene_.Write(Path("scene.kyf").toStdString()), "");
    }
    // Deleting the temporary directory removes the recording and every output file.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline SceneKyf scene_;
};

TEST_F(VirkctlTrackTest, TracksTheSpotIntoCsvAndWorkbook) {
    double sx = 0, sy = 0;
    scene_.SpotCentre(0, sx, sy);
    // Starts one pixel off the true spot centre in x and y, so the locator must pull the point
    // onto the spot; the method is light, with size 21.
    const QString point = QStringLiteral("%1,%2,light,21").arg(sx + 1.0).arg(sy - 1.0);
    const CommandResult run = Virkctl({"track", Path("scene.kyf"), "--point", point, "--point", "200.5,300.5",
                                       "--range", "0:39", "--spot-percent", "30", "--scale", "0.05", "--unit",
                                       "mm", "--csv", Path("out.csv"), "--xlsx", Path("out.xlsx"), "--json"});
    // Exit code 0 is required before anything else is checked, and stderr is printed on failure.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"complete\": true")) << run.out.toStdString();
    // Two points: one file of each kind per point.
    for (const char* name : {"out_point0.csv", "out_point1.csv", "out_point0.xlsx", "out_point1.xlsx"})
        EXPECT_TRUE(QFile::exists(Path(name))) << name;

    // With two points, each output name gets a _pointN suffix before its extension.
    QFile csv(Path("out_point0.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Twelve header lines precede one line per frame; empty parts from the final CRLF are dropped.
    ASSERT_EQ(lines.size(), 12 + scene_.frames);
    EXPECT_EQ(lines[5], "Calibration ,0.05");
    EXPECT_EQ(lines[6], "Calibration Units ,mm");
    double sum2 = 0;
    for (int k = 0; k < scene_.frames; ++k) {
        const QStringList fields = lines[12 + k].split(QLatin1Char(','));
        ASSERT_GE(fields.size(), 4);
        scene_.SpotCentre(k, sx, sy);
        // Fields 2 and 3 are the pixel position; field 4 is the position scaled by --scale.
        const double x = fields[2].toDouble(), y = fields[3].toDouble();
        sum2 += (x - sx) * (x - sx) + (y - sy) * (y - sy);
        // Position X in mm: 0.05 per pixel.
        EXPECT_NEAR(fields[4].toDouble(), 0.05 * x, 0.006) << k;
    }
    // Root-mean-square distance from the scene's spot centre over all 40 frames must be at most
    // 0.3 pixel.
    EXPECT_LE(std::sqrt(sum2 / scene_.frames), 0.3);
}

TEST_F(VirkctlTrackTest, ALostPointStopsWithItsFrameAndKeepsWhatWasTracked) {
    // A quadrant point on the plain background finds no quadrant centre.
    const CommandResult run = Virkctl(
        {"track", Path("scene.kyf"), "--point", "100.5,400.5,quadrant,21", "--csv", Path("lost.csv")});
    // Exit code 1 marks a lost point, as distinct from refused arguments.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Point 0 is LOST (")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("at frame 1")) << run.err.toStdString();
    QFile csv(Path("lost.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Even after the loss, the CSV has a row for every frame.
    ASSERT_EQ(lines.size(), 12 + scene_.frames);
    // Frame 0 keeps the position as given.
    EXPECT_TRUE(lines[12].startsWith("0,0,100.50,400.50,")) << lines[12].toStdString(); // the placed frame
    // The first lost frame fills its eleven remaining fields with VANISH.
    EXPECT_EQ(lines[13], "1,0.01," + QString("VANISH ,").repeated(11));
}

TEST_F(VirkctlTrackTest, BadArgumentsAreRefusedClearly) {
    struct Case {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--point", "10,10,zigzag", "--csv", Path("x.csv")}, "unknown tracking method 'zigzag'"},
        {{"--point", "10", "--csv", Path("x.csv")}, "expected X,Y[,method[,size]]"},
        {{"--point", "10,10,correlation,2", "--csv", Path("x.csv")}, "expected 3..999"},
        {{"--point", "10,10"}, "give --csv OUT.csv or --xlsx OUT.xlsx"},
        {{"--point", "10,10", "--csv", Path("no/such/x.csv")}, "does not exist"},
        {{"--point", "10,10", "--range", "0:400", "--csv", Path("x.csv")}, "is outside the recording"},
        {{"--point", "900,10", "--csv", Path("x.csv")}, "lies outside the 512 x 512 image"},
    };
    // Each case runs as "track scene.kyf" plus its arguments; SCOPED_TRACE labels any failure with
    // the expected message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult run = Virkctl(QStringList{"track", Path("scene.kyf")} + c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << run.err.toStdString();
    }
    // The x positions run 20, 50, ..., 380, all inside the 512 x 512 image, so only the count of
    // 13 can trigger the refusal.
    QStringList thirteen{"track", Path("scene.kyf"), "--csv", Path("x.csv")};
    for (int k = 0; k < 13; ++k)
        thirteen << "--point" << QStringLiteral("%1,100").arg(20 + 30 * k);
    const CommandResult run = Virkctl(thirteen);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("Maximum Tracking Points is 12")) << run.err.toStdString();
}

} // namespace
