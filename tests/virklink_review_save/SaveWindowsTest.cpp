// Download and export from the main window, end to end: the main window with its record
// controls and save commands as the application wires them, the real driver library and real
// simulated cameras (brisa processes). Downloaded files are read back by the KYF reader, exported
// videos by ffprobe.
#include "common/kyf/KyfReader.h"
#include "tests/support/RunUntil.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "tests/virklink_review_export/ExportTestTools.h"
#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/review/download/DownloadNames.h"
#include "virklink/review/save/TCodecSettingsForm.h"
#include "virklink/review/save/TDownloadCommand.h"
#include "virklink/review/save/TExportCommand.h"
#include "virklink/review/save/TSaveWindows.h"
#include "virklink/review/save/TSvForm.h"
#include "virklink/review/save/Tsavingform.h"
#include "virklink/settings/Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using mainwindow_test::FrameCode;
using mainwindow_test::FrameCodeOf;

using kestryl::test::RunUntil;

// The visible operator messages (boxes), newest last.
QList<QMessageBox*> Messages() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            boxes << box;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box != nullptr && box->isVisible() && !boxes.contains(box))
            boxes << box;
    return boxes;
}

QMessageBox* MessageWith(const QString& text) {
    for (QMessageBox* box : Messages())
        if (box->text() == text)
            return box;
    return nullptr;
}

void AnswerBox(QMessageBox* box, QMessageBox::StandardButton button) {
    ASSERT_NE(box, nullptr);
    if (box->button(button) != nullptr)
        box->button(button)->click();
    else
        box->done(button);
}

void CloseMessages() {
    for (QMessageBox* box : Messages())
        box->done(QMessageBox::Ok);
}

class SaveWindows : public mainwindow_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(saveDir_.isValid());
        VIRKRegistry().savepath = saveDir_.path() + QLatin1Char('/');
    }

    void TearDown() override {
        CloseMessages();
        MainWindowTest::TearDown();
    }

    // `count` simulated cameras, the main window with its record controls and save commands,
    // connected.
    void StartWindow(int count) {
        for (int i = 0; i < count; ++i) {
            StartCamera();
            ASSERT_FALSE(HasFailure()) << "simulated camera " << i << " did not start";
        }
        workflow_ = new TRecordWorkflow(Window());
        save_ = new TSaveWindows(Window());
        ShowWindow();
        ASSERT_TRUE(RunUntil([&] { return window_->Driver() != nullptr && !window_->ConnectRunning(); }));
        ASSERT_TRUE(Connect()) << "the connect procedure did not end";
        ASSERT_EQ(window_->ItemCount(), count);
    }

    // VIEW, ARM, trigger: the current camera ends in RECD holding a recording.
    void Record() {
        TBaseCamera& camera = *window_->CurrentItem();
        TRecordPanel& panel = workflow_->Panel();
        ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csReady && panel.VABut->isEnabled(); }));
        panel.VABut->click();
        ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
        panel.VABut->click();
        ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csArm && panel.TriggerBut->isEnabled(); }));
        panel.TriggerBut->click();
        ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csRecd; }, 60000));
        ASSERT_GT(camera.Segment.LastFrame - camera.Segment.FirstFrame, 20);
    }

    // The download command up to its dialog, which it returns filled as the operator would.
    TSvForm* OpenDownload(const QString& name, int32_t start, int32_t end) {
        window_->DownloadButClick();
        TSvForm* form = save_->Download().Dialog();
        if (form == nullptr || !form->isVisible())
            return nullptr;
        form->SetFolder(saveDir_.path());
        form->FileNameEdit->setText(name);
        form->SaveStartSpin->setValue(start);
        form->SaveEndSpin->setValue(end);
        return form;
    }

    bool WaitDownloadDone() {
        return RunUntil([&] { return !save_->Download().Running() && save_->Download().Dialog() == nullptr; },
                        60000);
    }

    int RowOf(const TBaseCamera* item) const {
        const std::vector<TBaseCamera*> items = window_->Items();
        const auto at = std::find(items.begin(), items.end(), item);
        return at == items.end() ? -1 : static_cast<int>(at - items.begin());
    }

    QTemporaryDir saveDir_;
    TRecordWorkflow* workflow_ = nullptr; // owned by the main window
    TSaveWindows* save_ = nullptr;        // owned by the main window
};

