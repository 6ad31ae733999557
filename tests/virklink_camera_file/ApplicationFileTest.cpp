// Files the application writes for Genie and Optronis cameras, read back by the file camera.
#include "common/kyf/KyfApplicationWriter.h"
#include "common/kyf/KyfReader.h"
#include "virklink/camera/file/ApplicationKyfRecords.h"
#include "virklink/camera/file/TVIRKFILECAM.h"

#include <QDate>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace kyf = kestryl::kyf;

// Builds the expected pixel bytes for one frame: Width() x Height() bytes, each the low 8 bits of
// i * 3 + frame * 11. The size_t arithmetic wraps, so negative frames still give a value; for
// example frame -3 and i = 0 gives -33 mod 256 = 223. Writing and checking both call this
// function, so a read-back match means the camera returned exactly the written bytes.
std::vector<uint8_t> Pattern(const TAoi& aoi, int32_t frame) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(aoi.Width() * aoi.Height()));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 3 + static_cast<std::size_t>(frame) * 11);
    return pixels;
}

// Writes frames first..last of `aoi` size with the given leading records.
void WriteRecording(const QString& path, std::span<const uint8_t> settings, std::span<const uint8_t> segment,
                    std::span<const uint8_t> black, std::span<const uint8_t> host, const TAoi& aoi,
                    int32_t first, int32_t last) {
    // A failed ASSERT in this void helper returns only from the helper, so the caller carries on
    // and its ParseHeader or GetFrame check is the one that fails.
    kyf::KyfApplicationWriter writer;
    ASSERT_TRUE(writer.create(path.toStdString())) << writer.error();
    // The leading chunks are written before any frame, with the frame range first..last and the
    // four caller-supplied records.
    ASSERT_TRUE(writer.writeLeading({settings, first, last, segment, black, host})) << writer.error();
    for (int32_t f = first; f <= last; ++f) {
        // The first argument steps by 1000 per frame from 0 at `first`, the second is the frame
        // number as a float (read back as FrameTimeMs), and the third is 1000 for every frame.
        const auto header = kyf::buildApplicationFrameHeader(1000 * (f - first), float(f), 1000);
        ASSERT_TRUE(writer.writeFrame(header, Pattern(aoi, f))) << writer.error();
    }
    ASSERT_TRUE(writer.flush()) << writer.error();
    ASSERT_TRUE(writer.close()) << writer.error();
}

TEST(ApplicationFile, GenieRecordingKeepsTheDisplaySettingsAndStoresItsAoiEdgesOneIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genie.kyf"));
    const auto settings = application_kyf::GenieSettings(QStringLiteral("20"), 640, 480, 2);
    // The camera's AOI is one pixel larger on the right and bottom than the `stored` AOI below.
    // The expectations show the file camera reports the stored one, 99 x 49 pixels (108 - 10 + 1
    // by 52 - 4 + 1).
    const TAoi cameraAoi{10, 4, 109, 53};
    // The trigger time is a day count from 30/12/1899 plus a fraction of the day, so 0.5 is noon.
    const double trigger = double(QDate(1899, 12, 30).daysTo(QDate(2025, 2, 7))) + 0.5; // noon
    const auto segment = application_kyf::SegmentRecord(cameraAoi, 500, 900, 3, trigger, true);
    const TAoi stored{10, 4, 108, 52};
    const auto black = application_kyf::BlackReference(640, 480);
    const auto host = application_kyf::GenieHostData(0);
    // Seven frames, -3..3, each holding a pattern of the stored AOI's size.
    WriteRecording(path, settings, segment, black, host, stored, -3, 3);

    auto cam = TVIRKFILECAM::CreateFromFile(path);
    // These display values are set before ParseHeader, so the checks below show that parsing this
    // file leaves them as they were.
    cam->Display.Chroma = 175;
    cam->Display.Enhance = 4;
    ASSERT_EQ(cam->ParseHeader(), 0) << cam->LastError().toStdString();
    EXPECT_EQ(cam->Identity.ModelName, QStringLiteral("E64"));
    EXPECT_EQ(cam->Identity.SensorWidth, 640);
    EXPECT_EQ(cam->Identity.SensorHeight, 480);
    EXPECT_EQ(cam->Acquisition.SyncInMode, 2);
    EXPECT_EQ(cam->Acquisition.Aoi, stored);
    EXPECT_EQ(cam->Acquisition.Fps, 500);
    EXPECT_EQ(cam->Acquisition.ShutterUs, 900);
    EXPECT_NEAR(cam->Segment.TriggerTime, trigger, 1e-8);
    EXPECT_EQ(cam->Display.Chroma, 175) << "version 0,0 carries no display settings";
    EXPECT_EQ(cam->Display.Enhance, 4);
    EXPECT_EQ(cam->Display.BlackMinimum, 0);
    ASSERT_EQ(cam->GetFrame(-3), 0);
    EXPECT_EQ(cam->Buffers.Frame.Pixels, Pattern(stored, -3));
    EXPECT_EQ(cam->Buffers.Frame.Header.FrameTimeMs, -3.0f);
    // The display image takes the stored AOI's size, 99 x 49, not the sensor's 640 x 480.
    EXPECT_EQ(cam->Buffers.DisplayImage.size(), QSize(99, 49));
    // At the first frame the rate comes from the next frame. That gives 1000 both from the
    // headers' last argument and from time stamps 1000 apart.
    EXPECT_EQ(cam->MeasureFrameRate(), 1000);

    kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
    // These checks read the raw settings and host records by byte offset, bypassing the camera, to
    // see what the application's records themselves hold.
    EXPECT_EQ(kestryl::link::readLeI32(reader.info().settings, 208), 1) << "one segment";
    EXPECT_EQ(kestryl::link::readLeI32(reader.info().settings, 128), 9000);
    EXPECT_EQ(reader.info().hostData[0], 0);
    // The little-endian word at byte 69 of the host data holds 1076, the value the host block's
    // LayoutLevel takes in the file camera tests.
    EXPECT_EQ(kestryl::link::readLeI32(reader.info().hostData, 69), 1076);
}

