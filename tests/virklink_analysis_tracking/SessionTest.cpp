// The tracking run: its start checks, steps, pauses with their messages, resume and stop.

#include "tests/virklink_analysis_tracking/TrackingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tracking;

namespace {

// Sessions cover frames 0 to 7, and RunUntilStop allows at most 3 * 8 = 24 steps.
constexpr int kFrames = 8;

// Blob f at (20 + 2f, 24 + f); `blank` frames are uniform grey, `dim` frames hold a faint blob.
std::vector<QImage> MovingBlob(std::vector<int> blank = {}, std::vector<int> dim = {}) {
    std::vector<QImage> frames;
    for (int f = 0; f < kFrames; ++f) {
        const bool isBlank = std::find(blank.begin(), blank.end(), f) != blank.end();
        const bool isDim = std::find(dim.begin(), dim.end(), f) != dim.end();
        // A frame listed as blank is grey even if it is also listed as dim. Dim blobs use level 60
        // in place of 200, which is under SpotPoint's lower bound of 150.
        frames.push_back(isBlank ? GreyImage(64, 64, [](double, double) { return 100.0; })
                                 : BlobImage(64, 64, 20.5 + 2 * f, 24.5 + f, 2.5, isDim ? 60 : 200, 20));
    }
    return frames;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { TrackingTestApp(); }

    // A light spot point on the blob of frame 0 that accepts luminance 150..255 only.
    static TTrackingPoint* SpotPoint(TTrackingSession& session, FrameList& source) {
        TTrackingPoint* p = session.MakePoint(source.Image(), 0, 20.5, 24.5, tmLightSpot);
        // The template size and the accepted luminance range are set before RecomputeSearchArea
        // and Place run on frame 0.
        p->templateWidth = p->templateHeight = 13;
        p->spotFixed = true;
        p->spotMin = 150;
        p->spotMax = 255;
        p->weightedCog = true;
        p->RecomputeSearchArea();
        p->Place(source.Image(), 0, 20.5, 24.5);
        return p;
    }

    // Steps until the run pauses or ends (at most one step per frame and a few more).
    static StepResult RunUntilStop(TTrackingSession& session, FrameList& source) {
        StepResult step;
        // Returns the first step that is not Advanced. If all 24 steps advance, it records a
        // failure and returns the last step.
        for (int guard = 0; guard < 3 * kFrames; ++guard) {
            step = session.Step(source);
            if (step.kind != StepResult::Advanced)
                return step;
        }
        ADD_FAILURE() << "the run never stopped";
        return step;
    }
};

TEST_F(SessionTest, PointsAreLimitedToTwelveWithTheirIdsAndColours) {
    FrameList source(MovingBlob());
    TTrackingSession session(0, kFrames - 1, 100.0);
    // Points are made at x = 10, 13, 16 and so on, so none coincide; the check on the 13th point
    // pins the limit at 12.
    for (int k = 0; k < kMaxTrackingPoints; ++k)
        ASSERT_NE(session.MakePoint(source.Image(), 0, 10 + 3 * k, 30, tmCorrelation), nullptr);
    QString error;
    EXPECT_EQ(session.MakePoint(source.Image(), 0, 30, 30, tmCorrelation, &error), nullptr);
    EXPECT_EQ(error, "Maximum Tracking Points is 12");
    EXPECT_EQ(session.Points().size(), 12u);
    // A deleted point's id is the next one given out.
    session.DeletePoint(4);
    TTrackingPoint* again = session.MakePoint(source.Image(), 0, 30, 30, tmCorrelation);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, 4);
    EXPECT_EQ(again->name, "Point 4");
    EXPECT_EQ(again->colour, QColor(0x00, 0xFF, 0xFF)); // 0x00FFFF as 0x00BBGGRR is yellow
    EXPECT_EQ(PointColour(0), QColor(Qt::red));
    // Colours repeat at least every 16 ids.
    EXPECT_EQ(PointColour(16), PointColour(0));
}

