// Engineering mode in the main window against a real simulated camera: what it shows, the test
// bench buttons, and the debug auto run cycling arm, software trigger and save.
#include "common/kyf/KyfReader.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/engineering/TDebugAutoRun.h"
#include "virklink/engineering/TEngineeringWorkflow.h"
#include "virklink/engineering/TTestBench.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/review/ui/TReviewPanel.h"
#include "virklink/review/ui/TReviewWorkflow.h"
#include "virklink/settings/VirkLogs.h"
#include "virklink/widgets/TImageView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

using mainwindow_test::kConnectTimeoutMs;
using mainwindow_test::kEventTimeoutMs;

class EngineeringWindow : public mainwindow_test::MainWindowTest {
protected:
    // One simulated camera, the window with the record controls and engineering mode's controls
    // as the program wires them, connected and the camera selected.
    void StartWindow() {
        StartCamera();
        TVIRKMain& window = Window();
        new TRecordWorkflow(window);
        review_ = new TReviewWorkflow(window);
        engineering_ = new TEngineeringWorkflow(window);
        ShowWindow();
        ASSERT_TRUE(Connect());
        ASSERT_EQ(window.ItemCount(), 1);
        ASSERT_TRUE(window.SelectRow(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Camera().Status.State == csReady; }, kEventTimeoutMs));
    }

    TVIRKCamera& Camera() { return *dynamic_cast<TVIRKCamera*>(Window().CurrentItem()); }

    bool TabVisible(const QString& title) {
        QTabWidget* pages = Window().PageControl();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == title)
                return pages->isTabVisible(i);
        ADD_FAILURE() << "no page " << title.toStdString();
        return false;
    }

    // Lines of the camera call log naming `call`.
    int CallCount(const QString& call) {
        QFile log(VIRKRegistry().DebugPath + QLatin1String(TVIRKLogs::kCallLogName));
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        return QString::fromUtf8(log.readAll()).count(call);
    }

    TEngineeringWorkflow* engineering_ = nullptr; // owned by the window
    TReviewWorkflow* review_ = nullptr;           // owned by the window
};

TEST_F(EngineeringWindow, ControlsAppearWithEngineeringModeAndStay) {
    StartWindow();
    TTestBench& bench = engineering_->TestBench();
    TDebugAutoRun& autoRun = engineering_->DebugAutoRun();
    EXPECT_FALSE(TabVisible("Debug"));
    EXPECT_FALSE(TabVisible("Advanced"));
    EXPECT_TRUE(autoRun.Group()->isHidden());
    EXPECT_TRUE(bench.PixelClockGroup()->isHidden());

    // Ctrl+Alt+U, as the operator types it.
    QTest::keyClick(&Window(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(Window().EngineeringMode());
    EXPECT_TRUE(TabVisible("Debug"));
    EXPECT_TRUE(TabVisible("Advanced"));
    EXPECT_FALSE(autoRun.Group()->isHidden());
    EXPECT_FALSE(bench.PixelClockGroup()->isHidden());

    // Another selection changes nothing of it.
    Window().ItemListView()->clearSelection();
    ASSERT_TRUE(Window().SelectRow(0));
    EXPECT_TRUE(TabVisible("Debug"));
    EXPECT_TRUE(TabVisible("Advanced"));
}

TEST_F(EngineeringWindow, TestBenchButtonsActOnTheCurrentCamera) {
    StartWindow();
    Window().SwitchEngineeringModeOn();
    TTestBench& bench = engineering_->TestBench();
    TVIRKCamera& camera = Camera();

    // Colour smoothing starts on; one press switches it off and offers it back.
    ASSERT_TRUE(camera.Display.SmoothColour);
    EXPECT_EQ(bench.LowPassBut->text(), "No  Low Pass");
    bench.LowPassBut->click();
    EXPECT_FALSE(camera.Display.SmoothColour);
    EXPECT_EQ(bench.LowPassBut->text(), "Use Low Pass");
    bench.LowPassBut->click();
    EXPECT_TRUE(camera.Display.SmoothColour);
    EXPECT_EQ(bench.LowPassBut->text(), "No Low Pass");

    const bool subtracting = camera.Display.SubtractBlack;
    bench.UseBlackFrameBut->click();
    EXPECT_NE(camera.Display.SubtractBlack, subtracting);
    EXPECT_EQ(bench.UseBlackFrameBut->text(),
              camera.Display.SubtractBlack ? "Don't Use Black frame" : "Use Black Frame");

    // The edge choice sends the cleared mode, then the edge; "BROC" the cleared mode only.
    struct Case {
        int edge;
        int calls;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 1}}) {
        const int before = CallCount("VIRK_SetTriggerArmMode");
        bench.TriggerRadioGroup->button(c.edge)->setChecked(true);
        bench.TriggerModeBut->click();
        EXPECT_EQ(CallCount("VIRK_SetTriggerArmMode") - before, c.calls) << "edge " << c.edge;
    }

    // The pixel clock goes to the current camera.
    bench.PixelClockSpin->setValue(12345);
    EXPECT_EQ(camera.PixelClock, 12345);

    // "Size of Seg rec" names the control record's size.
    bench.SegRecSizeBut->click();
    EXPECT_TRUE(OperatorMessages().contains("136")) << OperatorMessages().join('|').toStdString();
    CloseOperatorMessages();

    // "Button3" writes the frame's values, one decimal number a line (of a live frame).
    Window().Hooks.AllCamerasToView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !camera.Buffers.Frame.Pixels.empty(); }, kEventTimeoutMs));
    bench.FrameDumpBut->click();
    QFile dump(VIRKRegistry().DebugPath + "framedump.txt");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(dump.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(static_cast<size_t>(lines.size()), camera.Buffers.Frame.Pixels.size());
    EXPECT_EQ(lines.first().toInt(), camera.Buffers.Frame.Pixels.front());
    EXPECT_EQ(lines.last().toInt(), camera.Buffers.Frame.Pixels.back());
}

