// The measuring tools on a real image control showing frames of a KYF recording: calibration
// clicks and dialog, distance line, grid and reticule overlays, the manual tracking window with
// its files, the white balance pick and the trigger and auto-exposure areas. Mouse input goes
// through the control's own event handlers; what is drawn is read back from the control's pixels.

#include "tests/support/QtTestApp.h"
#include "tests/virklink_camera_file/KyfTestFile.h"
#include "virklink/analysis/calibration/AnalysisRecords.h"
#include "virklink/analysis/calibration/Reticle.h"
#include "virklink/analysis/calibration/ui/TCalform.h"
#include "virklink/analysis/calibration/ui/TImageTools.h"
#include "virklink/analysis/calibration/ui/TRetForm.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/review/ui/TReviewWorkflow.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

QT_BEGIN_NAMESPACE
// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using calibration::ItemAnalysis;

class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        Open(false);
    }
    void TearDown() override {
        CloseMessages();
        calibration::ForgetItem(camera_.get());
    }

    // A 100 x 100 recording of frames -5..20 at 50 fps, shown at zoom 2 (view 200 x 200).
    void Open(bool colour) {
        KyfTestFile file;
        file.colourCode = colour ? 'C' : 'M';
        file.aoiWidth = 100;
        file.aoiHeight = 100;
        file.firstFrame = -5;
        file.lastFrame = 20;
        file.fps = 50;
        const QString path = dir_.filePath(colour ? "colour.kyf" : "mono.kyf");
        ASSERT_EQ(file.Write(path.toStdString()), "");
        view_.reset();
        if (camera_)
            calibration::ForgetItem(camera_.get());
        camera_ = TVIRKFILECAM::CreateFromFile(path);
        ASSERT_EQ(camera_->ParseHeader(), 0) << camera_->LastError().toStdString();
        view_ = std::make_unique<TImageView>();
        view_->resize(200, 200);
        tools_ = new TImageTools(
            *view_, nullptr, [this] { return camera_.get(); }, nullptr);
        view_->show();
        ShowFrame(12);
        ASSERT_DOUBLE_EQ(view_->Zoom(), 2.0);
    }

    void ShowFrame(int frame) {
        ASSERT_EQ(camera_->GetFrame(frame), 0);
        view_->ShowImage(camera_->Buffers.DisplayImage);
    }

    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view_->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &event);
    }
    void Click(QPointF at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // The message boxes open now (they never wait), their texts.
    static QStringList Messages() {
        QStringList texts;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
                texts << box->text();
        return texts;
    }
    static void CloseMessages() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QImage Shown() { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir dir_;
    std::unique_ptr<TVIRKFILECAM> camera_;
    std::unique_ptr<TImageView> view_;
    TImageTools* tools_ = nullptr; // a child of the view
};

TEST_F(ImageToolsTest, CalibrationClicksAndDialog) {
    tools_->CalibrateSpeed2->click();
    EXPECT_TRUE(tools_->CalInfo->isVisibleTo(tools_->MeasurePage));
    EXPECT_EQ(tools_->CalInfo->text(), QStringLiteral("Click First Calibration Point"));
    EXPECT_EQ(view_->cursor().shape(), Qt::CrossCursor);
    // Screen (20, 20) and (140, 180) at zoom 2: image (10, 10) and (70, 90), 100 pixels apart.
    Click({20, 20});
    EXPECT_EQ(tools_->CalInfo->text(), QStringLiteral("Click Second Calibration Point"));
    Click({140, 180});
    EXPECT_FALSE(tools_->CalInfo->isVisibleTo(tools_->MeasurePage));
    EXPECT_FALSE(tools_->CalibrateSpeed2->isChecked());
    EXPECT_EQ(camera_->Analysis.Calibration.Corner, (std::array<double, 4>{10, 10, 70, 90}));
    TCalform* form = tools_->CalibrationDialog();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Calibration"));
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("1 pixel = 0.000 Pixels"));

    // What "OK" does with the texts typed.
    const struct {
        const char* typed;
        const char* whileTyping; // message while typing ("" none)
        const char* atOk;        // message at OK ("" closes)
        const char* editAfter;
    } inputs[] = {
        {"5,0", "Invalid Value for Calibration Distance : Must be a number", "Please enter a number only.",
         ""},
        {"", "", "Please enter the calibration distance.", ""},
        {"5mm", "Invalid Value for Calibration Distance : Must be a number", "Please enter a number only.",
         ""},
        {"0", "", "The calibration distance must be greater than 0.", "0"},
    };
    for (const auto& input : inputs) {
        form->DistanceEdit->clear();
        QTest::keyClicks(form->DistanceEdit, QString::fromLatin1(input.typed));
        EXPECT_EQ(Messages().contains(QString::fromLatin1(input.whileTyping)), *input.whileTyping != 0)
            << input.typed;
        CloseMessages();
        form->OKBut->click();
        EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(input.atOk)}) << input.typed;
        CloseMessages();
        EXPECT_TRUE(form->isVisible()) << input.typed;
        EXPECT_EQ(form->DistanceEdit->text(), QString::fromLatin1(input.editAfter)) << input.typed;
    }
    EXPECT_EQ(camera_->Analysis.Calibration.Scale, 1.0) << "nothing taken before OK";

    // "&Reset": 1 unit per pixel, "Pixels".
    form->UnitCombo->setCurrentIndex(form->UnitCombo->findText(QStringLiteral("cm")));
    emit form->UnitCombo->activated(form->UnitCombo->currentIndex());
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("1 pixel = 0.050 cm"))
        << "the \"5\" typed before the comma";
    form->ResetBut->click();
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("1 pixel = 1.000 Pixels"));
    EXPECT_EQ(form->UnitCombo->currentText(), QStringLiteral("Pixels"));

    // "mm" chosen, 5 typed: 0.05 mm per pixel.
    form->DistanceEdit->clear();
    form->UnitCombo->setCurrentIndex(form->UnitCombo->findText(QStringLiteral("mm")));
    emit form->UnitCombo->activated(form->UnitCombo->currentIndex());
    QTest::keyClicks(form->DistanceEdit, QStringLiteral("5"));
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("1 pixel = 0.050 mm"));
    form->OKBut->click();
    QApplication::processEvents();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(camera_->Analysis.Calibration.Scale, static_cast<double>(0.05f));
    EXPECT_EQ(camera_->Analysis.Calibration.Unit, QStringLiteral("mm"));
    EXPECT_EQ(tools_->CalStatic->text(), QStringLiteral("1 Pixel = 0.0500 mm"));
    EXPECT_EQ(tools_->FreqUnit->text(), QStringLiteral("mm"));

    // Two clicks on one point: no dialog and no scale from a zero length.
    tools_->CalibrateSpeed2->click();
    Click({50, 50});
    Click({50, 50});
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("The two calibration points are the same point: calibrate again.")});
    EXPECT_EQ(camera_->Analysis.Calibration.Scale, static_cast<double>(0.05f));
}

