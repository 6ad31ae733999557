// Review and playback in a real main window: recording files written by the application's KYF
// writer (and an AVI exported from one by the export engine) are opened as items, shown, marked
// and played on the real play timer. Frames are checked against the pixels the file holds.

#include "tests/virklink_camera_file/KyfTestFile.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/mainwindow/TOwnerForm.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/review/export/ExportFrames.h"
#include "virklink/review/ui/ReviewRules.h"
#include "virklink/review/ui/TFullScreenForm.h"
#include "virklink/review/ui/TReviewPanel.h"
#include "virklink/review/ui/TReviewWorkflow.h"
#include "virklink/widgets/TFrameSlider.h"
#include "virklink/widgets/TImageView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <map>

namespace {

using mainwindow_test::kEventTimeoutMs;

// Builds on the main-window fixture. It creates the review workflow only when a test first asks
// for it, and it keeps each KYF file it writes by path, so that the pixels an item shows can be
// checked against what that file holds for a frame.
class ReviewWorkflowTest : public mainwindow_test::MainWindowTest {
protected:
    // The first call makes a TRecordWorkflow and then a TReviewWorkflow on the window, and shows
    // the window. Later calls return the same workflow. Neither object is deleted here.
    TReviewWorkflow& Review() {
        if (review_ == nullptr) {
            new TRecordWorkflow(Window());
            review_ = new TReviewWorkflow(Window());
            ShowWindow();
        }
        return *review_;
    }
    TReviewPanel& Panel() { return Review().Panel(); }
    TFrameSlider& Slider() { return *Panel().ExSlider1; }

    // Writes a KYF test file with the given frame range and rate into the test directory. Write
    // must return an empty error text. The file is recorded under its path for ExpectHolds.
    QString WriteKyf(const QString& name, int first, int last, int fps = 1000) {
        KyfTestFile file;
        file.firstFrame = first;
        file.lastFrame = last;
        file.fps = fps;
        const QString path = dir_.filePath(name);
        EXPECT_EQ(file.Write(path.toStdString()), "");
        files_[path] = file;
        return path;
    }
    // Returns the window's current item after the open. The tests take this to be the item just
    // opened, and one test checks that directly.
    TBaseCamera* Open(const QString& path) {
        EXPECT_TRUE(Review().OpenRecordingFile(path));
        return Window().CurrentItem();
    }
    // The frame the item holds is frame `frame` of its file.
    void ExpectHolds(const TBaseCamera& item, const QString& path, int frame) {
        EXPECT_EQ(item.Segment.CurrentFrame, frame);
        EXPECT_EQ(item.Buffers.Frame.Pixels, files_.at(path).Pixels(frame)) << "frame " << frame;
    }
    // A rate of 1000 gives a 1 ms play interval.
    void FastPlayback() { Panel().Playratespin->setValue(1000); }
    // True once playback has stopped; false if it is still playing when the event timeout runs
    // out.
    bool WaitStopped() {
        return QTest::qWaitFor([&] { return !Review().Playing(); }, kEventTimeoutMs);
    }
    // Key presses go to the image control, where the review hot keys are tested.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window().ImageControl(), static_cast<Qt::Key>(key), modifiers);
    }

    TReviewWorkflow* review_ = nullptr;
    std::map<QString, KyfTestFile> files_;
};

// Collects the frame number from each FrameShown emission, which is the signal's second argument,
// in the order the signals arrived.
std::vector<int> FramesOf(const QSignalSpy& spy) {
    std::vector<int> frames;
    for (const QList<QVariant>& call : spy)
        frames.push_back(call.at(1).toInt());
    return frames;
}

