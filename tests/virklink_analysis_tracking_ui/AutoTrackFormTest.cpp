// The Auto Tracking window in the real main window over a KYF recording of the simulated scene:
// points placed by clicks on the main image, the run driven by its timer (the test only turns
// the event loop), a lost point's pause, a marker dragged and confirmed, stop, graph and export.

#include "tests/virklink_analysis_tracking/SceneKyf.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/analysis/tracking/ui/TAutoTrackForm.h"
#include "virklink/analysis/tracking/ui/TQRZShape.h"
#include "virklink/analysis/tracking/ui/TQuickGraphFrm.h"
#include "virklink/analysis/tracking/ui/TTrackingPart.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace tracking;

namespace {

constexpr int kWaitMs = 60000;

class AutoTrackFormTest : public mainwindow_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        scene_.frames = 60;
        ASSERT_EQ(scene_.Write(dir_.filePath("scene.kyf").toStdString()), "");
        part_ = new TTrackingPart(Window());
        window_->show();
        auto camera = TVIRKFILECAM::CreateFromFile(dir_.filePath("scene.kyf"));
        ASSERT_EQ(camera->ParseHeader(), 0);
        window_->AddFileItem(std::move(camera));
        ASSERT_NE(window_->CurrentItem(), nullptr);
        form_ = part_->ShowAutoTracking();
        ASSERT_TRUE(form_->ShowFrame(0));
        QApplication::processEvents();
    }

    void TearDown() override {
        CloseMessages();
        MainWindowTest::TearDown();
    }

    // Answers every open question or message with `button`.
    static void CloseMessages(QMessageBox::StandardButton button = QMessageBox::Ok) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                if (QAbstractButton* b = box->button(button))
                    b->click();
                else
                    box->done(0);
            }
        QApplication::processEvents();
    }

    // Places a point with tool `tool` by a click on the main image at frame position (x, y).
    TTrackingPoint* Place(int tool, double x, double y) {
        form_->PlaceButtons[tool]->click();
        const QPointF at = form_->ToScreen(x, y);
        QTest::mouseClick(window_->ImageControl(), Qt::LeftButton, {}, at.toPoint());
        TTrackingSession* s = form_->Session();
        return s->Points().empty() ? nullptr : s->Points().back().point.get();
    }

    bool WaitUntilIdleOrPaused() {
        TTrackingSession* s = form_->Session();
        return QTest::qWaitFor([s] { return !s->Running() || s->Paused(); }, kWaitMs);
    }

    SceneKyf scene_;
    TTrackingPart* part_ = nullptr;
    TAutoTrackForm* form_ = nullptr;
};

TEST_F(AutoTrackFormTest, PlacesByClicksRunsOnItsTimerAndShowsTheResults) {
    EXPECT_EQ(part_->MenuCommand()->text(), "Auto Tracking");
    // Nothing to track yet.
    form_->AutoTrackBut->click();
    EXPECT_EQ(OperatorMessages(), QStringList{"There are no Points to be tracked"});
    EXPECT_FALSE(form_->AutoTrackBut->isChecked());
    CloseMessages();

    double sx = 0, sy = 0;
    scene_.SpotCentre(0, sx, sy);
    TTrackingPoint* spot = Place(tmLightSpot, sx + 0.7, sy - 0.6);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->name, "Point 0");
    // Clicks land within a screen pixel of the frame position (the image is shown scaled).
    EXPECT_NEAR(static_cast<double>(spot->SampleAt(0)->x), sx, 1.5);
    spot->templateWidth = spot->templateHeight = 21;
    spot->spotPercent = 30;
    spot->RecomputeSearchArea();
    spot->Place(LumaImage(window_->CurrentItem()->Buffers.DisplayImage), 0, sx, sy);
    double ex = 0, ey = 0;
    scene_.MarkerEnd(0, ex, ey);
    TTrackingPoint* end = Place(tmCorrelation, ex, ey);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(form_->Session()->Points().size(), 2u);
    ASSERT_NE(form_->Marker(0), nullptr);
    EXPECT_TRUE(form_->Marker(0)->isVisible());
    EXPECT_EQ(form_->Marker(0)->Shape(), stMPconfirm);

    // The run goes frame by frame on the window's timer: the test only lets events happen.
    form_->AutoTrackBut->click();
    EXPECT_TRUE(form_->AutoTrackBut->isChecked());
    EXPECT_EQ(form_->AutoTrackBut->text(), "Stop Tracking");
    EXPECT_TRUE(form_->MessagePanel->isVisible());
    ASSERT_TRUE(WaitUntilIdleOrPaused());
    EXPECT_FALSE(form_->Session()->Running()) << form_->PanelText().toStdString();
    EXPECT_FALSE(form_->AutoTrackBut->isChecked());
    EXPECT_EQ(form_->AutoTrackBut->text(), "Auto Track");
    EXPECT_EQ(form_->ShownFrame(), scene_.frames - 1);
    for (const TrackSample& s : spot->samples) {
        ASSERT_TRUE(s.hasData) << s.frame;
        scene_.SpotCentre(s.frame, sx, sy);
        EXPECT_NEAR(s.x, sx, 0.5) << s.frame;
        EXPECT_NEAR(s.y, sy, 0.5) << s.frame;
    }
    // The markers stand on the shown frame's positions.
    const QPointF screen = form_->ToScreen(spot->samples.back().x, spot->samples.back().y);
    EXPECT_LE((QRectF(form_->Marker(0)->geometry()).center() - screen).manhattanLength(), 2.0);

    // Results: a graph of the position, and the CSV.
    EXPECT_TRUE(form_->ResultButtons[0]->isEnabled());
    form_->PointList->clearSelection();
    form_->PointList->topLevelItem(0)->setSelected(true);
    form_->ResultButtons[0]->click();
    ASSERT_NE(form_->Graph(), nullptr);
    EXPECT_EQ(form_->Graph()->windowTitle(), "VIRK Link Graph - Point 0 : Position");
    EXPECT_EQ(form_->Graph()->Chart()->title(), "Position");
    EXPECT_EQ(form_->Graph()->SegmentCount(), 1);
    form_->ResultButtons[2]->click(); // velocity: the ends are missing, one run in between
    EXPECT_EQ(form_->Graph()->SegmentCount(), 1);
    spot->ClearSample(10);
    form_->ResultButtons[0]->click(); // a gap splits the line
    EXPECT_EQ(form_->Graph()->SegmentCount(), 2);
    const QString csv = dir_.filePath("spot.csv");
    EXPECT_EQ(form_->ExportCsv(csv), "");
    EXPECT_TRUE(QFile::exists(csv));
}

