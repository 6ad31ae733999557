// The live-video thread against real Qt event processing: frames reach the image control on
// the GUI thread, nothing runs while suspended, and no frame work reaches a closed camera.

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

#include <memory>

namespace {

// Processes events until `done` holds or a generous deadline passes.
template <typename Pred> bool WaitFor(Pred done, int timeoutMs = 15000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Processes events for a while so queued steps would have every chance to run.
void Drain(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

class CameraFrameGrabThread : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(logDir_.isValid());
        VIRKRegistry().DebugPath = logDir_.path() + "/";
        VIRKRegistry().DebugFileOn = 1;
        VIRKRegistry().DebugON = 0;
        view_ = std::make_unique<TImageView>();
    }
    void TearDown() override { VIRKRegistry().DebugFileOn = 0; }

    QString MainLog() const {
        QFile f(logDir_.path() + "/VIRK.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir logDir_;
    std::unique_ptr<TImageView> view_;
};

TEST_F(CameraFrameGrabThread, StartsSuspendedThenShowsLiveFramesOnTheGuiThread) {
    auto work = std::make_shared<FrameWorkLog>();
    auto camera = std::make_unique<TLiveTestCamera>(work);
    camera->Display.CrossHair = true;
    int shown = 0;
    bool onGuiThread = true;
    TFrameGrabThread::Callbacks callbacks;
    callbacks.FrameShown = [&](TBaseCamera&) {
        ++shown;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    };
    TFrameGrabThread thread(view_.get(), camera.get(), nullptr, callbacks, false);
    EXPECT_TRUE(thread.IsSuspended());
    Drain(200);
    EXPECT_EQ(work->getFrameCalls, 0);

    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return view_->ImagesShown() >= 3; }));
    EXPECT_TRUE(onGuiThread);
    EXPECT_GE(shown, 3);
    EXPECT_EQ(work->lastFrameAsked, 0); // single-camera live view asks for frame 0
    EXPECT_EQ(view_->Image().size(), camera->Buffers.DisplayImage.size());
    EXPECT_TRUE(MainLog().contains(" : LIT EX"));
}

TEST_F(CameraFrameGrabThread, NoFrameWorkWhileSuspendedOrAfterTheCameraIsClosed) {
    auto work = std::make_shared<FrameWorkLog>();
    auto camera = std::make_unique<TLiveTestCamera>(work);
    TFrameGrabThread thread(view_.get(), camera.get(), nullptr, {}, false);
    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= 2; }));

    thread.Suspend();
    const int atSuspend = work->getFrameCalls;
    Drain(300);
    EXPECT_EQ(work->getFrameCalls, atSuspend);

    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= atSuspend + 2; }));

    // Closing: take the camera away while steps may still be queued, then free it.
    thread.SetCamera(nullptr);
    EXPECT_FALSE(thread.IsSuspended()); // it was running, so it runs on without a camera
    const int atClose = work->getFrameCalls;
    camera.reset();
    Drain(400);
    EXPECT_EQ(work->getFrameCalls, atClose);

    // A new camera picks up where the old one left off.
    auto next = std::make_unique<TLiveTestCamera>(work);
    thread.SetCamera(next.get());
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= atClose + 2; }));

    // Stop: queued steps find nothing, the camera can go, and destruction joins the thread.
    thread.Stop();
    const int atStop = work->getFrameCalls;
    next.reset();
    Drain(300);
    EXPECT_EQ(work->getFrameCalls, atStop);
}

TEST_F(CameraFrameGrabThread, SetCameraOnASuspendedThreadKeepsItSuspended) {
    auto work = std::make_shared<FrameWorkLog>();
    auto camera = std::make_unique<TLiveTestCamera>(work);
    TFrameGrabThread thread(view_.get(), nullptr, nullptr, {}, false);
    thread.SetCamera(camera.get());
    EXPECT_TRUE(thread.IsSuspended());
    EXPECT_EQ(thread.Camera(), camera.get());
    Drain(200);
    EXPECT_EQ(work->getFrameCalls, 0);
}

TEST_F(CameraFrameGrabThread, CameraOperationPausesTheLiveThreadForItsDuration) {
    auto work = std::make_shared<FrameWorkLog>();
    auto camera = std::make_unique<TLiveTestCamera>(work);
    TFrameGrabThread thread(view_.get(), camera.get(), nullptr, {}, false);
    camera->Windows.LiveThread = &thread;
    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= 2; }));
    {
        TLiveVideoPause pause(*camera);
        EXPECT_TRUE(thread.IsSuspended());
        const int atPause = work->getFrameCalls;
        Drain(300);
        EXPECT_EQ(work->getFrameCalls, atPause);
    }
    EXPECT_FALSE(thread.IsSuspended());
    const int afterPause = work->getFrameCalls;
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= afterPause + 2; }));

    // A thread that was suspended before stays suspended afterwards.
    thread.Suspend();
    { TLiveVideoPause pause(*camera); }
    EXPECT_TRUE(thread.IsSuspended());
    thread.Stop();

    // Without a live thread the pause does nothing.
    camera->Windows.LiveThread = nullptr;
    TLiveVideoPause none(*camera);
}

TEST_F(CameraFrameGrabThread, StepExceptionIsLoggedAndTheNextPeriodGoesOn) {
    auto work = std::make_shared<FrameWorkLog>();
    auto camera = std::make_unique<TLiveTestCamera>(work);
    camera->ThrowOnNextFrame = true;
    TFrameGrabThread thread(view_.get(), camera.get(), nullptr, {}, false);
    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return work->getFrameCalls >= 3; }));
    EXPECT_TRUE(MainLog().contains(" : Thread Error ? - sensor gone"));
    thread.Stop();
}

TEST_F(CameraFrameGrabThread, MultiCameraModeFeedsEveryViewerWindow) {
    auto work512 = std::make_shared<FrameWorkLog>();
    auto workOther = std::make_shared<FrameWorkLog>();
    TLiveTestCamera cam512(work512);
    cam512.Identity.LiveFrameIsZero = true;
    cam512.Segment.CurrentFrame = 17;
    TLiveTestCamera other(workOther);
    other.Segment.CurrentFrame = 17;
    TImageView viewer512, viewerOther;
    cam512.Windows.ViewerWindow = &viewer512;
    other.Windows.ViewerWindow = &viewerOther;

    TFrameGrabThread::Callbacks callbacks;
    callbacks.OpenCameras = [&] { return std::vector<TBaseCamera*>{&cam512, &other}; };
    TFrameGrabThread thread(view_.get(), &other, nullptr, callbacks, true);
    thread.Resume();
    ASSERT_TRUE(WaitFor([&] { return viewer512.ImagesShown() >= 2 && viewerOther.ImagesShown() >= 2; }));
    thread.Stop();
    EXPECT_EQ(work512->lastFrameAsked, 0);
    EXPECT_EQ(workOther->lastFrameAsked, 17);
    // In multi-camera mode the current camera is not asked for frame 0 again.
    EXPECT_EQ(workOther->getFrameCalls, viewerOther.ImagesShown());
    EXPECT_GE(view_->ImagesShown(), 1);
}

} // namespace