// A KYF file covering -500..499 is played between the marks -20 and 20 at the fastest rate. Each
// case checks the exact frames shown and the state left behind.
TEST_F(ReviewWorkflowTest, PlaybackStopsAtMarksAndLoopsBetweenThem) {
    const QString path = WriteKyf("around.kyf", -500, 499);
    TBaseCamera* item = Open(path);
    ASSERT_NE(item, nullptr);
    // The file opens on its download start, the whole recording marked.
    EXPECT_EQ(Slider().BegFrame(), -500);
    EXPECT_EQ(Slider().EndFrame(), 499);
    EXPECT_EQ(Slider().CurrentFrame(), -500);
    ExpectHolds(*item, path, -500);
    Review().SetMarkedRange(-20, 20);
    EXPECT_EQ(Panel().MarkinEdit->text(), "-20");
    EXPECT_EQ(Panel().Markoutedit->text(), "20");
    FastPlayback();

    struct Case {
        const char* what;
        int start;
        std::vector<QToolButton*> presses;
        std::vector<int> expected; // frames shown after the start, in order (loops: a window of them)
        bool loops;
    };
    TReviewPanel& p = Panel();
    // The start frame is already shown before the spy exists, so forwards from -20 expects -19..20
    // (40 frames) and backwards from 20 expects 19..-20.
    std::vector<int> forwards, backwards;
    for (int f = -19; f <= 20; ++f)
        forwards.push_back(f);
    for (int f = 19; f >= -20; --f)
        backwards.push_back(f);
    // Pressing a play button twice selects that direction's loop. With loops, only the first four
    // frames are compared, and they cross the mark: 19, 20, then -20.
    const Case cases[] = {
        {"forwards from mark-in stops on mark-out", -20, {p.PlayBut}, forwards, false},
        {"forwards from mark-out stops at once", 20, {p.PlayBut}, {}, false},
        {"backwards from mark-out stops on mark-in", 20, {p.PlayBackBut}, backwards, false},
        {"forwards loop goes on at mark-in", 18, {p.PlayBut, p.PlayBut}, {19, 20, -20, -19}, true},
        {"backwards loop goes on at mark-out", -18, {p.PlayBackBut, p.PlayBackBut}, {-19, -20, 20, 19}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Review().ShowFrame(c.start);
        // The spy is made after ShowFrame, so the start frame is not among the frames it records.
        QSignalSpy shown(&Window(), &TVIRKMain::FrameShown);
        for (QToolButton* press : c.presses)
            press->click();
        EXPECT_TRUE(Review().Playing());
        if (!c.loops) {
            ASSERT_TRUE(WaitStopped());
            EXPECT_EQ(FramesOf(shown), c.expected);
        } else {
            EXPECT_EQ(Review().PlayState(),
                      c.presses.front() == p.PlayBut ? psLoopForwards : psLoopBackwards);
            EXPECT_EQ(p.PlayStateShown(), Review().PlayState());
            // A loop never stops by itself, so the test waits for six frames, presses Stop and
            // compares the earliest ones.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 6; }, kEventTimeoutMs));
            p.StopBut->click();
            std::vector<int> frames = FramesOf(shown);
            // Keeps only as many leading frames as the case lists; any frames shown after them are
            // dropped.
            frames.resize(c.expected.size());
            EXPECT_EQ(frames, c.expected);
        }
        EXPECT_FALSE(Review().Playing());
        EXPECT_EQ(Review().PlayState(), psStopped);
        EXPECT_EQ(p.PlayStateShown(), psStopped);
        // What is shown is what the file holds for the frame the slider is on.
        ExpectHolds(*item, path, Slider().CurrentFrame());
        EXPECT_EQ(p.CurFrameEdit->text(), QString::number(Slider().CurrentFrame()));
        EXPECT_EQ(Window().ImageControl()->Image(), item->Buffers.DisplayImage);
    }
}

// At a 1 ms interval, a FrameShown handler that busy-waits 5 ms makes each frame take longer than
// a tick. With SkipFramesCheck on, the play step is expected to grow past 1, so frames shown one
// after another are more than one apart.
TEST_F(ReviewWorkflowTest, LockGrowsThePlayStepWhenFramesTakeLongerThanTheInterval) {
    const QString path = WriteKyf("slow-display.kyf", 0, 999);
    TBaseCamera* item = Open(path);
    ASSERT_NE(item, nullptr);
    FastPlayback(); // 1 ms interval
    // A display that needs 5 ms per frame (a slow screen, a busy machine).
    QObject::connect(&Window(), &TVIRKMain::FrameShown, &Window(), [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 5) {
        }
    });
    Panel().SkipFramesCheck->click();
    ASSERT_TRUE(Panel().SkipFramesCheck->isChecked());
    QSignalSpy shown(&Window(), &TVIRKMain::FrameShown);
    Panel().PlayBut->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Review().PlayStep() > 1 && shown.size() > 8; }, kEventTimeoutMs));
    Panel().StopBut->click();
    const std::vector<int> frames = FramesOf(shown);
    // Compares the last two frames shown; their gap is the step the later ticks used.
    EXPECT_GT(frames.back() - frames[frames.size() - 2], 1) << "later ticks skip frames";
    // Unchecked: one frame per tick again.
    Panel().SkipFramesCheck->click();
    EXPECT_EQ(Review().PlayStep(), 1);
    EXPECT_EQ(Review().PlayInterval(), 1);
    ExpectHolds(*item, path, Slider().CurrentFrame());
}

