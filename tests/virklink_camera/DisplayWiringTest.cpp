// The camera model driving the display pipeline: frame bytes to display image, histograms,
// overlay choice, auto exposure, image trigger and the live thread's trigger call.

#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include "TestCameras.h"
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary log directory with file logging on, so MainLog sees only that
// test's output, and TearDown turns file logging off again so later tests stop writing into the
// removed directory.
class CameraDisplayWiring : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(logDir_.isValid());
        // The trailing separator matters because MainLog looks for the file directly at
        // logDir/VIRK.log.
        VIRKRegistry().DebugPath = logDir_.path() + "/";
        VIRKRegistry().DebugFileOn = 1;
    }
    void TearDown() override { VIRKRegistry().DebugFileOn = 0; }
    QString MainLog() const {
        QFile f(logDir_.path() + "/VIRK.log");
        // An absent or unreadable log gives an empty string, so a contains() check then fails
        // instead of erroring.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir logDir_;
};

TEST_F(CameraDisplayWiring, MonoFrameBecomesGreyDisplayImageWithHistograms) {
    TSyntheticCamera cam(8, 6);
    ASSERT_EQ(cam.GetFrame(0), 0);
    ASSERT_EQ(cam.Buffers.DisplayImage.size(), QSize(8, 6));
    EXPECT_EQ(cam.Buffers.DisplayImage.format(), QImage::Format_BGR888);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uchar* p = cam.Buffers.DisplayImage.constScanLine(y) + 3 * x;
            // The default Pixel lambda gives x * 10 + y, so (3, 2) reads 32 and the grey pixel has
            // the same value in all three BGR bytes.
            const int v = x * 10 + y; // pixels start after the 384-byte header
            EXPECT_EQ(p[0], v);
            EXPECT_EQ(p[1], v);
            EXPECT_EQ(p[2], v);
        }
    // With y below 6 every pixel value is distinct, from 0 at (0, 0) up to 75, so each filled
    // luminance bin holds exactly one pixel.
    EXPECT_EQ(cam.Buffers.HistLum[0], 1);
    EXPECT_EQ(cam.Buffers.HistLum[75], 1); // x = 7, y = 5
    int total = 0;
    // Whatever the levels, the green histogram counts every pixel once, so it sums to 8 x 6 = 48.
    for (int n : cam.Buffers.HistGreen)
        total += n;
    EXPECT_EQ(total, 48);

    // A rotation setting reaches the pipeline: width and height swap.
    ASSERT_EQ(cam.SetRotation(90), 0);
    ASSERT_EQ(cam.GetFrame(1), 0);
    EXPECT_EQ(cam.Buffers.DisplayImage.size(), QSize(6, 8));
}

TEST_F(CameraDisplayWiring, EmptyFrameKeepsPreviousImageAndIsLogged) {
    TSyntheticCamera cam(8, 6);
    ASSERT_EQ(cam.GetFrame(0), 0);
    // copy() gives an independent image, so the comparison cannot pass merely because both handles
    // share one buffer.
    const QImage before = cam.Buffers.DisplayImage.copy();
    // Emptying the raw bytes stands for frame data lost between grab and conversion.
    cam.Buffers.Frame.Pixels.clear();
    EXPECT_EQ(cam.BuildDisplayImage(), -1);
    EXPECT_EQ(cam.Buffers.DisplayImage, before);
    EXPECT_TRUE(MainLog().contains("Gimage Data disappeared!"));
}

TEST_F(CameraDisplayWiring, OverlayStyleFollowsFinfoon) {
    TSyntheticCamera cam(200, 120);
    // A flat level of 40 makes any drawn text show up as changed pixels.
    cam.Pixel = [](int32_t, int32_t, int32_t) { return uint8_t{40}; };
    ASSERT_EQ(cam.GetFrame(0), 0);
    const QImage plain = cam.Buffers.DisplayImage.copy();

    // The camera follows its own settings record, not the process-wide one.
    VIRKRegistry().FINFOON = 2;
    ASSERT_EQ(cam.GetFrame(0), 0);
    // Resetting the global straight away keeps the value 2 from leaking into later tests.
    VIRKRegistry().FINFOON = 0;
    EXPECT_EQ(cam.Buffers.DisplayImage, plain);

    cam.Settings.FINFOON = 1;
    ASSERT_EQ(cam.GetFrame(0), 0);
    EXPECT_EQ(cam.Buffers.DisplayImage.size(), plain.size());
    EXPECT_NE(cam.Buffers.DisplayImage, plain); // text drawn on the image

    cam.Settings.FINFOON = 2;
    ASSERT_EQ(cam.GetFrame(0), 0);
    EXPECT_EQ(cam.Buffers.DisplayImage.size(), QSize(200 + 128, 120)); // image beside the panel
}

