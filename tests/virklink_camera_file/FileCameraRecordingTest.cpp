// A recording made by a real simulated camera (a brisa process), saved by the driver's KYF
// writer and opened by the file camera: the same frame numbers, pixels and recording parameters
// as the live camera showed.
#include "common/kyf/KyfReader.h"
#include "tests/support/BrisaProcess.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKModels.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using kestryl::test::BrisaProcess;

namespace {

// The frame number the simulated sensor burns into the first 64 pixels of every frame: 32 bits
// and their complement, least significant first (bright = 1). -1 when the code is damaged.
int64_t FrameCode(const uint8_t* pixels) {
    // Decodes 64 thresholded pixels: pixels 0..31 give the value's bits and pixels 32..63 give its
    // complement, bit 0 first. For example, value 5 needs pixels 0 and 2 bright and 32 and 34
    // dark, with every other pixel the opposite.
    uint32_t value = 0, complement = 0;
    for (int i = 0; i < 32; ++i) {
        value |= (pixels[i] > 127 ? 1u : 0u) << i;
        complement |= (pixels[32 + i] > 127 ? 1u : 0u) << i;
    }
    // Only a value that exactly matches its stored complement is accepted, so a single flipped
    // pixel gives -1.
    return value == ~complement ? int64_t{value} : -1;
}

// Reads the code after the frame's header bytes (PixelStart). It returns -1 when fewer than 64
// pixel bytes follow, rather than reading past the buffer.
int64_t FrameCodeOf(const TBaseCamera& camera) {
    const TByteArray& p = camera.Buffers.Frame.Pixels;
    const auto start = static_cast<std::size_t>(camera.Buffers.Frame.PixelStart);
    if (p.size() < start + 64)
        return -1;
    return FrameCode(p.data() + start);
}

// Copies the pixels only, without the header, so the live and file frames are compared on image
// data alone.
std::vector<uint8_t> PixelsOf(const TBaseCamera& camera) {
    const TByteArray& p = camera.Buffers.Frame.Pixels;
    return {p.begin() + camera.Buffers.Frame.PixelStart, p.end()};
}

TEST(FileCameraRecording, DriverWrittenRecordingPlaysWithTheCamerasFrameNumbersAndPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The simulated camera must be running and the two environment variables set before the driver
    // is used, since the driver finds the simulator through them.
    BrisaProcess brisa;
    ASSERT_TRUE(brisa.start()) << "the simulated camera did not start";
    setenv("VIRK_SIM_DIR", brisa.simDir().c_str(), 1);
    setenv("VIRK_TRANSPORT", "sim", 1);
    TCKyDrv driver;
    ASSERT_TRUE(driver.HasDriver());
    driver.VIRK_InitSys();
    // The status starts at -7 so that an unchanged status would fail the check after Connect.
    int32_t status = -7;
    driver.VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);

    // Record 256 x 128 pixels at 2000 frames per second, trigger in the middle.
    std::unique_ptr<TVIRKCamera> live = MakeVirkCamera(QStringLiteral("02"), {}, {});
    // The live camera is bound to camera 0 on this driver and reads its settings before any Set
    // call.
    live->Identity.CameraId = 0;
    live->Driver = &driver;
    ASSERT_EQ(live->ReadSettings(), 0);
    ASSERT_EQ(live->RefreshParameters(), 0);
    ASSERT_EQ(live->SetClock(QDateTime::currentDateTime()), 0);
    // CreateSegment returns a positive value on success, unlike the other calls, which return 0.
    ASSERT_GT(live->CreateSegment(101), 0);
    ASSERT_EQ(live->SetFps(2000), 0);
    ASSERT_EQ(live->SetCentredAoi(256, 128), 0);
    ASSERT_EQ(live->SetTriggerPosition(50), 0);
    ASSERT_EQ(live->EnterArm(), 0);
    ASSERT_TRUE(
        BrisaProcess::waitUntil([&] { return live->GetStatus() == csArm; }, std::chrono::seconds(30)));
    // At 2000 frames per second, 200 ms is about 400 frames before the trigger.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the ring fills
    ASSERT_EQ(live->SoftwareTrigger(), 0);
    ASSERT_TRUE(
        BrisaProcess::waitUntil([&] { return live->GetStatus() == csRecd; }, std::chrono::seconds(30)));
    // Loading the segment info and frame range fills live->Segment, which the file's values are
    // compared with below.
    ASSERT_EQ(live->LoadSegmentInfo(), 0);
    ASSERT_EQ(live->GetFrameRange(), 0);
    const QString path = dir.filePath(QStringLiteral("flight.kyf"));
    ASSERT_EQ(live->SaveRecording(path), 0);
    // The save runs in the background, so the test polls its progress for up to 60 seconds before
    // opening the file.
    ASSERT_TRUE(
        BrisaProcess::waitUntil([&] { return live->GetSaveProgress() == 101; }, std::chrono::seconds(60)));