// Cases run in order on a shared panel. Pair mode, once chosen, stays on for the cases after it
// until single frames are chosen again.
TEST_F(ReviewWorkflowTest, StepsRewindToEndPairModeAndHotKeys) {
    const QString path = WriteKyf("steps.kyf", -500, 499);
    TBaseCamera* item = Open(path);
    ASSERT_NE(item, nullptr);
    Review().SetMarkedRange(-20, 20);
    // Engineering mode makes the double-exposure group visible, and its pair-mode buttons are used
    // below.
    Window().SwitchEngineeringModeOn();
    EXPECT_TRUE(Panel().DoubleExposureGroup->isVisible());
    TReviewPanel& p = Panel();

    struct Case {
        const char* what;
        int start;
        std::function<void()> action;
        int expect;
    };
    const auto click = [](QAbstractButton* b) { return [b] { b->click(); }; };
    // Clicks the button with id `mode` in the DXPMSBX group: 1 gives steps of 2 and 0 gives steps
    // of 1.
    const auto pairMode = [&](int mode) { return [&, mode] { p.DXPMSBX->button(mode)->click(); }; };
    // Rewind and To End first go to the nearer mark. From the mark itself, or from beyond it, they
    // go to the file's first or last frame. On that frame they stay.
    const Case cases[] = {
        {"step forwards", 0, click(p.StepFBut), 1},
        {"step backwards", 0, click(p.StepBBut), -1},
        {"step stops at the last frame", 499, click(p.StepFBut), 499},
        {"rewind goes to mark-in", 5, click(p.RewindBtn), -20},
        {"rewind on mark-in goes to the first frame", -20, click(p.RewindBtn), -500},
        {"rewind on the first frame stays", -500, click(p.RewindBtn), -500},
        {"rewind before mark-in goes to the first frame", -100, click(p.RewindBtn), -500},
        {"to end goes to mark-out", 5, click(p.EndBut), 20},
        {"to end on mark-out goes to the last frame", 20, click(p.EndBut), 499},
        {"to end on the last frame stays", 499, click(p.EndBut), 499},
        {"Alt+Left presses Rewind", 5, [&] { Key(Qt::Key_Left, Qt::AltModifier); }, -20},
        {"Alt+Right presses To End", 5, [&] { Key(Qt::Key_Right, Qt::AltModifier); }, 20},
        {"Right steps forwards", 5, [&] { Key(Qt::Key_Right); }, 6},
        {"Left steps backwards", 5, [&] { Key(Qt::Key_Left); }, 4},
        {"pair mode AND", 0, pairMode(1), 0},
        {"pair mode steps forwards by 2", 0, click(p.StepFBut), 2},
        {"pair mode steps backwards by 2", 0, click(p.StepBBut), -2},
        {"back to single frames", 0, pairMode(0), 0},
        {"single frames step by 1", 0, click(p.StepFBut), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Review().ShowFrame(c.start);
        c.action();
        EXPECT_EQ(Slider().CurrentFrame(), c.expect);
        EXPECT_EQ(p.CurFrameEdit->text(), QString::number(c.expect));
        // The pixel check is made only while BlendMode is 0. After the loop, BlendMode is expected
        // to be 0 again once single frames are restored.
        if (item->Display.BlendMode == 0)
            ExpectHolds(*item, path, c.expect);
    }
    EXPECT_EQ(item->Display.BlendMode, 0);

    // Space plays and stops; the arrows change the play rate while playing.
    Review().ShowFrame(-20);
    // Rate 2 gives a 500 ms interval. During play, Right raises the rate to 3, which gives 333 ms.
    p.Playratespin->setValue(2);
    Key(Qt::Key_Space);
    EXPECT_TRUE(Review().Playing());
    EXPECT_EQ(Review().PlayInterval(), 500);
    Key(Qt::Key_Right);
    EXPECT_EQ(p.Playratespin->value(), 3);
    EXPECT_EQ(Review().PlayInterval(), 333);
    Key(Qt::Key_Space);
    EXPECT_FALSE(Review().Playing());
    // Alt+I / Alt+O mark the current frame.
    Review().ShowFrame(-7);
    Key(Qt::Key_I, Qt::AltModifier);
    Review().ShowFrame(9);
    Key(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(item->Segment.SaveStart, -7);
    EXPECT_EQ(item->Segment.SaveEnd, 9);
}

// Two files are open and the second is current. A Shift-click on Mark In marks both items, while a
// plain click on Mark Out changes only the current item.
TEST_F(ReviewWorkflowTest, ShiftMarksEveryOpenItemAndRangeFollowsSelection) {
    const QString first = WriteKyf("first.kyf", -500, 499);
    const QString second = WriteKyf("second.kyf", 0, 299);
    TBaseCamera* a = Open(first);
    TBaseCamera* b = Open(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Window().CurrentItem(), b);
    EXPECT_EQ(Slider().BegFrame(), 0);
    EXPECT_EQ(Slider().EndFrame(), 299);

    Review().ShowFrame(5);
    QTest::mouseClick(Panel().Markinbut, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(b->Segment.SaveStart, 5);
    EXPECT_EQ(a->Segment.SaveStart, 5) << "Shift marks every open item";
    Review().ShowFrame(100);
    QTest::mouseClick(Panel().Markoutbut, Qt::LeftButton);
    EXPECT_EQ(b->Segment.SaveEnd, 100);
    // Item a keeps its own last frame, 499, as its SaveEnd.
    EXPECT_EQ(a->Segment.SaveEnd, 499) << "without Shift only the current item";
    EXPECT_EQ(Panel().MarkinEdit->text(), "5");
    EXPECT_EQ(Panel().Markoutedit->text(), "100");
    EXPECT_EQ(Slider().SubBegFrame(), 5);
    EXPECT_EQ(Slider().SubEndFrame(), 100);

    // Selecting the other item resets the slider to its range and marks.
    ASSERT_TRUE(Window().SelectRow(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().CurrentItem() == a; }, kEventTimeoutMs));
    EXPECT_EQ(Slider().BegFrame(), -500);
    EXPECT_EQ(Slider().EndFrame(), 499);
    EXPECT_EQ(Slider().SubBegFrame(), 5);
    EXPECT_EQ(Slider().SubEndFrame(), 499);
    EXPECT_EQ(Panel().MarkinEdit->text(), "5");
}

// The file covers 0..5000, which is 5001 frames, and the whole recording is marked on open, so the
// lock is on. Setting Mark Out at 4999 leaves 5000 frames and releases it. The spy exists before
// the open, so the first change, to true, is counted as well.
TEST_F(ReviewWorkflowTest, MoreThan5000MarkedFramesLockSubSampled) {
    const QString path = WriteKyf("long.kyf", 0, 5000);
    Review();
    QSignalSpy changes(&Window(), &TVIRKMain::SubSampledRuleChanged);
    ASSERT_NE(Open(path), nullptr);
    EXPECT_TRUE(Window().SubSampledLocked()) << "5001 frames marked";
    Review().ShowFrame(4999);
    Panel().Markoutbut->click();
    EXPECT_FALSE(Window().SubSampledLocked()) << "5000 frames marked";
    // Dragging the out mark back to the last frame locks it again.
    Slider().SetCurrentFrame(0);
    const QPoint handle = Slider().SubEndHandle().center();
    QTest::mousePress(&Slider(), Qt::LeftButton, {}, handle);
    // The release point lies past the slider's right edge, and the out mark is expected to land on
    // the last frame, 5000.
    QTest::mouseRelease(&Slider(), Qt::LeftButton, {}, QPoint(Slider().width() + 20, handle.y()));
    EXPECT_EQ(Slider().SubEndFrame(), 5000);
    EXPECT_EQ(Window().CurrentItem()->Segment.SaveEnd, 5000);
    EXPECT_TRUE(Window().SubSampledLocked());
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
    EXPECT_EQ(changes.at(2).at(0).toBool(), true);
}

// The test file's frames are 8x6 pixels. Its frame count is 999, and a file shows no time text.
TEST_F(ReviewWorkflowTest, InfoPanelZoomCopyFrameAndFullScreen) {
    const QString path = WriteKyf("info.kyf", -500, 499);
    TBaseCamera* item = Open(path);
    ASSERT_NE(item, nullptr);
    TReviewPanel& p = Panel();
    EXPECT_EQ(p.ImageSizeEdit->text(), "8x6");
    EXPECT_EQ(p.AvailFramesEdit->text(), "999");
    EXPECT_EQ(p.AvailTimeEdit->text(), "");

    // At the start the frame fits the control, and the label follows the fit as the window's size
    // changes.
    TImageView& control = *Window().ImageControl();
    // The label expected while fitting is the control's Zoom as a whole percentage.
    const auto fitLabel = [&] { return QString::number(std::lround(control.Zoom() * 100.0)) + "%"; };
    // A Scale of 0 goes with the fitted label, and that label follows the control's size.
    ASSERT_EQ(control.Scale(), 0.0);
    EXPECT_EQ(p.ZoomLabel->text(), fitLabel());
    const QString before = p.ZoomLabel->text();
    control.resize(control.width() / 2, control.height() / 2);
    QApplication::processEvents();
    EXPECT_NE(p.ZoomLabel->text(), before);
    EXPECT_EQ(p.ZoomLabel->text(), fitLabel());

    // Zoom: 10 % steps from the current scale, 1:1, and the fit by the control's size.
    struct Case {
        QAbstractButton* button;
        const char* label;
    };
    // Each zoom button moves 10 points from the current scale: 100, 110, 120, back to 110, then
    // 1:1 again and 90. Scale × 100 matches the label each time.
    for (const Case& c : {Case{p.NoZoomBut, "100%"}, Case{p.ZoomInBut, "110%"}, Case{p.ZoomInBut, "120%"},
                          Case{p.ZoomOutBut, "110%"}, Case{p.NoZoomBut, "100%"}, Case{p.ZoomOutBut, "90%"}}) {
        c.button->click();
        EXPECT_EQ(p.ZoomLabel->text(), c.label);
        EXPECT_NEAR(Window().ImageControl()->Scale() * 100.0, QString(c.label).chopped(1).toDouble(), 1e-6);
    }
    // Twenty more steps of 10 from 90 would pass zero; the zoom is expected to stay at 10 %.
    for (int i = 0; i < 20; ++i)
        p.ZoomOutBut->click();
    EXPECT_EQ(p.ZoomLabel->text(), "10%") << "the zoom stops at 10 %";
    p.ZoomFitBut->click();
    const TImageView& view = *Window().ImageControl();
    // The fit is the smaller ratio of the view's size less one pixel to the 8x6 frame. For
    // example, a view of 801 by 601 gives min(100, 100), shown as "100%".
    const double fit = std::min((view.width() - 1) / 8.0, (view.height() - 1) / 6.0);
    EXPECT_EQ(p.ZoomLabel->text(), QString::number(std::lround(fit * 100)) + "%");
    EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));

    // Copy Frame puts the shown picture on the clipboard.
    Review().ShowFrame(123);
    // Clearing the clipboard first means an image left there by an earlier copy cannot pass the
    // check.
    QGuiApplication::clipboard()->clear();
    p.CopyFrameBut->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // Both images are converted to RGB32 so that a difference in pixel format alone cannot fail
    // the comparison.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              view.Image().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(view.Image(), item->Buffers.DisplayImage);
    ExpectHolds(*item, path, 123);

    // Alt+Enter: the full-screen window shows the frames; its keys are the window's hot keys,
    // Escape hides it.
    Key(Qt::Key_Return, Qt::AltModifier);
    TFullScreenForm* full = Review().FullScreen();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    EXPECT_EQ(full->ImageView()->Image(), item->Buffers.DisplayImage);
    // Right in the full-screen window steps from 123 to 124, as it does in the main window.
    QTest::keyClick(full, Qt::Key_Right);
    EXPECT_EQ(Slider().CurrentFrame(), 124);
    ExpectHolds(*item, path, 124);
    EXPECT_EQ(full->ImageView()->Image(), item->Buffers.DisplayImage);
    QTest::keyClick(full, Qt::Key_Escape);
    EXPECT_FALSE(full->isVisible());
}

