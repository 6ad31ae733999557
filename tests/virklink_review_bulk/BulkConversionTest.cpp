// The bulk conversion: its row rules, and the window converting opened KYF files in one run, the
// files it writes checked by independent readers (ffprobe for the videos, OpenCV for images).
#include "tests/virklink_camera_file/KyfTestFile.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/review/bulk/BulkConversionRows.h"
#include "virklink/review/bulk/TBulkConvertCommand.h"
#include "virklink/review/bulk/TBulkDialogs.h"
#include "virklink/review/bulk/TBulkFCForm.h"
#include "virklink/settings/Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bulk;

// Each format code has a column text and a file extension; code 6 stands for a code outside the
// known set and expects both to be empty.
TEST(BulkConversionRows, FormatsTheirTextsAndFiles) {
    struct Case {
        int code;
        const char* text;
        const char* extension;
    };
    // Codes 1 and 9 share ".avi" and codes 2 and 5 share ".tif", so the extension alone does not
    // tell these formats apart.
    const Case cases[] = {{1, "AVI", ".avi"},
                          {2, "TIFF", ".tif"},
                          {3, "JPEG", ".jpg"},
                          {4, "BMP", ".bmp"},
                          {5, "TIFF (Multi-Page)", ".tif"},
                          {9, "AVI_8M", ".avi"},
                          {6, "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.code), c.text) << c.code;
        EXPECT_EQ(FormatExtension(c.code), c.extension) << c.code;
        // c.text[0] != 0 holds only for a non-empty text, so only codes with a column text may
        // have an export format, and ExportFormatFor(6) must come back empty.
        EXPECT_EQ(ExportFormatFor(c.code).has_value(), c.text[0] != 0) << c.code;
    }
}

TEST(BulkConversionRows, ItemRowsAndTheCollectiveRange) {
    // Here -100 and 400 act as the recording's first and last frame and -10, 20 as the row's own
    // range, as the clamping below shows.
    Row file = ItemRow("shot.kyf", true, -100, 400, -10, 20, "/data");
    EXPECT_EQ(file.fileName, "shot");
    EXPECT_EQ(file.folder, "/data/");
    EXPECT_EQ(file.start, -10);
    EXPECT_EQ(file.end, 20);
    EXPECT_EQ(file.status, "Pending");
    EXPECT_TRUE(file.checked);
    // A name with no extension comes through whole as the row's file name.
    EXPECT_EQ(ItemRow("Kestryl 512", false, 0, 0, 0, 0, "/d/").fileName, "Kestryl 512");

    // A collective range wider than the recording is cut to its first and last frame.
    ApplyCollectiveRange(file, -5000, 5000);
    // -5000 is raised to the first frame -100 and 5000 lowered to the last frame 400.
    EXPECT_EQ(file.start, -100);
    EXPECT_EQ(file.end, 400);
    ApplyCollectiveRange(file, -5, 12);
    // A range inside the recording is taken as it is.
    EXPECT_EQ(file.start, -5);
    EXPECT_EQ(file.end, 12);

    // What the overwrite question asks about is the first file the export writes.
    file.format = 2;
    EXPECT_EQ(TargetPath(file), "/data/shot.tif");
    // A sequence numbers its first file with the start frame, padded to the digit count of the
    // longer end: start -5 and end 12 give "-05".
    EXPECT_EQ(FirstWrittenFile(file), "/data/shot-05.tif");
    file.format = 9;
    EXPECT_EQ(TargetPath(file), "/data/shot.avi");
    // For code 9 the file written carries an upper-case ".AVI" while the target path has ".avi",
    // so the two paths differ in the case of the extension.
    EXPECT_EQ(FirstWrittenFile(file), "/data/shot.AVI");
}

// ffprobe's count of the video frames of `path` (-1 when it cannot read it).
int VideoFrameCount(const QString& path) {
    QProcess probe;
    // -count_frames makes ffprobe decode the first video stream and report nb_read_frames, the
    // frames it actually read; csv=p=0 prints the bare number.
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", path});
    // A failed start, a run past one minute or a non-zero exit gives -1, as does output that is
    // not a number.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// Fixture that points the save folder at an "out" subfolder of the fixture's folder and creates
// the bulk command on the main window; tests open recordings, then the bulk form, then convert.
class BulkWindow : public mainwindow_test::MainWindowTest {
protected:
    // No camera: the driver finds none in the fixture's empty simulated-camera folder.
    void SetUp() override {
        MainWindowTest::SetUp();
        // SetUp stops here when the base SetUp has already failed fatally, so nothing below runs
        // on a window that was never made.
        ASSERT_FALSE(HasFatalFailure());
        // Out() builds every expected output path from this folder, while the .kyf sources go to
        // the fixture folder itself.
        VIRKRegistry().savepath = dir_.path() + "/out";
        QDir().mkpath(VIRKRegistry().savepath);
        command_ = new TBulkConvertCommand(Window());
    }

    // A KYF recording of frames first..last, opened as a file item.
    void OpenRecording(const QString& name, int32_t first, int32_t last) {
        KyfTestFile kyf;
        kyf.firstFrame = first;
        kyf.lastFrame = last;
        kyf.aoiWidth = 64;
        kyf.aoiHeight = 48;
        const QString path = dir_.filePath(name);
        // Write returns an empty string on success, so any other result is the error text
        // ASSERT_EQ prints.
        ASSERT_EQ(kyf.Write(path.toStdString()), "");
        auto item = TVIRKFILECAM::CreateFromFile(path);
        // ParseHeader returns 0 when the header reads; otherwise LastError holds the reason shown
        // with the failure.
        ASSERT_EQ(item->ParseHeader(), 0) << item->LastError().toStdString();
        // The item is moved into the window; the tests expect rows 1 onward in the order the
        // recordings were opened, after the COLLECTIVE row 0.
        window_->AddFileItem(std::move(item));
    }

    // Returns the form the command holds after the main window's bulk-convert click.
    TBulkFCForm& Open() {
        window_->BulkConvertButClick();
        TBulkFCForm* window = command_->Window();
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // Clicks `answer` on each visible message box that offers it and Ok on the others, so one call
    // clears a question and any notice shown with it.
    static void AnswerQuestions(QMessageBox::StandardButton answer) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->button(box->standardButtons() & answer ? answer : QMessageBox::Ok)->click();
    }

    QString Out(const QString& name) const { return VIRKRegistry().savepath + "/" + name; }

    TBulkConvertCommand* command_ = nullptr; // owned by the window
};

// Three recordings give four rows: COLLECTIVE, then a, b and c; a collective range is clamped per
// row, a reversed item range is refused, and the run converts and unticks each ticked row.
TEST_F(BulkWindow, ConvertsEveryTickedItemWithItsOwnRange) {
    OpenRecording("a.kyf", -5, 12);
    OpenRecording("b.kyf", 0, 9);
    OpenRecording("c.kyf", -3, 3);
    TBulkFCForm& window = Open();
    ASSERT_EQ(window.Rows().size(), 4u);
    EXPECT_EQ(window.ConvListView->topLevelItem(0)->text(TBulkFCForm::colName), "COLLECTIVE");
    EXPECT_EQ(window.ConvListView->topLevelItem(1)->text(TBulkFCForm::colFilename), "a");

    // Collective range -2..100: each item cut to its own recording.
    window.CellClicked(0, TBulkFCForm::colConStart);
    auto* range = window.findChild<TChangeSEFrame*>();
    ASSERT_NE(range, nullptr);
    range->StartSpin->setValue(-2);
    range->EndSpin->setValue(100);
    range->accept();
    // a runs -5..12, so -2..100 becomes -2..12; b runs 0..9 and keeps 0..9 whole.
    EXPECT_EQ(window.Rows()[1].start, -2);
    EXPECT_EQ(window.Rows()[1].end, 12);
    EXPECT_EQ(window.Rows()[2].start, 0);
    EXPECT_EQ(window.Rows()[2].end, 9);
    // The new range also reaches the opened item itself, not only the row.
    EXPECT_EQ(window_->Items()[0]->Segment.SaveStart, -2);

    // An item range with start above end is refused and the window stays open.
    window.CellClicked(3, TBulkFCForm::colConEnd);
    // Range dialogs opened earlier may still be children of the form, so the visible one is
    // picked.
    range = nullptr;
    for (auto* r : window.findChildren<TChangeSEFrame*>())
        if (r->isVisible())
            range = r;
    ASSERT_NE(range, nullptr);
    range->StartSpin->setValue(2);
    range->EndSpin->setValue(1);
    range->accept();
    // With start 2 above end 1, accept() keeps the dialog shown and posts the message instead of
    // closing.
    EXPECT_TRUE(range->isVisible());
    EXPECT_TRUE(OperatorMessages().contains("Invalid Range Start > End"));
    AnswerQuestions(QMessageBox::Ok);
    // Rejecting the refused dialog leaves row c at -2..3 from the collective range.
    range->reject();

    // Format 9 for every row: ".avi" files, "AVI_8M" in the column.
    window.CellClicked(0, TBulkFCForm::colFormat);
    auto* format = window.findChild<TBulkFrmtFrm*>();
    ASSERT_NE(format, nullptr);
    // List row 0 with the mono box ticked gives code 9, and its compression group is hidden.
    format->FormatList->setCurrentRow(0);
    format->MonoAviCheck->setChecked(true);
    EXPECT_TRUE(format->CompressionGroup->isHidden());
    format->accept();
    EXPECT_EQ(window.ConvListView->topLevelItem(2)->text(TBulkFCForm::colFormat), "AVI_8M");

    // The spy exists before Start, so a RunFinished from a fast run is not missed.
    QSignalSpy finished(&window, &TBulkFCForm::RunFinished);
    window.StartBut->click();
    // Close stays disabled while the run is going and is enabled again once RunFinished has fired.
    EXPECT_FALSE(window.CloseBut->isEnabled());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(window.CloseBut->isEnabled());
    EXPECT_EQ(window.ProgressLabel->text(), "Conversion Progress : FINISHED");
    EXPECT_TRUE(OperatorMessages().contains("Bulk Conversion Completed"));
    AnswerQuestions(QMessageBox::Ok);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(window.Rows()[row].status, "Completed") << row;
        EXPECT_FALSE(window.Rows()[row].checked) << row;
    }
    // Row 0 carries the overall outcome: Completed here, Cancelled in the next test.
    EXPECT_EQ(window.Rows()[0].status, "Completed");
    // -2..12 inclusive is 12 - (-2) + 1 = 15 frames, 0..9 is 10 and -2..3 is 6.
    EXPECT_EQ(VideoFrameCount(Out("a.AVI")), 15); // -2..12
    EXPECT_EQ(VideoFrameCount(Out("b.AVI")), 10); // 0..9
    EXPECT_EQ(VideoFrameCount(Out("c.AVI")), 6);  // -2..3
}

// b has 401 frames against 31 for a and c, so it is still being converted when Cancel is clicked.
TEST_F(BulkWindow, CancelLetsTheItemInProgressFinish) {
    OpenRecording("a.kyf", 0, 30);
    OpenRecording("b.kyf", 0, 400);
    OpenRecording("c.kyf", 0, 30);
    TBulkFCForm& window = Open();
    // TIFF sequences: every frame its own file.
    window.CellClicked(0, TBulkFCForm::colFormat);
    auto* format = window.findChild<TBulkFrmtFrm*>();
    ASSERT_NE(format, nullptr);
    // Row 1 of the format list is taken here as the TIFF sequence, so each frame gets its own
    // numbered .tif.
    format->FormatList->setCurrentRow(1);
    format->accept();

    QSignalSpy finished(&window, &TBulkFCForm::RunFinished);
    window.StartBut->click();
    // Row 2 showing "Working.." means b is under way when Cancel is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Rows()[2].status == "Working.."; }, 60000));
    window.CancelBut->click();
    ASSERT_TRUE(finished.wait(60000));
    AnswerQuestions(QMessageBox::Ok);
    EXPECT_EQ(window.Rows()[1].status, "Completed");
    EXPECT_EQ(window.Rows()[2].status, "Completed");
    // c never started, so it stays Pending and ticked.
    EXPECT_EQ(window.Rows()[3].status, "Pending");
    EXPECT_TRUE(window.Rows()[3].checked);
    EXPECT_EQ(window.Rows()[0].status, "Cancelled");
    // Every frame of the finished item, readable by an independent reader.
    const cv::Mat last = cv::imread(Out("b400.tif").toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_FALSE(last.empty());
    // 64 is the width OpenRecording gives every recording.
    EXPECT_EQ(last.cols, 64);
    EXPECT_FALSE(QFile::exists(Out("c00.tif")));
}

// a.AVI exists before the run; the question names the target a.avi, and answering No leaves the
// file alone and marks the row Skipped.
TEST_F(BulkWindow, AnExistingTargetRefusedIsSkipped) {
    OpenRecording("a.kyf", 0, 4);
    QFile existing(Out("a.AVI"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    TBulkFCForm& window = Open();
    QSignalSpy finished(&window, &TBulkFCForm::RunFinished);
    window.StartBut->click();
    // The run shows the overwrite question and waits for its answer, so the test polls for it
    // before answering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OperatorMessages().isEmpty(); }, 10000));
    EXPECT_EQ(OperatorMessages().first(), Out("a.avi") + " Already Exists! Overwrite?");
    AnswerQuestions(QMessageBox::No);
    ASSERT_TRUE(finished.wait(10000));
    // The notice at the end of the run is cleared with Ok.
    AnswerQuestions(QMessageBox::Ok);
    EXPECT_EQ(window.Rows()[1].status, "Skipped");
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The file still holds only the four bytes written before the run.
    EXPECT_EQ(existing.readAll(), "keep");
}

} // namespace