TEST_F(CameraDisplayWiring, AutoExposureMovesTheShutterTowardTheTarget) {
    TSyntheticCamera cam(40, 40);
    // A uniform 50 makes the region mean exactly 50 wherever the 10..30 region sits.
    cam.Pixel = [](int32_t, int32_t, int32_t) { return uint8_t{50}; };
    cam.Live.AutoExposure = true;
    cam.Live.AeTarget = 100;
    cam.Live.AeRegion = TRegion{10, 10, 30, 30};
    cam.Acquisition.AppliedShutterUs = 1000;
    cam.Live.AeLastShutter = 1000;
    ASSERT_EQ(cam.GetFrame(0), 0);
    // Measured 50 against a target of 100 doubles the shutter, 1000 x 100 / 50 = 2000, which goes
    // out through SetAutoShutter and is remembered as the last shutter.
    cam.RunAutoExposureStep();
    EXPECT_NEAR(cam.Live.AeMeasured, 50.0f, 0.01f);
    ASSERT_EQ(cam.AutoShutterRequests.size(), 1u);
    EXPECT_EQ(cam.AutoShutterRequests[0], 2000);
    EXPECT_EQ(cam.Live.AeLastShutter, 2000);

    // With auto exposure off a step sends no request, so the count stays at one.
    cam.Live.AutoExposure = false;
    cam.RunAutoExposureStep();
    EXPECT_EQ(cam.AutoShutterRequests.size(), 1u);
}

TEST_F(CameraDisplayWiring, ImageTriggerFiresTheLiveThreadsTriggerInArm) {
    TSyntheticCamera cam(32, 32);
    // Frames after the reference show a bright square in the region.
    cam.Pixel = [](int32_t frame, int32_t x, int32_t y) {
        return static_cast<uint8_t>(frame > 0 && x >= 8 && x < 24 && y >= 8 && y < 24 ? 250 : 20);
    };
    cam.Live.ItRegion = TRegion{8, 8, 24, 24};
    cam.Live.ItThreshold = 50;
    cam.Live.ImageTrigger = true;
    // Frame -1 fails the frame > 0 test, so the reference frame is uniformly 20.
    ASSERT_EQ(cam.GetFrame(-1), 0);
    cam.CaptureImageTriggerReference();
    // The region {8, 8, 24, 24} yields a 16 x 16 reference, so its right and bottom edges are
    // exclusive here.
    EXPECT_EQ(cam.Buffers.ItRefImage.size(), QSize(16, 16));
    // Comparing the reference frame with itself measures 0 and cannot fire.
    EXPECT_FALSE(cam.RunImageTriggerStep());
    EXPECT_EQ(cam.Live.ItMeasured, 0);

    ASSERT_EQ(cam.GetFrame(1), 0);
    cam.Status.State = csView;
    // Frame 1 puts 250 in the square against a reference of 20, a difference of 230.
    EXPECT_FALSE(cam.RunImageTriggerStep()); // measured, but only ARM triggers
    EXPECT_EQ(cam.Live.ItMeasured, 90);      // round(230 x 0.39)

    // The live thread asks for frame 0 in single-camera mode; make frame 0 bright too.
    cam.Pixel = [](int32_t, int32_t x, int32_t y) {
        return static_cast<uint8_t>(x >= 8 && x < 24 && y >= 8 && y < 24 ? 250 : 20);
    };
    cam.Status.State = csArm;
    int triggers = 0;
    TFrameGrabThread::Callbacks callbacks;
    callbacks.TriggerCameras = [&] { ++triggers; };
    TImageView view;
    TFrameGrabThread thread(&view, &cam, nullptr, callbacks, false);
    thread.Resume();
    // Events are processed while waiting so the thread's queued steps can run on this thread and
    // call TriggerCameras.
    const QDeadlineTimer deadline(15000);
    while (triggers == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Stopping before the checks keeps the thread from touching the local counter or camera once
    // the test scope ends.
    thread.Stop();
    EXPECT_GE(triggers, 1);
}

TEST_F(CameraDisplayWiring, NoImageScreenIsABlackAoiImageWithText) {
    TSyntheticCamera cam(320, 200);
    // The AOI corners are inclusive, 0..255 and 0..127, so the screen is 256 x 128 and ignores the
    // camera's 320 x 200.
    cam.Acquisition.Aoi = TAoi{0, 0, 255, 127};
    cam.ShowNoImageScreen({"ORV KESTRYL 512 SC", "Model           :  512"});
    ASSERT_EQ(cam.Buffers.DisplayImage.size(), QSize(256, 128));
    EXPECT_EQ(cam.Buffers.DisplayImage.format(), QImage::Format_BGR888);
    int lit = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            lit += cam.Buffers.DisplayImage.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_GT(lit, 100);           // the text is drawn
    // The upper bound is a quarter of 32768 pixels, 8192, so the background must stay mostly
    // black.
    EXPECT_LT(lit, 256 * 128 / 4); // on black
    EXPECT_EQ(cam.Buffers.DisplayImage.pixelColor(0, 0), QColor(Qt::black));
}

} // namespace
