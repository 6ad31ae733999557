#pragma once
// The ARM progress of the current camera: after ARM the bar fills while the camera records its
// pre-trigger frames, after the trigger while it records the post-trigger frames. The model
// only counts time; the window's 100 ms timer (TempTimer) asks it for the bar at every tick.

#include <QString>

#include <cstdint>

struct TArmProgressBar {
    bool visible = false;
    int percent = 0; // 0..100
    QString caption; // "Filling Pre Trigger : 40%", "Recording : 12%"
    bool operator==(const TArmProgressBar&) const = default;
};

class TArmProgress {
public:
    enum class Phase { Idle, Filling, Recording };
    static constexpr int kTickMs = 100;

    // ARM of the current camera: total = available frames / frame rate; the pre-trigger part is
    // trigger position / 100 of it when the camera records before the trigger, else nothing.
    void StartArm(int32_t availableFrames, int32_t fps, int32_t triggerPercent, bool usesPreTrigger,
                  double nowSeconds);
    // REC: the post-trigger part starts now.
    void StartRec(double nowSeconds);
    void Stop();

    // One tick of the timer. The bar to show; `TimerRunning()` tells whether ticks go on.
    TArmProgressBar Tick(double nowSeconds);

    Phase CurrentPhase() const { return phase_; }
    bool TimerRunning() const { return timerRunning_; }
    bool Done() const { return done_; }
    float PreTriggerSeconds() const { return preSeconds_; }
    float PostTriggerSeconds() const { return postSeconds_; }

private:
    Phase phase_ = Phase::Idle;
    bool done_ = false;
    bool timerRunning_ = false;
    double startSeconds_ = 0.0;
    float preSeconds_ = 0.0f;
    float postSeconds_ = 0.0f;
};