TEST_F(AutoTrackFormTest, ALostPointPausesAndResumesAtTheSameFrameAfterConfirm) {
    // A quadrant point on the plain background: the first tracked frame loses it.
    TTrackingPoint* lost = Place(tmQuadrant, 100.5, 400.5);
    ASSERT_NE(lost, nullptr);
    form_->AutoTrackBut->click();
    ASSERT_TRUE(WaitUntilIdleOrPaused());
    ASSERT_TRUE(form_->Session()->Paused());
    EXPECT_TRUE(form_->AutoTrackBut->isChecked()); // a pause keeps the run
    EXPECT_TRUE(form_->PanelText().startsWith("Point 0 is LOST (")) << form_->PanelText().toStdString();
    EXPECT_TRUE(form_->PanelText().contains("Auto Tracking Frame # 1"));
    const int pausedAt = form_->ShownFrame();
    EXPECT_EQ(pausedAt, 1);

    // The user drags the marker 8 screen pixels right and confirms: the run goes on from here.
    TQRZShape* marker = form_->Marker(0);
    ASSERT_NE(marker, nullptr);
    const QPoint start = marker->rect().center();
    QTest::mousePress(marker, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(marker, start + QPoint(step, 0));
    QTest::mouseRelease(marker, Qt::LeftButton, {}, start + QPoint(8, 0));
    EXPECT_EQ(lost->markState, msUnconfirmed);
    EXPECT_GT(static_cast<double>(lost->x), 100.5);
    // A quadrant target is nowhere: make the point a correlation point so the run can go on.
    lost->method = tmCorrelation;
    form_->ConfirmBut->click();
    EXPECT_FALSE(form_->Session()->Paused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->ShownFrame() > pausedAt; }, kWaitMs));
    ASSERT_TRUE(lost->HasData(pausedAt));
    EXPECT_GT(lost->SampleAt(pausedAt)->x, 100.5); // where the user put it

    // Stop in the middle: the button comes up and no frame stays half tracked.
    ASSERT_TRUE(form_->Session()->Running()) << "the run ended before it could be stopped";
    form_->AutoTrackBut->click();
    EXPECT_FALSE(form_->Session()->Running());
    EXPECT_FALSE(form_->AutoTrackBut->isChecked());
    EXPECT_FALSE(form_->MessagePanel->isVisible());
    const int shown = form_->ShownFrame();
    for (int f = 0; f < shown; ++f)
        EXPECT_TRUE(lost->HasData(f)) << f;
}

TEST_F(AutoTrackFormTest, ToolsRefuseTheThirteenthPointAndStartNeedsConfirmedPoints) {
    for (int k = 0; k < kMaxTrackingPoints; ++k)
        ASSERT_NE(Place(tmCorrelation, 40.5 + 30 * k, 300.5), nullptr);
    form_->PlaceButtons[tmCorrelation]->click();
    EXPECT_FALSE(form_->PlaceButtons[tmCorrelation]->isChecked());
    EXPECT_EQ(OperatorMessages(), QStringList{"Maximum Tracking Points is 12"});
    CloseMessages();

    form_->Session()->MovePoint(3, 130, 300);
    form_->AutoTrackBut->click();
    EXPECT_EQ(OperatorMessages(), QStringList{"Please confirm all the points before start tracking."});
    EXPECT_FALSE(form_->AutoTrackBut->isChecked());
    EXPECT_EQ(form_->ShownFrame(), 0);
    CloseMessages();
}

} // namespace
