// The frame slider as the operator uses it: mouse on the thumb, the groove and the marks, the
// keys, and ranges of negative frame numbers.

#include "tests/support/QtTestApp.h"
#include "virklink/widgets/TFrameSlider.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct SliderCase {
    const char* what;
    int beg, end;
};

class FrameSliderTest : public ::testing::TestWithParam<SliderCase> {
protected:
    void SetUp() override {
        TestApp();
        sliderWidget_ = std::make_unique<TFrameSlider>();
        slider_ = sliderWidget_.get();
        slider_->resize(600, slider_->sizeHint().height());
        slider_->SetRange(GetParam().beg, GetParam().end);
        slider_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(slider_));
    }
    // Made after the application object.
    std::unique_ptr<TFrameSlider> sliderWidget_;
    TFrameSlider* slider_ = nullptr;
};

TEST_P(FrameSliderTest, MouseAndKeysMoveFrameAndMarksWithinRange) {
    const SliderCase c = GetParam();
    QSignalSpy frames(slider_, &TFrameSlider::OnChangeFrame);
    QSignalSpy begs(slider_, &TFrameSlider::OnChangeSubBegFrame);
    QSignalSpy ends(slider_, &TFrameSlider::OnChangeSubEndFrame);

    // Every frame's x maps back to that frame, within the frames one pixel stands for when the
    // range holds more frames than the groove has pixels; the ends are the ends.
    const int span = c.end - c.beg;
    const int perPixel = (span + slider_->width() - 1) / std::max(1, slider_->width() - 21);
    for (int frame : {c.beg, c.beg + span / 3, c.beg + span / 2, c.end})
        EXPECT_NEAR(slider_->FrameAtX(slider_->XOfFrame(frame)), frame, perPixel) << c.what;
    EXPECT_EQ(slider_->FrameAtX(slider_->XOfFrame(c.beg)), c.beg);
    EXPECT_EQ(slider_->FrameAtX(slider_->XOfFrame(c.end)), c.end);
    EXPECT_EQ(slider_->FrameAtX(-50), c.beg);
    EXPECT_EQ(slider_->FrameAtX(5000), c.end);

    // A click on the groove moves the current frame there and reports it.
    const int target = c.beg + span / 2;
    QTest::mouseClick(slider_, Qt::LeftButton, {}, QPoint(slider_->XOfFrame(target), 18));
    const int clicked = slider_->CurrentFrame();
    EXPECT_NEAR(clicked, target, perPixel);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().at(0).toInt(), clicked);

    // Keys: one frame, a page, the ends; never past them.
    slider_->setFocus();
    QTest::keyClick(slider_, Qt::Key_Right);
    EXPECT_EQ(slider_->CurrentFrame(), clicked + 1);
    QTest::keyClick(slider_, Qt::Key_PageDown);
    EXPECT_EQ(slider_->CurrentFrame(), clicked + 1 - slider_->PageSize());
    QTest::keyClick(slider_, Qt::Key_End);
    QTest::keyClick(slider_, Qt::Key_Right);
    EXPECT_EQ(slider_->CurrentFrame(), c.end);
    QTest::keyClick(slider_, Qt::Key_Home);
    QTest::keyClick(slider_, Qt::Key_Left);
    EXPECT_EQ(slider_->CurrentFrame(), c.beg);
    EXPECT_EQ(frames.last().at(0).toInt(), c.beg);

    // Dragging the marks: the in mark from the range start to a third, the out mark from the end
    // to two thirds; each reports its own signal with the frame, the current frame stays.
    slider_->SetSubRange(c.beg, c.end);
    const int frameCount = frames.size();
    const int in = c.beg + span / 3;
    const int out = c.beg + 2 * span / 3;
    const QPoint begHandle = slider_->SubBegHandle().center();
    QTest::mousePress(slider_, Qt::LeftButton, {}, begHandle);
    QTest::mouseMove(slider_, QPoint(slider_->XOfFrame(in), begHandle.y()));
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(slider_->XOfFrame(in), begHandle.y()));
    const QPoint endHandle = slider_->SubEndHandle().center();
    QTest::mousePress(slider_, Qt::LeftButton, {}, endHandle);
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(slider_->XOfFrame(out), endHandle.y()));
    EXPECT_NEAR(slider_->SubBegFrame(), in, perPixel);
    EXPECT_NEAR(slider_->SubEndFrame(), out, perPixel);
    ASSERT_FALSE(begs.isEmpty());
    ASSERT_FALSE(ends.isEmpty());
    EXPECT_EQ(begs.last().at(0).toInt(), slider_->SubBegFrame());
    EXPECT_EQ(ends.last().at(0).toInt(), slider_->SubEndFrame());
    EXPECT_EQ(frames.size(), frameCount) << "moving a mark does not move the current frame";
    // The in mark cannot be dragged past the out mark.
    QTest::mousePress(slider_, Qt::LeftButton, {}, slider_->SubBegHandle().center());
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(slider_->XOfFrame(c.end), begHandle.y()));
    EXPECT_LE(slider_->SubBegFrame(), slider_->SubEndFrame());

    // A narrower range pulls marks and the current frame into it.
    slider_->SetCurrentFrame(c.end);
    slider_->SetRange(c.beg, c.beg + span / 4);
    EXPECT_EQ(slider_->CurrentFrame(), c.beg + span / 4);
    EXPECT_LE(slider_->SubEndFrame(), c.beg + span / 4);
    EXPECT_EQ(frames.last().at(0).toInt(), c.beg + span / 4);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FrameSliderTest,
                         ::testing::Values(SliderCase{"after the trigger", 0, 299},
                                           SliderCase{"around the trigger", -500, 499},
                                           SliderCase{"before the trigger", -1200, -1000},
                                           SliderCase{"more frames than pixels", -40000, 60000}),
                         [](const ::testing::TestParamInfo<SliderCase>& info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
