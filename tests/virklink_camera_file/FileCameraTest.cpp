// The KYF file camera over files the application's writer made: every leading chunk's effect on
// the camera, frames by position, 2x upscale, the black reference update, and damaged files.
// The application-written files are also read back by the shared reader and by virkctl.
#include "common/kyf/KyfReader.h"
#include "common/link/ByteOrder.h"
#include "tests/virklink_camera_file/KyfTestFile.h"
#include "virklink/camera/file/TVIRKFILECAM.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Creates a single QGuiApplication on first use and returns it on every later call. The platform
// is set to offscreen unless QT_QPA_PLATFORM is already set, and argc and argv are static because
// Qt requires them to outlive the application.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_camera_file_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// Returns the whole file as bytes, or nothing if the file cannot be opened.
std::vector<uint8_t> ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's whole contents with `bytes`.
void WriteAll(const QString& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FileCamera : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any test builds a QImage or parses a file.
        App();
        ASSERT_TRUE(dir_.isValid());
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Writes `file` and opens it as the main window does.
    std::unique_ptr<TVIRKFILECAM> Open(const KyfTestFile& file, const char* name = "take.kyf",
                                       const CameraSettings& settings = {}) {
        // EXPECT rather than ASSERT lets the camera be returned even when writing or parsing
        // fails, and the test's later checks then report the failure.
        const std::string error = file.Write(Path(name).toStdString());
        EXPECT_EQ(error, "");
        auto cam = TVIRKFILECAM::CreateFromFile(Path(name), settings);
        EXPECT_EQ(cam->ParseHeader(), 0) << cam->LastError().toStdString();
        return cam;
    }

    QTemporaryDir dir_;
};

// The expectations show the KyfTestFile defaults: model "512" with a 512 sensor, 1000 fps, 250 us
// shutter and an 8 x 6 AOI.
TEST_F(FileCamera, OpensAsAReadyCameraWithTheRecordingsFramesByPosition) {
    KyfTestFile file;
    file.firstFrame = -500;
    file.lastFrame = 499;
    const auto cam = Open(file);
    EXPECT_EQ(cam->GetStatus(), csKyfFile);
    EXPECT_EQ(cam->Identity.Nickname, QStringLiteral("take.kyf"));
    EXPECT_EQ(cam->Identity.ModelName, QStringLiteral("512"));
    EXPECT_EQ(cam->Identity.SensorWidth, 512);
    EXPECT_EQ(cam->Segment.FirstFrame, -500);
    EXPECT_EQ(cam->Segment.SaveStart, -500);
    EXPECT_EQ(cam->Segment.LastFrame, 499);
    EXPECT_EQ(cam->Segment.SaveEnd, 499);
    EXPECT_EQ(cam->Segment.FrameCount, 1000);
    EXPECT_EQ(cam->Acquisition.Fps, 1000);
    EXPECT_EQ(cam->Acquisition.ShutterUs, 250);
    EXPECT_EQ(cam->Acquisition.Aoi, (TAoi{0, 0, 7, 5}));
    // One frame record is a 16-byte chunk header, a 384-byte frame header and 8 x 6 = 48 pixels.
    EXPECT_EQ(cam->FrameRecordSize(), 16 + 384 + 48);
    // Frame -500 is the first frame chunk, right after the leading chunks.
    EXPECT_EQ(cam->FramesBase(), 16 + (16 + 216) + (16 + 148) + (16 + 384 + 512 * 512) + (16 + 1024));

    // Frame 17 comes after 499, so a backward seek is checked as well as forward ones.
    for (int32_t frame : {-500, -1, 0, 499, 17}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(cam->GetFrame(frame), 0);
        EXPECT_EQ(cam->Segment.CurrentFrame, frame);
        EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(frame));
        EXPECT_EQ(cam->Buffers.Frame.Header.TimeStampUs, file.TimeStamp(frame));
        EXPECT_EQ(cam->Buffers.DisplayImage.size(), QSize(8, 6));
    }
    // Triggered 14/05/2024 09:30:15.250.
    const double day = double(QDate(1899, 12, 30).daysTo(QDate(2024, 5, 14)));
    EXPECT_NEAR(cam->Segment.TriggerTime, day + (9 * 3600 + 30 * 60 + 15.25) / 86400.0, 1e-9);
    // ReadTriggerTime succeeds on a file, and the check is made after the trigger time has already
    // been read from the header.
    EXPECT_EQ(cam->ReadTriggerTime(), 0);
    // No frame outside the file is read.
    EXPECT_EQ(cam->GetFrame(500), -1);
    EXPECT_EQ(cam->GetFrame(-501), -1);
    // The two refused fetches above leave the pixels of frame 17, the last frame read
    // successfully.
    EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(17)) << "a failed fetch keeps the last frame";
}

