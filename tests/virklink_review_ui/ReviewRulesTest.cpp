// The review rules that need no window: the play timer's next frame, same-time frames, the
// "Sub Sampled" limit and the information panel's texts.

#include "virklink/review/ui/ReviewRules.h"

#include <gtest/gtest.h>

namespace {

// Each case passes NextPlayFrame the play state, the current frame, the step, the in mark and the
// out mark, and checks the frame it returns and whether it asks playback to stop. For example,
// going forwards from 8 with a step of 4 would reach 12, past the out mark 10, so the expected
// move is to frame 10 with a stop. The loop states wrap from one mark to the other instead of
// stopping. A current frame outside the marks starts at the nearer mark.
TEST(ReviewRulesTest, PlayTickMovesStopsAndLoopsAtTheMarks) {
    struct Case {
        const char* what;
        int state, current, frames, markIn, markOut;
        int expectFrame;
        bool expectStop;
    };
    const Case cases[] = {
        {"forwards inside", psForwards, 5, 1, -10, 10, 6, false},
        {"forwards from the out mark stops there at once", psForwards, 10, 1, -10, 10, 10, true},
        {"forwards loop from the out mark goes to the in mark", psLoopForwards, 10, 1, -10, 10, -10, false},
        {"a big step past the out mark stops on it", psForwards, 8, 4, -10, 10, 10, true},
        {"backwards from the in mark stops there", psBackwards, -10, 1, -10, 10, -10, true},
        {"backwards loop from the in mark goes to the out mark", psLoopBackwards, -10, 1, -10, 10, 10, false},
        {"backwards inside, pair step", psBackwards, 0, 2, -10, 10, -2, false},
        {"forwards from before the in mark starts at it", psForwards, -50, 1, -10, 10, -10, false},
        {"backwards from after the out mark starts at it", psBackwards, 50, 1, -10, 10, 10, false},
        {"one-frame range stops", psForwards, 3, 1, 3, 3, 3, true},
        {"one-frame range loops on itself", psLoopForwards, 3, 1, 3, 3, 3, false},
    };
    for (const Case& c : cases) {
        const TPlayMove move = NextPlayFrame(c.state, c.current, c.frames, c.markIn, c.markOut);
        EXPECT_EQ(move.frame, c.expectFrame) << c.what;
        EXPECT_EQ(move.stop, c.expectStop) << c.what;
    }
}

// PlayIntervalForRate gives no interval for rate 1, and 1000 divided by the rate otherwise: 3
// gives 333, 8 gives 125 and 1000 gives 1.
TEST(ReviewRulesTest, RatesFramesAndLimits) {
    EXPECT_EQ(PlayIntervalForRate(1), std::nullopt);
    EXPECT_EQ(PlayIntervalForRate(3), 333);
    EXPECT_EQ(PlayIntervalForRate(8), 125);
    EXPECT_EQ(PlayIntervalForRate(1000), 1);

    struct SameTime {
        int frame, rate, otherRate, expect;
    };
    // SameTimeFrame maps a frame at one rate to the nearest frame at the other rate. For example,
    // 333 × 250 / 1000 is 83.25, which gives 83. Half a frame goes up: 3 × 500 / 1000 is 1.5,
    // which gives 2. Negative frames keep their sign, so -333 gives -83. A rate of 0 gives frame
    // 0.
    for (const SameTime& c :
         {SameTime{400, 1000, 250, 100}, SameTime{333, 1000, 250, 83}, SameTime{-333, 1000, 250, -83},
          SameTime{3, 1000, 500, 2}, SameTime{7, 30, 1000, 233}, SameTime{10, 0, 1000, 0}})
        EXPECT_EQ(SameTimeFrame(c.frame, c.rate, c.otherRate), c.expect)
            << c.frame << " at " << c.rate << " -> " << c.otherRate;

    // The lock holds when the range from the first frame to the last, both included, covers more
    // than 5000 frames; -2500 to 2500 covers 5001.
    EXPECT_FALSE(SubSampledLocked(0, 4999)); // 5000 frames
    EXPECT_TRUE(SubSampledLocked(0, 5000));  // 5001 frames
    EXPECT_TRUE(SubSampledLocked(-2500, 2500));
    EXPECT_FALSE(SubSampledLocked(-2500, 2499));
}

TEST(ReviewRulesTest, InformationPanelTexts) {
    struct Case {
        const char* what;
        TInfoInput in;
        const char* size;
        const char* frames;
        const char* seconds;
        const char* milliseconds;
    };
    // Builds a VIRK camera input. Its seconds text is capacity / fps to three places (4366 / 1000
    // gives "4.366"), and its milliseconds text is the same time in milliseconds.
    const auto virk = [](int w, int h, int capacity, int fps) {
        TInfoInput in;
        in.kind = TInfoKind::VirkCamera;
        in.width = w;
        in.height = h;
        in.capacity = capacity;
        in.fps = fps;
        return in;
    };
    // With 8000 frames at 2000 fps the time is 4.000 s. The custom AOI flag adds " *" to the size
    // text.
    TInfoInput custom = virk(640, 480, 8000, 2000);
    custom.customAoi = true;
    TInfoInput genie;
    genie.kind = TInfoKind::GenieCamera;
    genie.aoiLeft = 0, genie.aoiTop = 10, genie.aoiRight = 639, genie.aoiBottom = 490;
    genie.capacity = 480;
    genie.fps = 0;
    TInfoInput file;
    file.kind = TInfoKind::RecordingFile;
    file.width = 1280, file.height = 1024, file.saveStart = -500, file.saveEnd = 499, file.fps = 1000;
    const auto upscaled = [&](int code) {
        TInfoInput in = virk(640, 480, 100, 1000);
        in.upscaleCode = code;
        return in;
    };
    // The Genie input has fps 0 and the file input is a recording file; both leave the time texts
    // empty. The file's frame count is saveEnd - saveStart, 499 - (-500) = 999. Known upscale
    // codes give a size written as "W x Hu": code 11 is 640 × 1.5 by 480 × 1.5, giving 960 x 720.
    // Code 7 keeps the plain "WxH" form.
    const Case cases[] = {
        {"VIRK camera", virk(1280, 1024, 4366, 1000), "1280x1024", "4366", "4.366", "4366.000"},
        {"custom AOI", custom, "640x480 *", "8000", "4.000", "4000.000"},
        {"Genie edges, no rate", genie, "640x480", "480", "", ""},
        {"file: end - start", file, "1280x1024", "999", "", ""},
        {"upscale 1", upscaled(1), "1920 x 1080u", "100", "0.100", "100.000"},
        {"upscale 4", upscaled(4), "640 x 480u", "100", "0.100", "100.000"},
        {"upscale x1.5", upscaled(11), "960 x 720u", "100", "0.100", "100.000"},
        {"upscale x2.5", upscaled(13), "1600 x 1200u", "100", "0.100", "100.000"},
        {"upscale x3", upscaled(14), "1920 x 1440u", "100", "0.100", "100.000"},
        {"unknown code: plain size", upscaled(7), "640x480", "100", "0.100", "100.000"},
    };
    for (const Case& c : cases) {
        const TInfoTexts texts = InfoPanelTexts(c.in);
        EXPECT_EQ(texts.imageSize, QString::fromLatin1(c.size)) << c.what;
        EXPECT_EQ(texts.availFrames, QString::fromLatin1(c.frames)) << c.what;
        EXPECT_EQ(texts.availTimeS, QString::fromLatin1(c.seconds)) << c.what;
        EXPECT_EQ(texts.availTimeMs, QString::fromLatin1(c.milliseconds)) << c.what;
    }
    // An Optronis camera's frames text is green, and turns yellow once recordLimit is set.
    TInfoInput optronis = virk(512, 512, 2000, 500);
    optronis.kind = TInfoKind::OptronisCamera;
    EXPECT_EQ(InfoPanelTexts(optronis).framesColour, QColor(0, 255, 0));
    optronis.recordLimit = true;
    EXPECT_EQ(InfoPanelTexts(optronis).framesColour, QColor(Qt::yellow));
}

} // namespace