TEST_F(EngineeringWindow, ZoomAndImagePairButtons) {
    StartWindow();
    Window().SwitchEngineeringModeOn();
    TTestBench& bench = engineering_->TestBench();
    TVIRKCamera& camera = Camera();

    bench.Zoom1000But->click();
    EXPECT_DOUBLE_EQ(Window().ImageControl()->Scale(), 10.0);
    EXPECT_EQ(review_->Panel().ZoomLabel->text(), "1000%");

    // The flag flips with every press and the caption offers the other state.
    ASSERT_FALSE(camera.Display.ImagePair);
    for (const bool on : {true, false}) {
        bench.ImagePairBut->click();
        EXPECT_EQ(camera.Display.ImagePair, on);
        EXPECT_EQ(bench.ImagePairBut->text(), on ? "DXImagePair OFF" : "DXImagePair ON");
    }
}

TEST_F(EngineeringWindow, DebugAutoRunSavesEveryCycleUntilAborted) {
    StartWindow();
    Window().SwitchEngineeringModeOn();
    TDebugAutoRun& autoRun = engineering_->DebugAutoRun();
    QTemporaryDir saveDir;
    ASSERT_TRUE(saveDir.isValid());

    // Software trigger after 0 s + a drawn second; numbered files.
    autoRun.SetRandomSource([](int32_t) { return 0; });
    autoRun.SavePathEdit->setText(saveDir.path() + '/');
    autoRun.SaveStartSpin->setValue(-5);
    autoRun.SaveEndSpin->setValue(20);
    autoRun.OverwriteCheck->setChecked(false);
    autoRun.WaitForHwTriggerCheck->setChecked(false);
    EXPECT_TRUE(autoRun.MinDelaySpin->isEnabled());
    autoRun.MinDelaySpin->setValue(0);
    autoRun.MaxDelaySpin->setValue(1);

    autoRun.GoBut->click();
    ASSERT_TRUE(autoRun.Running()) << autoRun.StatusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoRun.CycleCount() >= 2; }, 4 * kConnectTimeoutMs))
        << autoRun.StatusText().toStdString();
    autoRun.AbortBut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !autoRun.Running(); }, kConnectTimeoutMs));
    EXPECT_TRUE(autoRun.StatusText().startsWith("ABORTED")) << autoRun.StatusText().toStdString();

    for (const char* name : {"Autorun0000.kyf", "Autorun0001.kyf"}) {
        const QString path = saveDir.filePath(name);
        kestryl::kyf::KyfReader reader;
        ASSERT_TRUE(reader.open(path.toStdString())) << name << ": " << reader.error();
        // -5..20 of a recording that holds them: 26 frames.
        EXPECT_EQ(reader.info().frameCount, 26) << name;
    }
}

TEST_F(EngineeringWindow, DebugAutoRunNeedsAVirkCamera) {
    Window();
    engineering_ = new TEngineeringWorkflow(Window());
    ShowWindow();
    Window().SwitchEngineeringModeOn();
    engineering_->DebugAutoRun().GoBut->click();
    EXPECT_FALSE(engineering_->DebugAutoRun().Running());
    EXPECT_TRUE(OperatorMessages().contains("Please Connect camera First!"));
    CloseOperatorMessages();
}

} // namespace