TEST_F(SessionTest, StartChecks) {
    struct Case {
        const char* what;
        std::function<void(TTrackingSession&, FrameList&)> prepare;
        StartResult result;
        QString message;
    } cases[] = {
        {"an unconfirmed point",
         [](TTrackingSession& s, FrameList& f) {
             s.MakePoint(f.Image(), 0, 20.5, 24.5, tmCorrelation);
             // Moving a point after it is made leaves it unconfirmed.
             s.MovePoint(0, 22, 25);
         },
         StartResult::Unconfirmed, "Please confirm all the points before start tracking."},
        {"no active point",
         [](TTrackingSession& s, FrameList& f) {
             s.MakePoint(f.Image(), 0, 20.5, 24.5, tmCorrelation);
             s.Points()[0].active = false;
         },
         StartResult::NoActivePoint, "There are no Points to be tracked"},
        {"every frame tracked",
         [](TTrackingSession& s, FrameList& f) {
             TTrackingPoint* p = s.MakePoint(f.Image(), 0, 20.5, 24.5, tmCorrelation);
             // Samples in frames 0 to 7 cover the whole range, so there is nothing left to track.
             for (int frame = 0; frame < kFrames; ++frame)
                 p->SetSample(frame, 20, 20);
         },
         StartResult::NothingToDo, "Nothing to do! All points are tracked within the current range."},
    };
    // Each case gets a fresh source and session; a refused Start must leave the run stopped and
    // the shown frame untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameList source(MovingBlob());
        TTrackingSession session(0, kFrames - 1, 100.0);
        c.prepare(session, source);
        EXPECT_EQ(session.Start(source), c.result);
        EXPECT_EQ(StartMessage(c.result), c.message);
        EXPECT_FALSE(session.Running());
        EXPECT_TRUE(source.shownLog.empty()); // the shown frame did not move
    }
}

TEST_F(SessionTest, RunStartsWhereDataEndsAndFinishesAtTheLastFrame) {
    FrameList source(MovingBlob());
    TTrackingSession session(0, kFrames - 1, 100.0);
    TTrackingPoint* p = SpotPoint(session, source);
    p->SetSample(1, 22.5, 25.5);
    p->SetSample(2, 24.5, 26.5);
    ASSERT_EQ(session.Start(source), StartResult::Started);
    // The run starts at frame 2, the last frame already holding data, and goes on to frame 7. The
    // check below also covers the untracked frames 3 to 7, which must land within 0.2 px of the
    // blob.
    EXPECT_EQ(session.StartFrame(), 2);
    const StepResult end = RunUntilStop(session, source);
    EXPECT_EQ(end.kind, StepResult::Finished);
    EXPECT_FALSE(session.Running());
    ASSERT_FALSE(source.shownLog.empty());
    EXPECT_EQ(source.shownLog.front(), 2); // straight to the last frame with data
    EXPECT_EQ(source.shownLog.back(), kFrames - 1);
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(p->HasData(f)) << f;
        EXPECT_NEAR(p->SampleAt(f)->x, 20.5 + 2 * f, 0.2) << f;
        EXPECT_NEAR(p->SampleAt(f)->y, 24.5 + f, 0.2) << f;
    }
    // A second Start after a finished run has no frames left.
    EXPECT_EQ(session.Start(source), StartResult::NothingToDo);
}

