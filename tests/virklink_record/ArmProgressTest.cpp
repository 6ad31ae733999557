// The ARM progress bar: the pre-trigger memory filling after ARM, the post-trigger recording
// after the trigger, and a camera that records without pre-trigger.

#include "virklink/record/ArmProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(ArmProgress, FillsThePreTriggerMemoryThenRecordsAfterTheTrigger) {
    TArmProgress progress;
    // 1000 frames at 500 fps: 2 s, of which 50 % before the trigger.
    progress.StartArm(1000, 500, 50, true, 10.0);
    EXPECT_FLOAT_EQ(progress.PreTriggerSeconds(), 1.0f);
    EXPECT_FLOAT_EQ(progress.PostTriggerSeconds(), 1.0f);

    const TArmProgressBar filling = progress.Tick(10.4);
    EXPECT_TRUE(filling.visible);
    EXPECT_EQ(filling.percent, 40);
    EXPECT_EQ(filling.caption, "Filling Pre Trigger : 40%");
    EXPECT_TRUE(progress.TimerRunning());

    // The memory is full: the bar hides and the timer stops until the trigger.
    EXPECT_FALSE(progress.Tick(11.0).visible);
    EXPECT_FALSE(progress.TimerRunning());
    EXPECT_EQ(progress.CurrentPhase(), TArmProgress::Phase::Recording);

    progress.StartRec(20.0);
    const TArmProgressBar recording = progress.Tick(20.25);
    EXPECT_EQ(recording.caption, "Recording : 25%");
    EXPECT_FALSE(progress.Done());
    EXPECT_FALSE(progress.Tick(21.0).visible);
    EXPECT_TRUE(progress.Done());
    EXPECT_FALSE(progress.TimerRunning());
}

TEST(ArmProgress, WithoutPreTriggerTheBarHidesAtTheFirstTickAndRecordingShowsAfterTheTrigger) {
    TArmProgress progress;
    progress.StartArm(1000, 1000, 50, false, 0.0);
    EXPECT_FLOAT_EQ(progress.PreTriggerSeconds(), 0.0f);
    EXPECT_FLOAT_EQ(progress.PostTriggerSeconds(), 1.0f);
    EXPECT_FALSE(progress.Tick(0.1).visible);
    EXPECT_FALSE(progress.TimerRunning());

    progress.StartRec(5.0);
    EXPECT_EQ(progress.Tick(5.5).caption, "Recording : 50%");
}

TEST(ArmProgress, StopEndsTheTicks) {
    TArmProgress progress;
    progress.StartArm(1000, 500, 50, true, 0.0);
    progress.Stop();
    EXPECT_FALSE(progress.TimerRunning());
    EXPECT_FALSE(progress.Tick(0.5).visible);
}

} // namespace