TEST_F(FileCamera, LeadingChunksOfEarlyFirmwareUnknownModelsAndTheirBlackReference) {
    {
        SCOPED_TRACE("segment record below 122 bytes: no trigger time");
        KyfTestFile file;
        // A segment record shorter than 122 bytes lacks the trigger fields, yet the rate and
        // frames still read.
        file.segmentRecordSize = 100;
        const auto cam = Open(file, "early.kyf");
        EXPECT_EQ(cam->Segment.TriggerTime, 0.0);
        EXPECT_EQ(cam->Segment.TriggerMicroseconds, 0);
        EXPECT_EQ(cam->Acquisition.Fps, 1000);
        ASSERT_EQ(cam->GetFrame(2), 0);
        EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(2));
    }
    {
        SCOPED_TRACE("microseconds count from program version 8061");
        KyfTestFile file;
        // The same 777 is written each time, and only the program version decides whether it is
        // read.
        file.triggerMicroseconds = 777;
        file.programVersion = 8060;
        EXPECT_EQ(Open(file, "old.kyf")->Segment.TriggerMicroseconds, 0);
        file.programVersion = 8061;
        EXPECT_EQ(Open(file, "new.kyf")->Segment.TriggerMicroseconds, 777);
    }
    {
        SCOPED_TRACE("unknown model code: sensor from the settings record");
        KyfTestFile file;
        // Model code "77" is not a known model, so the sensor size and colour come from the
        // settings record. The 40 x 30 black reference is filled with blackValue 9, which also
        // becomes BlackMinimum.
        file.modelCode = "77";
        file.colourCode = 'C';
        file.sensorWidth = 40;
        file.sensorHeight = 30;
        file.blackValue = 9;
        const auto cam = Open(file, "unknown.kyf");
        EXPECT_EQ(cam->Identity.SensorWidth, 40);
        EXPECT_EQ(cam->Identity.SensorHeight, 30);
        EXPECT_TRUE(cam->Identity.IsColour);
        EXPECT_EQ(cam->Buffers.BlackRefImage.size(), QSize(40, 30));
        EXPECT_EQ(cam->Buffers.BlackRefImage.pixelColor(39, 29), QColor(9, 9, 9));
        EXPECT_EQ(cam->Display.BlackMinimum, 9);
    }
    {
        SCOPED_TRACE("known model codes fix the sensor");
        KyfTestFile file;
        // For model code "34" the camera reports the model name and sensor size shown below.
        file.modelCode = "34";
        file.sensorWidth = 1696; // the black chunk is sized by the writer from these
        file.sensorHeight = 1710;
        const auto cam = Open(file, "cc.kyf");
        EXPECT_EQ(cam->Identity.ModelName, QStringLiteral("1700CC"));
        EXPECT_EQ(cam->Identity.SensorWidth, 1696);
        EXPECT_EQ(cam->Identity.SensorHeight, 1710);
    }
}