TEST(ApplicationFile, OptronisRecordingCarriesItsColourBayerPhaseAndHostBlackImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("optronis.kyf"));
    // Colour is on and the sensor is 64 x 32, which the camera reports later as its sensor size.
    const auto settings = application_kyf::OptronisSettings(true, 64, 32);
    const TAoi aoi{0, 0, 63, 31};
    const auto segment = application_kyf::SegmentRecord(aoi, 2000, 100, 0, 0.0, false);
    // Each host black pixel gets blue 5 + (x + y) % 7, so the values run from 5 to 11. The
    // smallest, 5 at (0,0), is the BlackMinimum expected below.
    QImage hostBlack = MakeCameraImage(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            hostBlack.setPixelColor(x, y, QColor(0, 0, 5 + (x + y) % 7));
    const auto black = application_kyf::BlackReference(64, 32, &hostBlack);
    // From this host block the test expects BayerPhase 1 and SubtractBlack on.
    const auto host = application_kyf::OptronisHostData(1, 0);
    WriteRecording(path, settings, segment, black, host, aoi, 0, 2);

    auto cam = TVIRKFILECAM::CreateFromFile(path);
    ASSERT_EQ(cam->ParseHeader(), 0) << cam->LastError().toStdString();
    EXPECT_TRUE(cam->Identity.IsColour);
    EXPECT_EQ(cam->Identity.SensorWidth, 64) << "the sensor size comes from the settings record";
    EXPECT_EQ(cam->Identity.SensorHeight, 32);
    EXPECT_EQ(cam->Identity.BayerPhase, 1);
    EXPECT_TRUE(cam->Display.SubtractBlack);
    // The segment record was written with trigger time 0.0 and false, and the camera keeps 0.0
    // exactly.
    EXPECT_EQ(cam->Segment.TriggerTime, 0.0) << "no trigger date was stored";
    EXPECT_EQ(cam->Display.BlackMinimum, 5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(cam->Buffers.BlackRefImage.pixelColor(x, y).blue(), 5 + (x + y) % 7) << x << "," << y;
    ASSERT_EQ(cam->GetFrame(2), 0);
    EXPECT_EQ(cam->Buffers.Frame.Pixels, Pattern(aoi, 2));
    EXPECT_EQ(cam->Buffers.DisplayImage.size(), QSize(64, 32));

    // With the camera forced to mono by the preferences, the file is shown in grey.
    CameraSettings mono;
    // The same file opened again with preferences: ParseHeader then reports mono even though the
    // settings record says colour.
    mono.ForceCM = 2;
    auto grey = TVIRKFILECAM::CreateFromFile(path, mono);
    ASSERT_EQ(grey->ParseHeader(), 0);
    EXPECT_FALSE(grey->Identity.IsColour);
}

} // namespace
