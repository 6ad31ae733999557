/*
 * Turns the timing of an ARM cycle into a progress bar. StartArm splits the recording time into
 * pre-trigger and post-trigger seconds, StartRec restarts the clock for the post part, and each
 * Tick compares the elapsed time with the current part. Once a part is over, Tick returns an
 * invisible bar and drops the timer flag.
 */
#include "virklink/record/ArmProgress.h"

#include "virklink/camera/CameraRecords.h"

namespace {

TArmProgressBar Bar(double elapsed, float span, const char* text) {
    TArmProgressBar bar;
    bar.visible = true;
    // A zero span counts as complete. For example, 0.4 s into a 0.8 s span gives 50, and the
    // result is clamped to 0..100 below.
    bar.percent = span > 0.0f ? RoundHalfEven(elapsed / span * 100.0) : 100;
    if (bar.percent > 100)
        bar.percent = 100;
    if (bar.percent < 0)
        bar.percent = 0;
    bar.caption = QLatin1String(text) + QString::number(bar.percent) + QLatin1Char('%');
    return bar;
}

} // namespace

void TArmProgress::StartArm(int32_t availableFrames, int32_t fps, int32_t triggerPercent, bool usesPreTrigger,
                            double nowSeconds) {
    const float total = fps > 0 ? static_cast<float>(availableFrames) / static_cast<float>(fps) : 0.0f;
    // Example: 1000 frames at 500 fps is 2 s. With the trigger at 40 the pre part is 0.8 s and the
    // post part 1.2 s. An fps of 0 gives 0 s for both parts.
    preSeconds_ = usesPreTrigger ? static_cast<float>(triggerPercent) / 100.0f * total : 0.0f;
    postSeconds_ = total - preSeconds_;
    startSeconds_ = nowSeconds;
    phase_ = Phase::Filling;
    done_ = false;
    timerRunning_ = true;
}

void TArmProgress::StartRec(double nowSeconds) {
    startSeconds_ = nowSeconds;
    done_ = false;
    phase_ = Phase::Recording;
    timerRunning_ = true;
}

void TArmProgress::Stop() {
    phase_ = Phase::Idle;
    timerRunning_ = false;
}

TArmProgressBar TArmProgress::Tick(double nowSeconds) {
    if (!timerRunning_)
        return {};
    const double elapsed = nowSeconds - startSeconds_;
    if (phase_ == Phase::Filling) {
        // Without pre-trigger recording preSeconds_ is 0, so the first tick ends filling at once.
        // Ticks then stop until StartRec restarts the clock.
        if (elapsed >= preSeconds_) {
            // The pre-trigger memory is full: the camera now waits for the trigger.
            phase_ = Phase::Recording;
            timerRunning_ = false;
            return {};
        }
        return Bar(elapsed, preSeconds_, "Filling Pre Trigger : ");
    }
    if (phase_ == Phase::Recording) {
        if (elapsed >= postSeconds_) {
            done_ = true;
            timerRunning_ = false;
            return {};
        }
        return Bar(elapsed, postSeconds_, "Recording : ");
    }
    timerRunning_ = false;
    return {};
}