// Uses a KYF file covering -5..12 at 500 fps, opened through the real Open dialog.
TEST_F(ReviewWorkflowTest, OpenFileDialogOpensKyfAndExportedAvi) {
    const QString kyf = WriteKyf("dialog.kyf", -5, 12, 500);
    Review();
    const auto openThroughDialog = [&](const QString& path) {
        // The button is found by its object name.
        auto* button = Window().findChild<QAbstractButton*>("OpenFileBut");
        ASSERT_NE(button, nullptr);
        button->click();
        QFileDialog* dialog = Review().OpenDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Open Image File....");
        EXPECT_EQ(dialog->defaultSuffix(), "kyf");
        EXPECT_TRUE(dialog->nameFilters().first().startsWith("Movie File (*.kyf/ *.avi)"));
        dialog->selectFile(path);
        // Accepts the dialog, then processes events so the open it triggers runs before the
        // checks.
        static_cast<QDialog*>(dialog)->accept();
        QApplication::processEvents();
    };
    openThroughDialog(kyf);
    ASSERT_EQ(Window().ItemCount(), 1);
    // The second column is compared with itself, so only the name, type, status and last column
    // are checked.
    EXPECT_EQ(RowTexts(0), (QStringList{"dialog.kyf", RowTexts(0).at(1), "kyf", "READY", "F"}));
    TBaseCamera* kyfItem = Window().CurrentItem();
    ASSERT_NE(kyfItem, nullptr);
    EXPECT_EQ(Slider().BegFrame(), -5);
    EXPECT_EQ(Slider().EndFrame(), 12);
    EXPECT_TRUE(Panel().PlayBut->isEnabled());

    // The recording exported losslessly as AVI opens with its recorded frame numbers, and each
    // frame shows what the KYF item showed for it.
    review::ExportRequest request;
    request.camera = kyfItem;
    request.path = dir_.filePath("exported").toStdString();
    request.format = review::ExportFormat::Avi;
    request.start = -5;
    request.end = 12;
    request.framesPerSecond = 25;
    request.codecFourCC = "DIB ";
    const review::ExportResult result = review::ExportFrames(request, {});
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.files.size(), 1u);
    std::map<int, QImage> expected;
    // Reads the three frames through the KYF item. GetFrame must return 0. copy() keeps each
    // picture as it was after the next frame is read into the same buffer.
    for (int frame : {-5, 0, 12}) {
        ASSERT_EQ(kyfItem->GetFrame(frame), 0);
        expected[frame] = kyfItem->Buffers.DisplayImage.copy();
    }
    openThroughDialog(QString::fromStdString(result.files.front()));
    ASSERT_EQ(Window().ItemCount(), 2);
    EXPECT_EQ(RowTexts(1).at(TVIRKMain::colType), "AVI");
    EXPECT_EQ(RowTexts(1).at(TVIRKMain::colStatus), "READY");
    TBaseCamera* aviItem = Window().CurrentItem();
    ASSERT_NE(aviItem, kyfItem);
    EXPECT_EQ(Slider().BegFrame(), -5);
    EXPECT_EQ(Slider().EndFrame(), 12);
    for (const auto& [frame, image] : expected) {
        Review().ShowFrame(frame);
        // Compared as RGB888 so that the pixel format of the decoded AVI frames cannot fail the
        // comparison on its own.
        EXPECT_EQ(Window().ImageControl()->Image().convertToFormat(QImage::Format_RGB888),
                  image.convertToFormat(QImage::Format_RGB888))
            << "frame " << frame;
    }

    // A file that is not a recording is refused with a message and adds nothing.
    const QString broken = dir_.filePath("broken.kyf");
    // A file with a .kyf name holding plain text.
    QFile bad(broken);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a recording");
    bad.close();
    EXPECT_FALSE(Review().OpenRecordingFile(broken));
    EXPECT_EQ(Window().ItemCount(), 2);
    EXPECT_FALSE(OperatorMessages().isEmpty());
    CloseOperatorMessages();
}