    auto file = TVIRKFILECAM::CreateFromFile(path);
    ASSERT_EQ(file->ParseHeader(), 0) << file->LastError().toStdString();
    EXPECT_EQ(file->Identity.Nickname, QStringLiteral("flight.kyf"));
    // The file keeps the full 512 x 512 sensor size even though only a 256 x 128 AOI was recorded.
    EXPECT_EQ(file->Identity.SensorWidth, 512);
    EXPECT_EQ(file->Identity.SensorHeight, 512);
    EXPECT_EQ(file->Segment.FirstFrame, live->Segment.FirstFrame);
    EXPECT_EQ(file->Segment.LastFrame, live->Segment.LastFrame);
    // With the trigger in the middle, frames before it are numbered below zero.
    EXPECT_LT(file->Segment.FirstFrame, 0);
    EXPECT_EQ(file->Acquisition.Fps, 2000);
    EXPECT_EQ(file->Acquisition.Aoi, live->Acquisition.Aoi);
    EXPECT_EQ(file->Acquisition.ShutterUs, live->Acquisition.ShutterUs);
    // The tolerance is one second expressed in days (1 / 86400).
    EXPECT_NEAR(file->Segment.TriggerTime, live->Segment.TriggerTime, 1.0 / 86400.0);
    EXPECT_GT(file->Segment.TriggerTime, 0.0);

    // The driver's black reference is the camera's.
    ASSERT_EQ(live->ReadBlackReference(), 0);
    EXPECT_EQ(file->Buffers.BlackRefImage, live->Buffers.BlackRefImage);

    int64_t firstCode = -1;
    // The frames checked are both ends of the recording and the three frames around the trigger.
    for (int32_t frame : {live->Segment.FirstFrame, -1, 0, 1, live->Segment.LastFrame}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(live->GetFrame(frame), 0);
        ASSERT_EQ(file->GetFrame(frame), 0) << file->LastError().toStdString();
        const int64_t code = FrameCodeOf(*file);
        ASSERT_GE(code, 0);
        // The first frame checked is FirstFrame, so its code anchors the rest. For example, if
        // FirstFrame is -50 with code 1000, frame 0 must carry code 1050.
        if (firstCode < 0)
            firstCode = code;
        EXPECT_EQ(code, firstCode + (frame - live->Segment.FirstFrame)) << "consecutive sensor frames";
        EXPECT_EQ(code, FrameCodeOf(*live));
        EXPECT_EQ(PixelsOf(*file), PixelsOf(*live));
        EXPECT_EQ(file->Buffers.Frame.Header.TimeStampUs, live->Buffers.Frame.Header.TimeStampUs);
        EXPECT_EQ(file->Buffers.DisplayImage, live->Buffers.DisplayImage);
    }
    // One frame past the end is refused.
    EXPECT_EQ(file->GetFrame(live->Segment.LastFrame + 1), -1);
    ASSERT_EQ(file->GetFrame(0), 0);
    // Frame 0 has neighbours on both sides; 2000 fps within 20 allows for the simulator's timing.
    EXPECT_NEAR(file->MeasureFrameRate(), 2000, 20);
    live.reset();
}

} // namespace
