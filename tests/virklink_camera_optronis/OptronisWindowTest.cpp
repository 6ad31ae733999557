// The main window's connect procedure in a mixed lab: a VIRK camera (a brisa process) and two
// Optronis cameras behind the simulated client library. Rows, a second connect, the camera
// events of the Optronis cameras, and a camera found holding a recording.
#include "tests/virklink_mainwindow/MainWindowFixture.h"

#include "virklink/camera/optronis/TKYCCCamera.h"

namespace mainwindow_test {
namespace {

class OptronisWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        UseSimulatedOptronis("6:colour:10.0.0.5:SN6;7:mono");
    }
};

TEST_F(OptronisWindowTest, ConnectFindsOptronisCamerasBesideVirkOnesAndKeepsAHeldRecording) {
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(MainLog().contains("not available in this version"));
    ASSERT_EQ(window.ItemCount(), 3);
    struct Row {
        int row;
        const char* nickname;
        const char* id;
        const char* type;
    };
    for (const Row& r : {Row{1, "CC Camera1", "0", "1280 CC"}, Row{2, "CC Camera2", "1", "2300 CC"}}) {
        const QStringList texts = RowTexts(r.row);
        EXPECT_EQ(texts.value(TVIRKMain::colNickname), r.nickname);
        EXPECT_EQ(texts.value(TVIRKMain::colNickname + 1), r.id);
        EXPECT_EQ(texts.value(TVIRKMain::colNickname + 2), r.type);
        EXPECT_EQ(texts.value(TVIRKMain::colStatus), "READY") << texts.join('|').toStdString();
    }
    auto* cc = dynamic_cast<TKYCCCamera*>(window.Items()[1]);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->IpAddress, "10.0.0.5");
    EXPECT_EQ(window.CurrentItem(), window.Items()[2]);

    // A second connect adds nothing: the Optronis cameras are open already.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(window.ItemCount(), 3);
    EXPECT_TRUE(MainLog().contains("Camera Already Connected\n"));

    // Record on the first Optronis camera; its state changes arrive as camera events.
    cc->SettleMs = 0;
    cc->SetFps(2000);
    cc->MaxFramesOverride = 21;
    ASSERT_EQ(cc->EnterArm(), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return MainLog().contains("CC EVENT Status : 2\n"); }, kEventTimeoutMs));
    QTest::qWait(50); // the pre-trigger frames fill at 2000 frames per second
    ASSERT_EQ(cc->SoftwareTrigger(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cc->GetStatus() == csRecd; }, kEventTimeoutMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return MainLog().contains("CC EVENT Status : 4\n"); }, kEventTimeoutMs));
    EXPECT_TRUE(MainLog().contains("CC Status Changed - EVENT\nCC EVENT Camera ID : 0\n"));

    // Closed and connected again, the camera is found holding the recording: shown as RECD.
    window_.reset();
    TVIRKMain& again = ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(again.ItemCount(), 3);
    auto* held = dynamic_cast<TKYCCCamera*>(again.Items()[1]);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->HasSequence);
    EXPECT_EQ(held->Status.State, csRecd);
    EXPECT_EQ(RowTexts(1).value(TVIRKMain::colStatus), "RECD");
    EXPECT_EQ(held->Segment.FirstFrame, 1 - held->PreTriggerFrames);
    EXPECT_EQ(held->Segment.LastFrame, 21 - held->PreTriggerFrames - 1);
    EXPECT_TRUE(MainLog().contains("Sequence Found - No Reset\n"));
}

} // namespace
} // namespace mainwindow_test