TEST_F(FileCamera, HostDataBlockAppliesByItsVersionAndLayoutLevel) {
    {
        // The block carries values of its own, but the camera is given different display values
        // before ParseHeader. Every one of them survives, and SubtractBlack stays off.
        SCOPED_TRACE("a Genie file (version 0,0) keeps the display settings the camera was created with");
        KyfTestFile file;
        HostDataBlock block;
        block.VersionMajor = 0;
        block.VersionMinor = 0;
        block.LayoutLevel = 1076;
        block.Chroma = 50;
        block.Gamma = 2;
        block.OutputSize = 0;
        const auto bytes = block.Encode();
        file.hostData.assign(bytes.begin(), bytes.end());
        ASSERT_EQ(file.Write(Path("genie.kyf").toStdString()), "");
        auto cam = TVIRKFILECAM::CreateFromFile(Path("genie.kyf"));
        cam->Display.Chroma = 150;
        cam->Display.Gamma = 1;
        cam->Display.Enhance = 3;
        cam->Display.WhiteBalanceMode = 5;
        ASSERT_EQ(cam->ParseHeader(), 0);
        EXPECT_EQ(cam->Display.Chroma, 150);
        EXPECT_EQ(cam->Display.Gamma, 1);
        EXPECT_EQ(cam->Display.Enhance, 3);
        EXPECT_EQ(cam->Display.WhiteBalanceMode, 5);
        EXPECT_FALSE(cam->Display.SubtractBlack);
    }
    {
        // Out-of-range values are replaced: chroma 250 reads as 100, gamma 5 as 0 and white
        // balance mode 9 as 2. SubtractBlackWord 137 reads as on, and layout level 1075 carries
        // the caption, double exposure and output size.
        SCOPED_TRACE("version 7,1: values out of range fall back, the caption and output size by level");
        KyfTestFile file;
        HostDataBlock block;
        block.VersionMajor = 7;
        block.VersionMinor = 1;
        block.LayoutLevel = 1075;
        block.Chroma = 250;
        block.Gamma = 5;
        block.Enhance = 3;
        block.WhiteBalanceMode = 9;
        block.SubtractBlackWord = 137;
        block.Rotation = 180;
        block.WaveChannels = 2;
        block.WaveRange = 5;
        block.Caption = "Wing test";
        block.DoubleExposure = 1;
        block.BayerPhase = 1;
        block.OutputSize = 2;
        const auto bytes = block.Encode();
        file.hostData.assign(bytes.begin(), bytes.end());
        const auto cam = Open(file, "v71.kyf");
        EXPECT_EQ(cam->Display.Chroma, 100);
        EXPECT_EQ(cam->Display.Gamma, 0);
        EXPECT_EQ(cam->Display.Enhance, 3);
        EXPECT_EQ(cam->Display.WhiteBalanceMode, 2);
        EXPECT_TRUE(cam->Display.SubtractBlack);
        EXPECT_EQ(cam->Display.Rotation, 180);
        EXPECT_EQ(cam->Waveform.WaveChannels, 2);
        EXPECT_EQ(cam->Waveform.WaveRange, 5);
        EXPECT_EQ(cam->GetCaption(), QStringLiteral("Wing test"));
        EXPECT_TRUE(cam->Acquisition.DoubleExposure);
        EXPECT_EQ(cam->Identity.BayerPhase, 1);
        EXPECT_EQ(cam->Display.OutputSize, 2);

        // At layout level 1073 the caption, double exposure and output size are not read and keep
        // their defaults, while the wave channels are still read.
        block.LayoutLevel = 1073; // before the caption
        const auto older = block.Encode();
        file.hostData.assign(older.begin(), older.end());
        const auto cam2 = Open(file, "v71-1073.kyf");
        EXPECT_EQ(cam2->GetCaption(), QString());
        EXPECT_FALSE(cam2->Acquisition.DoubleExposure);
        EXPECT_EQ(cam2->Display.OutputSize, 0);
        EXPECT_EQ(cam2->Waveform.WaveChannels, 2);
    }
}

TEST_F(FileCamera, MeasureFrameRateComparesWithTheNeighbouringFrame) {
    KyfTestFile file;
    file.firstFrame = -2;
    file.lastFrame = 2;
    file.fps = 321;
    // -2 -> -1: 500 us; -1 -> 0: 250 us; 0 -> 1: 0 us (equal); 1 -> 2: 1000 us.
    file.timeStamps = {1000, 1500, 1750, 1750, 2750};
    const auto cam = Open(file);
    const auto rateAt = [&](int32_t frame) {
        EXPECT_EQ(cam->GetFrame(frame), 0);
        return cam->MeasureFrameRate();
    };
    EXPECT_EQ(rateAt(-2), 2000) << "the first frame looks at the next one";
    EXPECT_EQ(rateAt(-1), 2000) << "later frames look at the previous one";
    EXPECT_EQ(rateAt(0), 4000);
    // A zero gap cannot be divided, so the file's recorded fps is returned instead.
    EXPECT_EQ(rateAt(1), 321) << "equal time stamps give the recorded rate";
    EXPECT_EQ(rateAt(2), 1000);
}