TEST_F(SessionTest, LostPointsPauseWithTheirMessageAndResumeAtTheSameFrame) {
    struct Case {
        const char* what;
        std::vector<int> blank, dim;
        TargetType type;
        int panel;
        QString message;
        int status;
    } cases[] = {
        {"spot gone",
         {3},
         {},
         ttAutomatic,
         pcLostThreshold,
         "Point 0 is LOST (Below Threshold)",
         psThreshold},
        {"spot too faint for the range",
         {},
         {3},
         ttAutomatic,
         pcLostCentre,
         "Point 0 is LOST (Can't Find Centre)",
         psCentre},
        {"confirm every frame",
         {},
         {},
         ttConfirmEach,
         pcNeedConfirm,
         "Point 0 needs to be Confirmed",
         psNeedConfirm},
        {"place every frame", {}, {}, ttPlaceEach, pcNeedPlace, "Point 0 need to place", psNeedPlace},
    };
    // Automatic points stop where the target fails in frame 3. The per-frame confirm and place
    // types stop at frame 1, the first frame after the placed sample.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameList source(MovingBlob(c.blank, c.dim));
        TTrackingSession session(0, kFrames - 1, 100.0);
        TTrackingPoint* p = SpotPoint(session, source);
        p->targetType = c.type;
        ASSERT_EQ(session.Start(source), StartResult::Started);
        StepResult step = RunUntilStop(session, source);
        ASSERT_EQ(step.kind, StepResult::Paused);
        const int pausedAt = c.type == ttAutomatic ? 3 : 1; // frame 0 holds the placed sample
        EXPECT_EQ(step.frame, pausedAt);
        EXPECT_EQ(step.panelCode, c.panel);
        EXPECT_EQ(step.message, c.message);
        EXPECT_EQ(PanelMessage(c.panel, p->name), c.message);
        EXPECT_EQ(session.Points()[0].status, c.status);
        EXPECT_TRUE(session.Running());
        EXPECT_TRUE(session.Paused());
        // A further Step while paused stays paused and tracks nothing.
        EXPECT_EQ(session.Step(source).kind, StepResult::Paused); // nothing moves until confirmed

        // The user puts the point on the target and confirms: the run goes on from this frame.
        session.MovePoint(0, 20.5 + 2 * pausedAt, 24.5 + pausedAt);
        session.Confirm(0, source.Image(), pausedAt);
        EXPECT_FALSE(session.Paused());
        EXPECT_EQ(session.ResumeFrame(), pausedAt);
        source.shownLog.clear();
        step = session.Step(source);
        EXPECT_EQ(step.frame, pausedAt);
        EXPECT_EQ(step.kind, StepResult::Advanced);
        EXPECT_EQ(source.ShownFrame(), pausedAt + 1);
        EXPECT_NEAR(p->SampleAt(pausedAt)->x, 20.5 + 2 * pausedAt, 1e-9);
    }
}

TEST_F(SessionTest, StopWhilePausedLeavesTheHalfDoneFrameUntracked) {
    FrameList source(MovingBlob({3}));
    TTrackingSession session(0, kFrames - 1, 100.0);
    TTrackingPoint* spot = SpotPoint(session, source);
    // This correlation point at (40.5, 40.5) is located in frame 3 before the spot, lost on the
    // blank frame, pauses the run.
    TTrackingPoint* other = session.MakePoint(source.Image(), 0, 40.5, 40.5, tmCorrelation);
    ASSERT_EQ(session.Start(source), StartResult::Started);
    ASSERT_EQ(RunUntilStop(session, source).kind, StepResult::Paused);
    ASSERT_TRUE(other->HasData(3)); // located in the frame before the other point stopped the run
    // Stop drops frame 3 for both points but keeps frames 0 to 2. The lost spot returns to ready
    // with a confirmed mark.
    session.Stop(source.ShownFrame());
    EXPECT_FALSE(session.Running());
    EXPECT_FALSE(spot->HasData(3));
    EXPECT_FALSE(other->HasData(3));
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(spot->HasData(f) && other->HasData(f)) << "frame " << f << " was kept";
    EXPECT_EQ(session.Points()[0].status, psReady);
    EXPECT_EQ(spot->markState, msConfirmed);
}

TEST_F(SessionTest, PointsWithoutDataAreDefinedOnTheShownFrameAndMustBePlaced) {
    FrameList source(MovingBlob());
    TTrackingSession session(0, kFrames - 1, 100.0);
    session.MakePoint(source.Image(), 0, 20.5, 24.5, tmCorrelation);
    // DeleteTrackedData keeps the anchor sample at frame 0, so it is cleared by hand to leave the
    // point with no data in range.
    session.DeleteTrackedData(0);
    EXPECT_TRUE(session.Points()[0].point->HasData(0)); // the anchor frame keeps its sample
    session.Points()[0].point->ClearSample(0);
    ASSERT_EQ(session.Start(source), StartResult::PointsWithoutData);
    EXPECT_EQ(session.UndefinedPointsQuestion(),
              "The Following points have no data within the current range:\nPoint 0\n"
              "Do you Want To define the points on the Current Frame?");
    // Points defined on the shown frame must still be placed: the first Step pauses with the place
    // message and the point is marked lost.
    session.DefineOnShownFrame(source);
    const StepResult step = session.Step(source);
    EXPECT_EQ(step.kind, StepResult::Paused);
    EXPECT_EQ(step.message, "Point 0 need to place");
    EXPECT_EQ(session.Points()[0].point->markState, msLost);
}

} // namespace
