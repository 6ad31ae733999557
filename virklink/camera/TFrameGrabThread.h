#pragma once
// The live-video thread. It only keeps time: every 40 ms, on a fixed schedule (the time a step
// takes does not add to the period), it schedules one frame step on the GUI thread (a queued
// call), where the step fetches the camera's live frame, runs the per-frame steps and puts the
// display image into the image control. A step still pending or
// running when the next period comes is skipped ("LIT Busy").
//
// Threading: construct, configure, SetCamera, Suspend, Resume, Stop and destroy on the GUI
// thread. The worker thread touches only the flags guarded by the mutex. Camera objects are
// touched only by the frame step, on the GUI thread, and only through the camera set at the
// moment the step runs: after SetCamera(nullptr) or Stop() returns, no frame work reaches the
// previous camera, so its owner may close and delete it. Nothing runs while suspended.
// Cameras, image controls and callbacks are borrowed, never owned. The main window owns the
// thread object; destroying it stops the loop and joins the thread.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <vector>

class TBaseCamera;
class TImageTarget;

class TFrameGrabThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 40;

    struct Callbacks {
        // Multi-camera mode: every camera of the open item list.
        std::function<std::vector<TBaseCamera*>()> OpenCameras;
        // The main window's trigger procedure, called when the image trigger fires.
        std::function<void()> TriggerCameras;
        // Updates the histogram window when it is visible.
        std::function<void(TBaseCamera&)> UpdateHistogram;
        // Called after each frame is shown.
        std::function<void(TBaseCamera&)> FrameShown;
    };

    // The thread starts suspended; Resume() lets it run.
    TFrameGrabThread(TImageTarget* target, TBaseCamera* camera, TImageTarget* fullScreen, Callbacks callbacks,
                     bool multiCamera, QObject* parent = nullptr);
    ~TFrameGrabThread() override;

    // Suspends (unless already suspended), processes pending events, takes the new camera
    // and resumes only when the thread was running before.
    void SetCamera(TBaseCamera* camera);
    TBaseCamera* Camera() const { return camera_; }

    void Suspend();
    void Resume();
    // True once a suspension was asked for (no frame step runs from then on).
    bool IsSuspended() const;
    // Ends the loop; the camera, image and view references are cleared at once.
    void Stop();

    bool MultiCamera() const { return multiCamera_; }
    // Completed frame steps, for diagnostics.
    int StepsRun() const { return stepsRun_; }

protected:
    void run() override;

private:
    void FrameStep();
    void SingleFrameStep(TBaseCamera& camera);
    void ShowOn(TImageTarget* target, TBaseCamera& camera);

    // GUI-thread state.
    TImageTarget* target_;
    TBaseCamera* camera_;
    TImageTarget* fullScreen_;
    Callbacks callbacks_;
    const bool multiCamera_;
    int stepsRun_ = 0;

    // Shared with the worker thread.
    mutable QMutex mutex_;
    QWaitCondition wake_;
    bool suspended_ = true;
    bool stop_ = false;
    std::atomic<bool> stepPending_{false};
};