// Upscaling maps the 8 x 6 display image to 16 x 12 with a 2-pixel black border. Inside the
// border, even positions copy the source pixel and odd positions take the truncated mean of the
// two or four neighbours.
TEST_F(FileCamera, UpscaleDoublesTheDisplayImageByNeighbourMeans) {
    KyfTestFile file;
    const auto cam = Open(file);
    ASSERT_EQ(cam->GetFrame(1), 0);
    const QImage plain = cam->Buffers.DisplayImage.copy();
    cam->Display.Upscale2x = true;
    ASSERT_EQ(cam->GetFrame(1), 0);
    const QImage& big = cam->Buffers.DisplayImage;
    ASSERT_EQ(big.size(), QSize(16, 12));
    // Reads the first byte of the 3-byte pixel at (x, y) in the unscaled image.
    const auto at = [&](int x, int y) { return plain.constScanLine(y)[x * 3]; };
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const uint8_t got = big.constScanLine(y)[x * 3];
            if (x < 2 || y < 2 || x >= 14 || y >= 10) {
                EXPECT_EQ(got, 0) << "the border stays black";
                continue;
            }
            // For example, (5, 4) gives sx = 2 and sy = 2 with x odd, so the expected value is the
            // mean of source pixels (2,2) and (3,2).
            const int sx = x / 2, sy = y / 2;
            int want = at(sx, sy);
            if (x % 2 == 1 && y % 2 == 1)
                want = (at(sx, sy) + at(sx + 1, sy) + at(sx, sy + 1) + at(sx + 1, sy + 1)) / 4;
            else if (x % 2 == 1)
                want = (at(sx, sy) + at(sx + 1, sy)) / 2;
            else if (y % 2 == 1)
                want = (at(sx, sy) + at(sx, sy + 1)) / 2;
            EXPECT_EQ(got, want);
        }
    }
}

// Model code "77" with a 16 x 4 sensor keeps the black reference at 64 pixels, small enough to
// compare byte by byte.
TEST_F(FileCamera, BlackReferenceUpdateWritesTheImagesBlueBytesIntoTheFile) {
    KyfTestFile file;
    file.modelCode = "77";
    file.sensorWidth = 16;
    file.sensorHeight = 4;
    const auto cam = Open(file);
    // Red 200 and green 100 are the same everywhere; only blue varies, 10 + x + 16y, and only blue
    // is expected in the file.
    QImage black = MakeCameraImage(16, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            black.setPixelColor(x, y, QColor(200, 100, 10 + x + 16 * y));
    // WriteBlackImage changes the file on disk, which a separate reader then opens to check.
    ASSERT_EQ(cam->WriteBlackImage(black), 0) << cam->LastError().toStdString();

    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(Path("take.kyf").toStdString())) << reader.error();
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(reader.readBlackReference(chunk));
    // The chunk body is a 384-byte header, written as zeros, followed by one byte per pixel in row
    // order.
    ASSERT_EQ(chunk.size(), 384u + 64u);
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 384), std::vector<uint8_t>(384, 0));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(chunk[384 + static_cast<std::size_t>(i)], 10 + i);
    // BlackMinimum 10 is the smallest blue value, at (0,0).
    EXPECT_EQ(cam->Display.BlackMinimum, 10) << "the camera reads the new reference back";
    ASSERT_EQ(cam->GetFrame(3), 0);
    EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(3)) << "the frames are untouched";
}

