// The test bench's Optronis buttons on a camera behind the simulated client library: one frame
// snapped outside live video, live start and stop, the white balance reset, and nothing done
// for another kind of item.
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/engineering/TEngineeringWorkflow.h"
#include "virklink/engineering/TTestBench.h"
#include "virklink/settings/VirkLogs.h"
#include "virklink/widgets/TImageView.h"

#include <QPushButton>

namespace mainwindow_test {
namespace {

class OptronisBenchTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        UseSimulatedOptronis("6:mono:10.0.0.5:SN6");
    }
};

TEST_F(OptronisBenchTest, ButtonsReachTheOptronisCamera) {
    TVIRKMain& window = Window();
    auto* engineering = new TEngineeringWorkflow(window);
    ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    ASSERT_TRUE(window.SelectRow(0));
    auto* camera = dynamic_cast<TKYCCCamera*>(window.CurrentItem());
    ASSERT_NE(camera, nullptr);
    camera->SettleMs = 0;
    window.SwitchEngineeringModeOn();
    TTestBench& bench = engineering->TestBench();

    // One frame, shown as it came from the sensor; the camera logs each of the three steps.
    const int shown = window.ImageControl()->ImagesShown();
    bench.SnapCCFrameBut->click();
    EXPECT_GT(window.ImageControl()->ImagesShown(), shown);
    EXPECT_EQ(window.ImageControl()->Image().size(), camera->Buffers.MosaicImage.size());
    const QString log = MainLog();
    EXPECT_TRUE(log.contains("Go Live = 0\n")) << log.right(400).toStdString();
    EXPECT_TRUE(log.contains("Get FRame = 0\n"));
    EXPECT_TRUE(log.contains("Stop Live = 0\n"));

    // Live start and stop answer without a failure line.
    bench.CCLStartBut->click();
    bench.CCLStopBut->click();
    bench.RWBBut->click();
    EXPECT_FALSE(MainLog().contains("Can't Go live"));
    EXPECT_FALSE(MainLog().contains("Can't Go Un-live"));

    // With no current item the buttons do nothing.
    window.ItemListView()->clearSelection();
    window.CloseCamButClick();
    ASSERT_EQ(window.ItemCount(), 0);
    const qsizetype before = MainLogLength();
    bench.SnapCCFrameBut->click();
    EXPECT_EQ(MainLog().mid(before).count("Go Live"), 0);
}

} // namespace
} // namespace mainwindow_test