// One recording, downloaded three times as an operator would: the marked range into a file
// that opens as a file item (frame count and frame numbers read back by the KYF reader), the
// same name again while that file is open (refused), and a download aborted at once (no file
// left). Then the opened file is exported from the window into an MJPEG AVI read by ffprobe.
TEST_F(SaveWindows, DownloadTheMarkedRangeThenRefuseAnOpenFileAbortAndExport) {
    StartWindow(1);
    auto* camera = dynamic_cast<TVIRKCamera*>(window_->CurrentItem());
    ASSERT_NE(camera, nullptr);
    Record();
    const int32_t start = camera->Segment.FirstFrame + 3;
    const int32_t end = start + 11;
    ASSERT_EQ(camera->GetFrame(start), 0);
    const int64_t firstCode = FrameCodeOf(*camera);
    ASSERT_GE(firstCode, 0);

    // 1. The marked range.
    TSvForm* form = OpenDownload(QStringLiteral("shot"), start, end);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Download Image Data..."));
    EXPECT_TRUE(form->CompressionGroup->isHidden());
    EXPECT_TRUE(form->MonoCheck->isHidden());
    EXPECT_FALSE(form->AllCamerasCheck->isHidden());
    EXPECT_EQ(form->SaveStartSpin->minimum(), camera->Segment.FirstFrame);
    EXPECT_EQ(form->SaveEndSpin->maximum(), camera->Segment.LastFrame);
    form->SaveBut->click();
    ASSERT_TRUE(RunUntil([&] { return save_->Download().Progress() != nullptr; }));
    EXPECT_TRUE(save_->Download().Progress()->StatusLabel->text().startsWith(QStringLiteral("Saving ...")));
    ASSERT_TRUE(WaitDownloadDone());
    const QString shot = saveDir_.filePath(QStringLiteral("shot.kyf"));
    ASSERT_EQ(save_->Download().Files(), QStringList{shot});
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(shot.toStdString())) << reader.error();
    EXPECT_EQ(reader.info().frameCount, end - start + 1);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(reader.readFrame(start, frame)) << reader.error();
    ASSERT_GE(frame.size(), 384u + 64u);
    EXPECT_EQ(FrameCode(frame.data() + 384), firstCode);
    // Opened as a file item, now current, with the camera's display settings.
    ASSERT_EQ(window_->ItemCount(), 2);
    auto* file = dynamic_cast<TVIRKFILECAM*>(window_->CurrentItem());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QFileInfo(file->Path()).canonicalFilePath(), QFileInfo(shot).canonicalFilePath());
    EXPECT_EQ(file->Display.Gamma, camera->Display.Gamma);
    EXPECT_EQ(file->Display.Enhance, camera->Display.Enhance);
    EXPECT_EQ(camera->Segment.SaveStart, start);
    EXPECT_EQ(camera->Segment.SaveEnd, end);

    // 2. The same name while the file is open: asked, then refused; the file is untouched.
    const QByteArray before = [&] {
        QFile f(shot);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(window_->SelectRow(RowOf(camera)));
    ASSERT_TRUE(RunUntil([&] { return window_->CurrentItem() == camera; }));
    form = OpenDownload(QStringLiteral("shot"), start, end);
    ASSERT_NE(form, nullptr);
    form->SaveBut->click();
    const QString question = QStringLiteral("File : ") + saveDir_.filePath(QStringLiteral("shot")) +
                             QStringLiteral(".kyf\n\rAlready Exists! Overwrite?");
    ASSERT_TRUE(RunUntil([&] { return MessageWith(question) != nullptr; }));
    AnswerBox(MessageWith(question), QMessageBox::Yes);
    ASSERT_TRUE(RunUntil(
        [&] { return MessageWith(QStringLiteral("Unable to Overwrite File - File is Open!")) != nullptr; }));
    CloseMessages();
    EXPECT_FALSE(save_->Download().Running());
    QFile after(shot);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(window_->ItemCount(), 2);

    // 3. Aborted: no file, the operator is told, nothing opened.
    form = OpenDownload(QStringLiteral("gone"), camera->Segment.FirstFrame, camera->Segment.LastFrame);
    ASSERT_NE(form, nullptr);
    form->SaveBut->click();
    ASSERT_TRUE(RunUntil([&] { return save_->Download().Progress() != nullptr; }));
    save_->Download().Progress()->AbortBut->click();
    ASSERT_TRUE(RunUntil([&] { return MessageWith(QStringLiteral("Download Aborted")) != nullptr; }, 60000));
    CloseMessages();
    ASSERT_TRUE(WaitDownloadDone());
    EXPECT_FALSE(QFileInfo::exists(saveDir_.filePath(QStringLiteral("gone.kyf"))));
    EXPECT_EQ(window_->ItemCount(), 2);

    // 4. Export of the opened file from the window: MJPEG AVI, every frame, read by ffprobe.
    ASSERT_TRUE(window_->SelectRow(RowOf(file)));
    ASSERT_TRUE(RunUntil([&] { return window_->CurrentItem() == file; }));
    VIRKRegistry().CodecFCC = CodecFourCCValue("MJPG");
    VIRKRegistry().CodecQual = 9000;
    VIRKRegistry().CodecName = CodecDisplayName("MJPG");
    window_->FCButClick();
    TSvForm* exportForm = save_->Export().Dialog();
    ASSERT_NE(exportForm, nullptr);
    EXPECT_FALSE(exportForm->CompressionGroup->isHidden());
    exportForm->SetFolder(saveDir_.path());
    exportForm->FileNameEdit->setText(QStringLiteral("clip.avi"));
    exportForm->TypeCombo->setCurrentIndex(0);
    exportForm->SaveStartSpin->setValue(start);
    exportForm->SaveEndSpin->setValue(end);
    review::ExportResult result;
    bool exported = false;
    QObject::connect(&save_->Export(), &TExportCommand::Finished, [&](const review::ExportResult& r) {
        result = r;
        exported = true;
    });
    exportForm->SaveBut->click();
    ASSERT_TRUE(RunUntil([&] { return exported; }, 60000));
    EXPECT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.framesWritten, end - start + 1);
    ASSERT_NE(MessageWith(QStringLiteral("Save Complete.")), nullptr);
    const std::string avi = saveDir_.filePath(QStringLiteral("clip.AVI")).toStdString();
    EXPECT_EQ(exporttest::ProbeStream(avi, "codec_name"), "mjpeg");
    EXPECT_EQ(exporttest::ProbeStream(avi, "nb_read_frames", true), std::to_string(end - start + 1));
    EXPECT_EQ(exporttest::ProbeStream(avi, "width"), std::to_string(file->Buffers.DisplayImage.width()));
    EXPECT_EQ(exporttest::ProbeStream(avi, "height"), std::to_string(file->Buffers.DisplayImage.height()));
}