TEST_F(FileCamera, ApplicationWriterStreamsInItsChunkOrderAndPatchesTheLastFrame) {
    namespace kyf = kestryl::kyf;
    const QString path = Path("stream.kyf");
    KyfTestFile file; // for its settings and pixels
    const auto settings = file.SettingsBytes();
    kyf::ApplicationSegment segment;
    segment.aoiBottom = 5;
    segment.aoiRight = 7;
    segment.fps = 2;
    segment.triggerTime = file.triggerTime;
    const auto record = kyf::buildApplicationSegmentRecord(segment);
    std::vector<uint8_t> black(384 + 512 * 512, 0);
    const std::vector<uint8_t> host(1024, 0);

    kyf::KyfApplicationWriter writer;
    ASSERT_TRUE(writer.create(path.toStdString())) << writer.error();
    // A last frame of -1 before the first frame 0 names no frames. Until patchLastFrame runs, the
    // reader counts the frames present but expects none.
    ASSERT_TRUE(writer.writeLeading({settings, 0, -1, record, black, host})) << writer.error();
    for (int32_t f = 0; f < 5; ++f) {
        const auto header = kyf::buildApplicationFrameHeader(100 * f, 0.5f * f, 2);
        ASSERT_TRUE(writer.writeFrame(header, file.Pixels(f))) << writer.error();
        // flushIfDue is called after each frame with the frame number and fps 2.
        ASSERT_TRUE(writer.flushIfDue(f, segment.fps)) << writer.error();
    }
    {
        // While streaming the file is readable and names no frames yet.
        kyf::KyfReader reader;
        ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
        EXPECT_EQ(reader.info().frameCount, 5);
        EXPECT_EQ(reader.info().expectedFrameCount, 0);
    }
    // Patching the last frame to 4 rewrites the leading range, so afterwards the expected count
    // matches the five frames written.
    ASSERT_TRUE(writer.patchLastFrame(4)) << writer.error();
    ASSERT_TRUE(writer.flush()) << writer.error();
    ASSERT_TRUE(writer.close());

    kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
    const kyf::KyfInfo& info = reader.info();
    std::vector<int32_t> order, checks;
    for (const auto& chunk : info.leadingChunks) {
        order.push_back(chunk.type);
        checks.push_back(chunk.check);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 5}));
    // Each leading chunk carries 999 in its check word. With that, the file reads as not
    // checksummed, while verifyChecksums still passes.
    EXPECT_EQ(checks, (std::vector<int32_t>(5, 999)));
    EXPECT_FALSE(info.checksummed);
    EXPECT_TRUE(reader.verifyChecksums());
    EXPECT_EQ(info.segment.firstFrame, 0);
    EXPECT_EQ(info.segment.lastFrame, 4);
    EXPECT_EQ(info.frameCount, 5);
    EXPECT_EQ(info.expectedFrameCount, 5);
    const auto bytes = ReadAll(path);
    // Byte 12 of the first frame chunk, right at framesBase, is that chunk's check word.
    EXPECT_EQ(kestryl::link::readLeI32(bytes, info.framesBase + 12), 999) << "frame chunks carry 999 too";
    std::vector<uint8_t> frame;
    ASSERT_TRUE(reader.readFrame(3, frame));
    // Frame 3's header holds 100 x 3 at byte 0, 0.5 x 3 as a float at byte 112 and the fps 2 at
    // byte 116, and its pixels follow the 384-byte header.
    EXPECT_EQ(kestryl::link::readLeI32(frame, 0), 300);
    EXPECT_EQ(kestryl::link::readLeF32(frame, 112), 1.5f);
    EXPECT_EQ(kestryl::link::readLeI32(frame, 116), 2);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 384, frame.end()), file.Pixels(3));
    EXPECT_EQ(kestryl::link::readLeI32(info.segment.record, 4), 1) << "has-data flag";

    // virkctl reads the application's file as it reads the driver's.
    QProcess virkctl;
    // The virkctl command-line tool is run with its path from VIRKCTL_EXECUTABLE, and its JSON
    // output is checked.
    virkctl.start(QStringLiteral(VIRKCTL_EXECUTABLE), {"kyf", "info", path, "--json"});
    ASSERT_TRUE(virkctl.waitForFinished(30000));
    const QByteArray out = virkctl.readAllStandardOutput();
    ASSERT_EQ(virkctl.exitCode(), 0) << out.constData() << virkctl.readAllStandardError().constData();
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(json["frames"].toObject()["count"].toInt(), 5) << out.constData();
    EXPECT_EQ(json["frames"].toObject()["last"].toInt(), 4);
    EXPECT_FALSE(json["integrity"].toObject()["checksummed"].toBool());
    EXPECT_TRUE(json["integrity"].toObject()["frame_count_ok"].toBool());

    // And the file camera plays it.
    auto cam = TVIRKFILECAM::CreateFromFile(path);
    // The same streamed file then plays in the file camera.
    ASSERT_EQ(cam->ParseHeader(), 0) << cam->LastError().toStdString();
    ASSERT_EQ(cam->GetFrame(4), 0);
    EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(4));
}