TEST_F(ImageToolsTest, DistanceLineGridAndReticuleOverlays) {
    camera_->Analysis.Calibration.Scale = 0.5;
    camera_->Analysis.Calibration.Unit = QStringLiteral("mm");
    const QRgb yellow = QColor(Qt::yellow).rgb();

    // Distance: image (10, 10) to (40, 50) is 50 pixels = 25 mm; the line is drawn in yellow.
    tools_->MeasuringSpeed2->click();
    Drag({20, 20}, {80, 100});
    EXPECT_EQ(tools_->Measurestatic->text(), QStringLiteral("25.0000 mm"));
    QImage shown = Shown();
    EXPECT_EQ(shown.pixel(50, 60), yellow); // the line's middle
    tools_->MeasuringSpeed2->click();
    EXPECT_NE(Shown().pixel(50, 60), yellow) << "measure mode off redraws the frame";

    // Grid "X and Y" every 10 mm = 20 image pixels = 40 screen pixels, through image (10, 10).
    tools_->SetPolarCentreSpeed->click();
    Click({20, 20});
    EXPECT_FALSE(tools_->SetPolarCentreSpeed->isChecked());
    EXPECT_EQ(ItemAnalysis(camera_.get()).Grid.OriginX, 10.0f);
    tools_->GridTypeRadio->button(2)->click();
    tools_->FreqSpin->setText(QStringLiteral("1a"));
    QTest::keyClick(tools_->FreqSpin, Qt::Key_Return);
    EXPECT_EQ(tools_->FreqSpin->text(), QStringLiteral("10"));
    tools_->GridOnSpeed->click();
    shown = Shown();
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 200; ++y) {
            const bool onLine = (x - 20) % 40 == 0 || (y - 20) % 40 == 0;
            ASSERT_EQ(shown.pixel(x, y) == yellow, onLine) << x << "," << y;
        }
    }
    // Rotation 90 wraps to 0; below -1 to 89.
    tools_->rotategridspin->setValue(90.0);
    EXPECT_EQ(tools_->rotategridspin->value(), 0.0);
    tools_->rotategridspin->setValue(-1.1);
    EXPECT_EQ(tools_->rotategridspin->value(), 89.0);
    EXPECT_EQ(ItemAnalysis(camera_.get()).Grid.Rotation, 89.0f);
    tools_->GridOnSpeed->click();

    // The centre reticule: 20 pixels across the frame centre (100, 100).
    tools_->CrossHairBut->click();
    EXPECT_TRUE(camera_->Display.CrossHair);
    shown = Shown();
    EXPECT_EQ(shown.pixel(90, 100), yellow);
    EXPECT_EQ(shown.pixel(100, 110), yellow);
    EXPECT_NE(shown.pixel(85, 100), yellow);

    // The read-out follows the mouse: screen (121, 61) is image (60.5, 30.5).
    Mouse(QEvent::MouseMove, {121, 61}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(tools_->XlocStatic->text(), QStringLiteral("60.5"));
    EXPECT_EQ(tools_->YlocStatic->text(), QStringLiteral("30.5"));
    EXPECT_EQ(tools_->RedStatic->text(), QString::number(qRed(view_->Image().pixel(60, 30))));
}