// "All Segments" is offered only while the camera has two or more recording segments.
TEST_F(SaveWindows, AllSegmentsIsOfferedOnlyWithTwoOrMoreRecordingSegments) {
    StartWindow(1);
    auto* camera = dynamic_cast<TVIRKCamera*>(window_->CurrentItem());
    ASSERT_NE(camera, nullptr);
    const struct {
        int32_t segments;
        bool offered;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(camera->ResetSegments(c.segments), 0);
        window_->DownloadButClick();
        TSvForm* form = save_->Download().Dialog();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(!form->AllSegmentsCheck->isHidden(), c.offered) << c.segments << " segments";
        EXPECT_FALSE(form->AllSegmentsCheck->isChecked());
        form->CancelBut->click();
        ASSERT_TRUE(RunUntil([&] { return save_->Download().Dialog() == nullptr; }));
    }
}

// Download of all cameras: chosen name + "_" + nickname, numbered when the name is taken; a
// nickname cannot lead the file out of the chosen folder.
TEST(AllCamerasFileName, NicknameAddedAndNumberedWhenTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("run_camB.kyf"));
    touch(QStringLiteral("run_camC.kyf"));
    touch(QStringLiteral("run_camC_0000.kyf"));
    const struct {
        const char* chosen;
        const char* nickname;
        const char* expected;
    } cases[] = {
        {"run.kyf", "camA", "run_camA.kyf"},      {"run.kyf", "camB", "run_camB_0000.kyf"},
        {"run.kyf", "camC", "run_camC_0001.kyf"}, {"run", "camA", "run_camA.kyf"},
        {"run.kyf", "../up", "run___up.kyf"},     {"run.kyf", "a/b", "run_a_b.kyf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(review::AllCamerasFileName(dir.filePath(QString::fromUtf8(c.chosen)),
                                             QString::fromUtf8(c.nickname)),
                  dir.filePath(QString::fromUtf8(c.expected)))
            << c.chosen << " " << c.nickname;
    EXPECT_EQ(review::SegmentFileName(dir.filePath(QStringLiteral("run.kyf")), 2),
              dir.filePath(QStringLiteral("run[S2].kyf")));
}

} // namespace