TEST_F(FileCamera, DamagedFilesAreRejectedWithAClearMessage) {
    KyfTestFile file;
    ASSERT_EQ(file.Write(Path("good.kyf").toStdString()), "");
    const std::vector<uint8_t> good = ReadAll(Path("good.kyf"));
    // The chunk offsets are the same ones that make up FramesBase in the first test. The size
    // check confirms that the default file holds four frames of 16 + 384 + 48 bytes.
    const std::size_t settingsAt = 16, segmentAt = settingsAt + 16 + 216, blackAt = segmentAt + 16 + 148;
    const std::size_t hostAt = blackAt + 16 + 384 + 512 * 512, framesAt = hostAt + 16 + 1024;
    ASSERT_EQ(good.size(), framesAt + 4 * (16 + 384 + 48));

    // Each case damages a copy of the good bytes and names a substring that the parse error must
    // contain.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message; // part of the error
    };
    // Each helper returns a damage function: one truncates the copy at `at`, the other overwrites
    // the little-endian word at `at`.
    const auto cut = [](std::size_t at) { return [at](std::vector<uint8_t>& b) { b.resize(at); }; };
    const auto setWord = [](std::size_t at, int32_t value) {
        return [at, value](std::vector<uint8_t>& b) { kestryl::link::writeLeI32(b, at, value); };
    };
    // Words at offset 8 into a chunk are its size. Overwriting a chunk's first word breaks the
    // chain and is reported as a magic error.
    const std::vector<Case> cases = {
        {"empty file", cut(0), "too short"},
        {"cut inside the file header", cut(10), "too short"},
        {"cut inside the settings chunk", cut(settingsAt + 100), "remain"},
        {"cut after the host data chunk", cut(framesAt), "ends before its first frame"},
        {"cut inside the first frame chunk", cut(framesAt + 200), "remain"},
        {"no magic", setWord(0, 0x4B524957), "magic"},
        {"broken chain at the black reference", setWord(blackAt, 0), "magic"},
        {"zero-size settings chunk", setWord(settingsAt + 8, 0), "expected 216"},
        {"huge black reference chunk", setWord(blackAt + 8, 0x7FFFFFFF), "remain"},
        {"negative chunk size", setWord(hostAt + 8, -16), "negative"},
        {"zero-size frame chunk", setWord(framesAt + 8, 0), "smaller than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteAll(Path("bad.kyf"), bytes);
        auto cam = TVIRKFILECAM::CreateFromFile(Path("bad.kyf"));
        EXPECT_EQ(cam->ParseHeader(), -1);
        EXPECT_TRUE(cam->LastError().contains(QLatin1String(c.message))) << cam->LastError().toStdString();
        // After a failed parse, frame fetches fail too.
        EXPECT_EQ(cam->GetFrame(0), -1) << "a rejected file shows no frames";
    }
    {
        SCOPED_TRACE("missing file");
        auto cam = TVIRKFILECAM::CreateFromFile(Path("none.kyf"));
        EXPECT_EQ(cam->ParseHeader(), -1);
        EXPECT_TRUE(cam->LastError().contains(QLatin1String("cannot open")))
            << cam->LastError().toStdString();
    }
    {
        SCOPED_TRACE("a file cut inside its last frame plays its whole frames only");
        std::vector<uint8_t> bytes = good;
        // Cutting 100 bytes from the end leaves frames 0..2 whole and frame 3 partial.
        bytes.resize(bytes.size() - 100);
        WriteAll(Path("short.kyf"), bytes);
        auto cam = TVIRKFILECAM::CreateFromFile(Path("short.kyf"));
        ASSERT_EQ(cam->ParseHeader(), 0) << cam->LastError().toStdString();
        ASSERT_EQ(cam->GetFrame(2), 0);
        EXPECT_EQ(cam->GetFrame(3), -1);
        EXPECT_TRUE(cam->LastError().contains(QLatin1String("not in the file")))
            << cam->LastError().toStdString();
        // The failed fetch of frame 3 leaves frame 2's pixels in place.
        EXPECT_EQ(cam->Buffers.Frame.Pixels, file.Pixels(2)) << "no stale or foreign pixels";
    }
    {
        SCOPED_TRACE("a frame chunk in the chain that is not a frame of the file's size");
        std::vector<uint8_t> bytes = good;
        // Frame 2's chunk size is set to 12. Parsing still succeeds, and only that frame is
        // refused.
        kestryl::link::writeLeI32(bytes, framesAt + 2 * (16 + 384 + 48) + 8, 12);
        WriteAll(Path("odd.kyf"), bytes);
        auto cam = TVIRKFILECAM::CreateFromFile(Path("odd.kyf"));
        ASSERT_EQ(cam->ParseHeader(), 0);
        EXPECT_EQ(cam->GetFrame(2), -1);
        EXPECT_TRUE(cam->LastError().contains(QLatin1String("not a frame chunk")))
            << cam->LastError().toStdString();
        // Frame 3 still reads after the damaged frame 2, because frames are located by position
        // rather than by walking the chain.
        EXPECT_EQ(cam->GetFrame(3), 0);
    }
}

} // namespace