// The fast file runs at 1000 fps over -500..499 and the slow one at 250 fps over -200..199.
// Showing a frame of the fast item also moves the slow item to the frame of the same time. For
// example, -398 × 250 / 1000 is -99.5, and -100 is expected.
TEST_F(ReviewWorkflowTest, MultiViewShowsFramesOfTheSameTime) {
    const QString fast = WriteKyf("fast.kyf", -500, 499, 1000);
    const QString slow = WriteKyf("slow.kyf", -200, 199, 250);
    TBaseCamera* a = Open(fast);
    TBaseCamera* b = Open(slow);
    ASSERT_TRUE(Window().SelectRow(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().CurrentItem() == a; }, kEventTimeoutMs));

    // Checking ThumbSpeed opens one thumbnail window per item, titled with its file name and
    // placed inside the main window. The first sits at 10,10 and the second below it.
    Panel().ThumbSpeed->click();
    ASSERT_TRUE(Panel().ThumbSpeed->isChecked());
    TOwnedForm* thumbA = Review().ThumbnailWindow(a);
    TOwnedForm* thumbB = Review().ThumbnailWindow(b);
    ASSERT_NE(thumbA, nullptr);
    ASSERT_NE(thumbB, nullptr);
    EXPECT_EQ(thumbA->windowTitle(), "fast.kyf");
    EXPECT_EQ(thumbB->windowTitle(), "slow.kyf");
    EXPECT_TRUE(thumbA->isVisible());
    EXPECT_EQ(thumbA->parentWidget(), &Window());
    EXPECT_EQ(thumbA->x(), 10);
    EXPECT_EQ(thumbA->y(), 10);
    EXPECT_EQ(thumbB->x(), 10);
    EXPECT_GE(thumbB->y(), 10 + thumbB->height());

    struct Case {
        int frame, other;
    };
    for (const Case& c : {Case{400, 100}, Case{333, 83}, Case{-398, -100}, Case{0, 0}}) {
        Review().ShowFrame(c.frame);
        ExpectHolds(*a, fast, c.frame);
        ExpectHolds(*b, slow, c.other);
        const auto* viewB = thumbB->findChild<TImageView*>("ThumbImage");
        ASSERT_NE(viewB, nullptr);
        // The slow item's thumbnail shows that item's current display image.
        EXPECT_EQ(viewB->Image(), b->Buffers.DisplayImage);
    }

    // Up: the windows go.
    Panel().ThumbSpeed->click();
    EXPECT_EQ(Review().ThumbnailWindow(a), nullptr);
    EXPECT_EQ(Review().ThumbnailWindow(b), nullptr);
    EXPECT_TRUE(Window().OwnedWindows().isEmpty());
}

} // namespace
