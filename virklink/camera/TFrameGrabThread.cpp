#include "virklink/camera/TFrameGrabThread.h"

#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/TImageTarget.h"
#include "virklink/settings/LogHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutexLocker>

#include <chrono>
#include <exception>

TFrameGrabThread::TFrameGrabThread(TImageTarget* target, TBaseCamera* camera, TImageTarget* fullScreen,
                                   Callbacks callbacks, bool multiCamera, QObject* parent)
    : QThread(parent), target_(target), camera_(camera), fullScreen_(fullScreen),
      callbacks_(std::move(callbacks)), multiCamera_(multiCamera) {}

TFrameGrabThread::~TFrameGrabThread() {
    Stop();
    wait();
}

void TFrameGrabThread::SetCamera(TBaseCamera* camera) {
    const bool wasRunning = !IsSuspended();
    Suspend();
    QCoreApplication::processEvents();
    camera_ = camera;
    if (wasRunning)
        Resume();
}

void TFrameGrabThread::Suspend() {
    QMutexLocker lock(&mutex_);
    suspended_ = true;
}

void TFrameGrabThread::Resume() {
    {
        QMutexLocker lock(&mutex_);
        if (stop_)
            return;
        suspended_ = false;
        wake_.wakeAll();
    }
    if (!isRunning())
        start();
}

bool TFrameGrabThread::IsSuspended() const {
    QMutexLocker lock(&mutex_);
    return suspended_;
}

void TFrameGrabThread::Stop() {
    {
        QMutexLocker lock(&mutex_);
        stop_ = true;
        wake_.wakeAll();
    }
    // Steps already queued find no references and do nothing.
    camera_ = nullptr;
    target_ = nullptr;
    fullScreen_ = nullptr;
}

void TFrameGrabThread::run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(kPeriodMs);
    Log(QStringLiteral("LIT EX"));
    QMutexLocker lock(&mutex_);
    // Steps are due on a fixed schedule, one period apart, so the time a step or a late wake-up
    // takes does not stretch the period. The schedule starts afresh after a suspension.
    Clock::time_point due = Clock::now();
    while (!stop_) {
        if (suspended_) {
            wake_.wait(&mutex_);
            due = Clock::now();
            continue;
        }
        if (Clock::now() < due) {
            // Wakes early for Stop or Suspend; anything else waits on for the rest of the period.
            wake_.wait(&mutex_, QDeadlineTimer(due, Qt::PreciseTimer));
            continue;
        }
        if (stepPending_.exchange(true)) {
            lock.unlock();
            Log(QStringLiteral("LIT Busy"));
            lock.relock();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { FrameStep(); }, Qt::QueuedConnection);
        }
        due += period;
        // More than a period late (a stalled machine): start a new schedule rather than catch up
        // with a burst of steps.
        if (const Clock::time_point now = Clock::now(); due <= now)
            due = now + period;
    }
}

void TFrameGrabThread::FrameStep() {
    // Runs on the GUI thread. Suspension or a stop asked for after the step was queued wins.
    struct ClearPending {
        std::atomic<bool>& flag;
        ~ClearPending() { flag = false; }
    } clearPending{stepPending_};
    if (IsSuspended())
        return;
    {
        QMutexLocker lock(&mutex_);
        if (stop_)
            return;
    }
    try {
        if (multiCamera_ && callbacks_.OpenCameras) {
            for (TBaseCamera* camera : callbacks_.OpenCameras()) {
                if (camera == nullptr)
                    continue;
                ++camera->Segment.LiveFrames;
                camera->GetFrame(camera->Identity.LiveFrameIsZero ? 0 : camera->Segment.CurrentFrame);
                if (TImageTarget* viewer = camera->Windows.ViewerWindow)
                    viewer->ShowImage(camera->Buffers.DisplayImage);
            }
        }
        if (camera_ != nullptr)
            SingleFrameStep(*camera_);
        ++stepsRun_;
    } catch (const std::exception& e) {
        Log(QStringLiteral("Thread Error ? - ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFrameGrabThread::SingleFrameStep(TBaseCamera& camera) {
    if (!multiCamera_) {
        ++camera.Segment.LiveFrames;
        camera.GetFrame(0);
    }
    if (camera.RunImageTriggerStep() && callbacks_.TriggerCameras)
        callbacks_.TriggerCameras();
    camera.RunAutoExposureStep();
    ShowOn(target_, camera);
    if (callbacks_.UpdateHistogram)
        callbacks_.UpdateHistogram(camera);
    if (fullScreen_ != nullptr && fullScreen_->IsShown())
        ShowOn(fullScreen_, camera);
    if (callbacks_.FrameShown)
        callbacks_.FrameShown(camera);
}

void TFrameGrabThread::ShowOn(TImageTarget* target, TBaseCamera& camera) {
    if (target == nullptr)
        return;
    target->ShowImage(camera.Buffers.DisplayImage);
    if (camera.Display.CrossHair)
        target->ShowCrossHair(camera.Display.CrossHairColour);
}