TEST_F(ImageToolsTest, ReticleWindowPointsFilesAndMarkers) {
    TRetForm* ret = tools_->ReticleWindow();
    tools_->ToggleReticle();
    ASSERT_TRUE(ret->isVisible());
    EXPECT_EQ(ret->windowTitle(), QStringLiteral("Reticule"));
    EXPECT_EQ(ret->SelectedRow(), 0);
    EXPECT_EQ(ret->PointList->topLevelItemCount(), 10);
    EXPECT_EQ(view_->cursor().shape(), Qt::CrossCursor);

    // The cursor's image position in the window's "X " and "Y" boxes.
    Mouse(QEvent::MouseMove, {31, 15}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(ret->XEdit->text(), QStringLiteral("15.5"));
    EXPECT_EQ(ret->YEdit->text(), QStringLiteral("7.5"));

    // Frame 12 at 50 fps: point 0 at image (10.5, 20.5) with the shown pixel's colour.
    Click({21, 41});
    std::vector<calibration::RetFrame>& records = ItemAnalysis(camera_.get()).Reticle;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frame, 12);
    EXPECT_EQ(records[0].time, 0.24f);
    EXPECT_EQ(records[0].points[0].x, 10.5f);
    EXPECT_EQ(records[0].points[0].red, qRed(view_->Image().pixel(10, 20)));
    EXPECT_EQ(ret->PointList->topLevelItem(0)->text(1), QStringLiteral("10.5"));
    EXPECT_EQ(ret->SelectedRow(), 1);
    // A click beside the picture sets nothing.
    view_->resize(260, 200);
    Click({5, 5});
    view_->resize(200, 200);
    EXPECT_TRUE(std::isnan(records[0].points[1].x));

    // "Advance Frame After" 3: setting point 2 shows frame 13 and selects point 0.
    ret->AdvanceSpin->setValue(3);
    Click({41, 41});
    EXPECT_EQ(ret->SelectedRow(), 2);
    Click({61, 41});
    EXPECT_EQ(camera_->Segment.CurrentFrame, 13);
    EXPECT_EQ(ret->SelectedRow(), 0);
    QApplication::processEvents();
    EXPECT_EQ(ret->PointList->topLevelItem(0)->text(1), QString()) << "the list shows frame 13";

    // Markers of frame 13: point 0 selected ("Current", green), point 1 in "Point" red.
    Click({101, 101});
    Click({151, 151});
    ret->SelectRow(0);
    QImage shown = Shown();
    EXPECT_EQ(shown.pixel(101 - 4, 101 - 4), QColor(Qt::green).rgb());
    EXPECT_EQ(shown.pixel(151 + 4, 151 - 4), QColor(Qt::red).rgb());

    // Save As through its dialog, the file read back as text.
    ret->SaveAsBut->click();
    auto* save = ret->findChild<QFileDialog*>(QStringLiteral("RetSaveDialog"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->windowTitle(), QStringLiteral("Save Reticle File as..."));
    const QString path = dir_.filePath("points.csv");
    save->selectFile(path);
    // As the operator's "Save": the dialog's own accept slot.
    ASSERT_TRUE(QMetaObject::invokeMethod(save, "accept", Qt::DirectConnection));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Reticle File Saved")});
    CloseMessages();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "ORV VIRK512");
    EXPECT_EQ(lines[1], "Calibration : 1 Pixel = 1.0000000 Pixels");
    EXPECT_TRUE(lines[3].startsWith("12,0.2400000,10.5000000,20.5000000,0, , ,"));
    EXPECT_TRUE(lines[7].startsWith("13,0.2600000,75.5000000,75.5000000,1, , ,"));
    const QList<QByteArray> grey = lines[3].split(',');
    EXPECT_EQ(grey[7], grey[8]);
    EXPECT_EQ(grey[8], grey[9]);

    // Delete, Delete ALL, Clear All Frames.
    ret->DeleteBut->click();
    EXPECT_TRUE(std::isnan(calibration::FindRetFrame(records, 13)->points[0].x));
    ret->DeleteAllBut->click();
    EXPECT_EQ(calibration::FindRetFrame(records, 13), nullptr);
    ret->ClearAllBut->click();
    EXPECT_TRUE(records.empty());

    // "Save File" writes to the same file again; loading it back restores the points.
    ret->LoadFrom(path);
    EXPECT_TRUE(Messages().isEmpty());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].points[1].x, 75.5f);
    ShowFrame(12);
    QApplication::processEvents();
    EXPECT_EQ(ret->PointList->topLevelItem(2)->text(1), QStringLiteral("30.5"));
    ret->SaveBut->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Reticle File Saved")});
    CloseMessages();
    EXPECT_EQ(ret->findChild<QFileDialog*>(QStringLiteral("RetSaveDialog")), nullptr);

    // A file that is not a reticle file loads nothing.
    QFile other(dir_.filePath("other.csv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("Frame,X,Y\n1,2,3\n");
    other.close();
    ret->ClearAllBut->click();
    ret->LoadFrom(other.fileName());
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Invalid Reticle File")});
    EXPECT_TRUE(records.empty());
    ret->HideBut->click();
    EXPECT_FALSE(ret->isVisible());
    EXPECT_FALSE(tools_->RetBut->isChecked());
}

TEST_F(ImageToolsTest, WhiteBalancePickAndAreas) {
    Open(true);
    ASSERT_TRUE(camera_->Identity.IsColour);
    // A pixel with all three colours present, as the white reference.
    const QImage before = view_->Image();
    QPoint pick(-1, -1);
    for (int y = 10; y < 90 && pick.x() < 0; ++y)
        for (int x = 10; x < 90 && pick.x() < 0; ++x) {
            const QColor c = before.pixelColor(x, y);
            if (c.red() > 60 && c.green() > 60 && c.blue() > 60 &&
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40)
                pick = {x, y};
        }
    ASSERT_GE(pick.x(), 0);
    tools_->WBSpeed1->click();
    view_->resize(260, 200); // a margin beside the picture: a click there picks nothing
    Click({5, 5});
    EXPECT_TRUE(tools_->WBSpeed1->isChecked());
    EXPECT_NE(camera_->Display.WhiteBalanceMode, 5);
    view_->resize(200, 200);
    Click(QPointF(pick) * 2 + QPointF(1, 1));
    EXPECT_FALSE(tools_->WBSpeed1->isChecked());
    EXPECT_EQ(camera_->Display.WhiteBalanceMode, 5);
    // The picked point is near neutral in the picture shown now (it was more than 40 levels
    // apart); the tone steps after the balance keep it from being exact.
    const QColor after = view_->Image().pixelColor(pick);
    EXPECT_LE(std::max({after.red(), after.green(), after.blue()}) -
                  std::min({after.red(), after.green(), after.blue()}),
              12)
        << after.name().toStdString();

    // The auto-exposure area: the mean grey of the rectangle shown, after the 500 ms pause.
    tools_->AESPeed->click();
    Drag({20, 40}, {61, 81}); // image (10, 20) .. (30.5, 40.5): pixels 10..30 x 20..40
    EXPECT_FALSE(tools_->AESPeed->isChecked());
    const QImage grey = view_->Image().copy(10, 20, 21, 21).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            sum += grey.pixelColor(x, y).red();
    QTest::qWait(700);
    EXPECT_EQ(camera_->Live.AeTarget, std::lround(sum / 441));
    EXPECT_EQ(tools_->AETargetLabel->text(), QString::number(camera_->Live.AeTarget));

    // The trigger area under rotation 90: the rectangle is kept in frame terms, the reference
    // image cut from the recorded frame.
    camera_->SetRotation(90);
    ShowFrame(12);
    tools_->ATSpeed->click();
    bool taken = false;
    tools_->TriggerAreaTaken = [&](bool ok) { taken = ok; };
    Drag({20, 40}, {61, 81}); // display pixels 10..30 x 20..40
    QTest::qWait(700);
    ASSERT_TRUE(taken);
    // Display (x, y) shows frame (y, 99 - x): columns 20..40, rows 69..89.
    EXPECT_EQ(camera_->Live.ItRegion, (TRegion{20, 69, 41, 90}));
    EXPECT_EQ(camera_->Buffers.ItRefImage.size(), QSize(21, 21));
    EXPECT_FALSE(tools_->ATPreview->pixmap().isNull());
    // With the live monitor on, the trigger meter shows the activity of every picture.
    tools_->LiveMonitorOn = [] { return true; };
    camera_->Live.ItMeasured = 37;
    ShowFrame(13);
    EXPECT_EQ(tools_->ATProgressBar->value(), 37);
}

// A main window without cameras: settings in `dir`, an empty simulated-camera folder.
void PrepareMainWindow(const QTemporaryDir& dir) {
    TestApp();
    VIRKRegistry() = TVIRKRegistry::InstallationDefaults(dir.path() + "/data/");
    VIRKRegistry().IncludeE = false;
    VIRKRegistry().IncludeCC = false;
    QDir().mkpath(dir.filePath("sim"));
    setenv("VIRK_SIM_DIR", dir.filePath("sim").toLocal8Bit().constData(), 1);
    setenv("VIRK_TRANSPORT", "sim", 1);
}

TEST(ImageToolsInMainWindow, MeasurePageAndReticleCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrepareMainWindow(dir);
    TVIRKMain main;
    EXPECT_EQ(TImageTools::Of(main), nullptr);
    TImageTools* tools = TImageTools::Install(main);
    ASSERT_EQ(TImageTools::Of(main), tools);
    // The page sits in a scroll area so that it never makes the window taller than 760 pixels.
    auto* scroll = main.findChild<QScrollArea*>(QStringLiteral("MeasureScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), tools->MeasurePage);
    const int page = main.PageControl()->indexOf(scroll);
    ASSERT_GE(page, 0);
    EXPECT_EQ(main.PageControl()->tabText(page), QStringLiteral("Measure"));
    EXPECT_LE(main.minimumSizeHint().height(), 760);
    EXPECT_FALSE(tools->MeasurePage->isEnabled()) << "no item open";
    // The menu item and the page's button show and hide the window, and mirror each other.
    auto* command = main.findChild<QAction*>(QStringLiteral("RetMenu"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_TRUE(tools->ReticleWindow()->isVisible());
    EXPECT_TRUE(tools->RetBut->isChecked());
    command->trigger();
    EXPECT_FALSE(tools->ReticleWindow()->isVisible());
    EXPECT_FALSE(tools->RetBut->isChecked());
}

TEST(ImageToolsInMainWindow, ReticleAdvanceStepsThePlaybackOfAnOpenedRecording) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrepareMainWindow(dir);
    KyfTestFile file;
    file.aoiWidth = 100;
    file.aoiHeight = 100;
    file.lastFrame = 20;
    file.fps = 50;
    const QString path = dir.filePath("rec.kyf");
    ASSERT_EQ(file.Write(path.toStdString()), "");
    TVIRKMain main;
    auto* review = new TReviewWorkflow(main);
    TImageTools* tools = TImageTools::Install(main);
    main.resize(1008, 760);
    main.show();
    ASSERT_TRUE(review->OpenRecordingFile(path));
    TBaseCamera* item = main.CurrentItem();
    ASSERT_NE(item, nullptr);
    review->ShowFrame(12);
    ASSERT_EQ(item->Segment.CurrentFrame, 12);
    EXPECT_TRUE(tools->MeasurePage->isEnabled());

    // "Advance Frame After" 1: a point on frame 12 steps the playback to frame 13 (announced to
    // the other windows) and selects point 0 again.
    tools->ToggleReticle();
    TRetForm* ret = tools->ReticleWindow();
    ret->AdvanceSpin->setValue(1);
    QSignalSpy shown(&main, &TVIRKMain::FrameShown);
    TImageView* view = main.ImageControl();
    const QPointF at = view->ImageToScreen({10.5, 20.5});
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    const std::vector<calibration::RetFrame> records = ItemAnalysis(item).Reticle;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frame, 12);
    EXPECT_NEAR(records[0].points[0].x, 10.5, 1e-4);
    EXPECT_NEAR(records[0].points[0].y, 20.5, 1e-4);
    EXPECT_EQ(records[0].time, 0.24f);
    EXPECT_EQ(item->Segment.CurrentFrame, 13);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back().at(1).toInt(), 13);
    EXPECT_EQ(ret->SelectedRow(), 0);
    EXPECT_EQ(ret->PointList->topLevelItem(0)->text(1), QString());
    // Closing the item forgets its reticle records (the pointer is only a key here).
    main.CloseCamButClick();
    QApplication::processEvents();
    EXPECT_EQ(ret->Item(), nullptr);
    EXPECT_TRUE(calibration::ItemAnalysisOrInitial(item).Reticle.empty());
}

} // namespace
