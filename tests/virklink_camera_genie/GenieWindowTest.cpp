// The main window's connect procedure with a Genie camera: Aravis's fake GigE Vision camera on
// the loopback interface, found on a worker thread and added as the only item; its state
// events reach the row through the window's event routing.
#include "tests/virklink_camera_genie/GenieTestSupport.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"

#include <QLabel>
#include <QToolButton>

namespace {

using namespace mainwindow_test;

class GenieWindowTest : public MainWindowTest {};

TEST_F(GenieWindowTest, ConnectFindsTheGenieCameraAndItsEventsReachTheRow) {
    auto fake = kestryl::test::StartFakeCamera();
    ASSERT_NE(fake, nullptr);
    VIRKRegistry().IncludeE = true;
    VIRKRegistry().E10264 = 1;
    VIRKRegistry().GbufferCount = 40;
    TVIRKMain& window = ShowWindow();
    EXPECT_TRUE(window.findChild<QToolButton*>("NewConnectBut")->isEnabled());
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1) << MainLog().right(2000).toStdString();
    auto* camera = dynamic_cast<TKYGenieCamera*>(window.CurrentItem());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(ItemKindOf(*camera), TItemKind::GenieCamera);
    EXPECT_EQ(RowTexts(0).mid(0, 3), (QStringList{"Kestryl_E", "11", "KY-E"}));
    EXPECT_TRUE(MainLog().contains("Get Server : CORSTATUS_OK - E64b"));

    // The sync input: the row's mode column follows it. The fake camera triggers on rising
    // edges only, so the falling edge is refused and nothing changes.
    ASSERT_EQ(camera->SetSyncIn(true, 0), 0);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colMode], "SR");
    ASSERT_EQ(camera->SetSyncIn(false, 0), 0);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colMode], "M");
    EXPECT_EQ(camera->SetSyncIn(true, 1), -1);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colMode], "M");
    EXPECT_EQ(camera->Acquisition.SyncInMode, 0);

    // VIEW: the camera posts its state from the GUI thread, REC -> RECD from Aravis's thread.
    ASSERT_EQ(camera->SetFps(100), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return RowTexts(0)[TVIRKMain::colStatus] == "VIEW"; }, kEventTimeoutMs));
    ASSERT_EQ(camera->EnterArm(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->FramesReceived() > 30; }, kEventTimeoutMs));
    ASSERT_EQ(camera->SoftwareTrigger(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowTexts(0)[TVIRKMain::colStatus] == "RECD"; }, kEventTimeoutMs))
        << RowTexts(0).join('|').toStdString();
    EXPECT_EQ(camera->Status.State, csRecd);
    EXPECT_TRUE(MainLog().contains("KY_E Status Changed - EVENT"));

    // A second connect looks for no Genie camera while an item is open.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(window.ItemCount(), 1);
    EXPECT_TRUE(MainLog().contains("Genie camera not looked for: other items are open"));
    VIRKRegistry().IncludeE = false;
}

} // namespace
