// The record workflow in the main window, end to end: the main window and its record controls
// (TRecordWorkflow) as the application wires them, the real driver library, and real simulated
// cameras (brisa processes). An operator's clicks go through the panel's buttons and lists; what
// happened is checked on the controls, on the camera objects and on the cameras as the driver
// reads them back.
#include "common/kyf/KyfReader.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/ui/TARunForm.h"
#include "virklink/record/ui/TCAOIFrm.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

using kestryl::test::BrisaProcess;

namespace {

using kestryl::test::RunUntil;

void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// What the operator sees of the record controls at one moment.
struct Controls {
    bool viewArm = false;
    bool trigger = false;
    bool recordControls = false;
    bool imageSettings = false;
    bool blackBalance = false;
    bool download = false;
    QString lamps; // lit status lamps in order, e.g. "VIEW"
    bool liveVideo = false;
    TViewArmImage image = TViewArmImage::GoView;
    bool operator==(const Controls&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Controls& c) {
    return out << "{viewArm " << c.viewArm << ", trigger " << c.trigger << ", record " << c.recordControls
               << ", image " << c.imageSettings << ", blackBalance " << c.blackBalance << ", download "
               << c.download << ", lamps '" << c.lamps.toStdString() << "', live " << c.liveVideo
               << ", image " << static_cast<int>(c.image) << "}";
}

// The entry of `menu` (or of one of its submenus) with that text.
QAction* MenuEntry(QMenu* menu, const QString& submenu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->menu() != nullptr && action->text() == submenu)
            for (QAction* entry : action->menu()->actions())
                if (entry->text() == text)
                    return entry;
    return nullptr;
}

// The simulated camera's wave inserter: sample i of packed channel c in sensor frame n, with
// `samples` samples per frame.
int SceneWaveSample(int64_t n, int samples, int i, int c) {
    const int64_t g = n * samples + i;
    const double phase = 2.0 * std::numbers::pi * double(g % 500) / 500.0 + c * std::numbers::pi / 2;
    return std::clamp(2048 + int(std::lround(1800.0 * std::sin(phase))), 0, 4095);
}

class RecordWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Settings and logs of the window go to a folder of this test program.
        static QTemporaryDir home;
        setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
        TestApp();
    }

    void SetUp() override {
        ASSERT_TRUE(logDir_.isValid());
        TVIRKRegistry& registry = VIRKRegistry();
        registry.DebugPath = logDir_.path() + QLatin1Char('/');
        registry.DebugFileOn = 1;
        registry.AutoConnect = 0;
        registry.AutoConnectThisRun = false;
        registry.OverCS = 0;
        registry.LiveArm = 0;
        registry.IncludeE = false;
        registry.IncludeCC = false;
        registry.DTRIG = 0;
    }

    void TearDown() override {
        main_.reset();
        cameras_.clear();
        VIRKRegistry().DebugFileOn = 0;
        if (HasFailure()) {
            QFile log(logDir_.path() + QStringLiteral("/VIRK.log"));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", log.readAll().right(4000).constData());
        }
    }

    // `count` simulated cameras, the main window with its record controls, connected.
    void StartWindow(int count) {
        const std::filesystem::path simDir = std::filesystem::path(simRoot_.path().toStdString());
        for (int i = 0; i < count; ++i) {
            BrisaProcess::Options options;
            options.name = "cam" + std::to_string(i);
            options.serial = "4B00000" + std::to_string(i + 1);
            options.simDir = simDir;
            cameras_.push_back(std::make_unique<BrisaProcess>(options));
            ASSERT_TRUE(cameras_.back()->start()) << "simulated camera " << i << " did not start";
        }
        setenv("VIRK_SIM_DIR", simDir.c_str(), 1);
        setenv("VIRK_TRANSPORT", "sim", 1);

        main_ = std::make_unique<TVIRKMain>();
        workflow_ = new TRecordWorkflow(*main_);
        // Every status event handled is followed by a look at the controls.
        auto handle = main_->Hooks.StatusEvent;
        main_->Hooks.StatusEvent = [this, handle](TBaseCamera& camera, int32_t status) {
            handle(camera, status);
            // (Events still come while the window shuts down, when main_ is already empty.)
            if (main_ != nullptr && &camera == main_->CurrentItem())
                seen_[status] = Look();
        };
        main_->show();
        bool finished = false;
        QObject::connect(main_.get(), &TVIRKMain::ConnectFinished, [&finished] { finished = true; });
        ASSERT_TRUE(RunUntil([&] { return main_->Driver() != nullptr && !main_->ConnectRunning(); }));
        main_->NewConnectButClick();
        ASSERT_TRUE(RunUntil([&] { return finished; }, 60000)) << "the connect procedure did not end";
        ASSERT_EQ(main_->ItemCount(), count);
        ASSERT_TRUE(RunUntil([&] { return AllCamerasIn(csReady); }));
    }

    TRecordPanel& Panel() { return workflow_->Panel(); }

    Controls Look() {
        TRecordPanel& p = Panel();
        Controls c;
        c.viewArm = p.VABut->isEnabled();
        c.trigger = p.TriggerBut->isEnabled();
        c.recordControls = p.RecordControls->isEnabled();
        c.imageSettings = p.ImageSettings->isEnabled();
        c.blackBalance = p.CustBFBut->isEnabled();
        c.download = main_->findChild<QToolButton*>(QStringLiteral("DownloadBut"))->isEnabled();
        QStringList lamps;
        for (TStatusLabel label :
             {TStatusLabel::View, TStatusLabel::Arm, TStatusLabel::Trig, TStatusLabel::Rec})
            if (p.LabelLit(label))
                lamps << p.Lamp(label)->text();
        c.lamps = lamps.join(QLatin1Char(' '));
        c.liveVideo = !main_->LiveThread()->IsSuspended();
        c.image = p.ViewArmImage();
        return c;
    }

    bool AllCamerasIn(int32_t state) {
        for (TBaseCamera* camera : main_->Cameras())
            if (camera->Status.State != state)
                return false;
        return true;
    }

    // The state the camera itself reports (through the driver, not the window's copy).
    int32_t CameraState(TBaseCamera& camera) {
        int32_t state = -1;
        main_->Driver()->VIRK_GetStatus(camera.Identity.CameraId, camera.Segment.SegmentId, &state);
        return state;
    }

    TVIRKCamera& Current() { return *dynamic_cast<TVIRKCamera*>(main_->CurrentItem()); }

    void SelectEntry(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << "no entry " << text.toStdString();
        combo->setCurrentIndex(index);
    }

    QTemporaryDir logDir_;
    QTemporaryDir simRoot_;
    std::vector<std::unique_ptr<BrisaProcess>> cameras_;
    std::unique_ptr<TVIRKMain> main_;
    TRecordWorkflow* workflow_ = nullptr; // owned by the main window
    std::map<int32_t, Controls> seen_;
};

// READY -> VIEW -> ARM -> trigger -> REC -> RECD, with the controls of every status as the
// operator must see them.
TEST_F(RecordWindow, ViewArmTriggerToRecordedWithTheControlsOfEveryStatus) {
    // A camera connects with the settings' default trigger entry ("Center (50%)").
    VIRKRegistry().DTRIG = 1;
    StartWindow(1);
    TVIRKCamera& camera = Current();
    ASSERT_EQ(camera.LoadSegmentInfo(), 0);
    EXPECT_EQ(camera.Acquisition.TriggerPercent, 50);
    EXPECT_EQ(Panel().TRiggerCombo->currentText(), QStringLiteral("Center (50%)"));

    const std::map<int32_t, Controls> expected = {
        //        viewArm trigger record image  blackB download lamps          live   image
        {csReady, {true, false, false, false, false, false, QString(), false, TViewArmImage::GoView}},
        {csView, {true, false, true, true, true, false, QStringLiteral("VIEW"), true, TViewArmImage::GoArm}},
        {csArm, {false, true, false, false, true, false, QStringLiteral("ARM"), false, TViewArmImage::Armed}},
        {csRec,
         {false, false, false, false, false, false, QStringLiteral("TRIG REC"), false,
          TViewArmImage::GoView}},
        {csRecd, {true, true, false, true, false, true, QString(), false, TViewArmImage::GoView}},
    };
    main_->UpdateControlState();
    EXPECT_EQ(Look(), expected.at(csReady));

    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
    EXPECT_EQ(CameraState(camera), csView);
    const int shown = main_->ImageControl()->ImagesShown();
    ASSERT_TRUE(RunUntil([&] { return main_->ImageControl()->ImagesShown() > shown + 3; }))
        << "live video shows frames in VIEW";

    // Low light is for looking only: ARM switches it off again.
    Panel().LowLightSpeed->click();
    EXPECT_TRUE(camera.Acquisition.LowLight);
    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csArm; }));
    EXPECT_EQ(CameraState(camera), csArm);
    EXPECT_FALSE(camera.Acquisition.LowLight);
    EXPECT_FALSE(Panel().LowLightSpeed->isChecked());
    EXPECT_EQ(workflow_->ArmProgress().CurrentPhase(), TArmProgress::Phase::Filling);
    // The pre-trigger memory fills; the bar counts it (timer-driven).
    ASSERT_TRUE(RunUntil(
        [&] { return Panel().TRiggerProg->isVisible() || !workflow_->ArmProgress().TimerRunning(); }));
    // View/Arm while armed does nothing.
    Panel().VABut->click();
    RunFor(300);
    EXPECT_EQ(CameraState(camera), csArm);

    Panel().TriggerBut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csRecd; }, 60000));
    EXPECT_EQ(CameraState(camera), csRecd);
    EXPECT_FALSE(workflow_->RecWaitRunning());
    EXPECT_LT(camera.Segment.FirstFrame, 0);
    EXPECT_GT(camera.Segment.LastFrame, 0);
    // The recording is there to be shown: the segment holds it and its frames can be read.
    ASSERT_LT(static_cast<size_t>(camera.Segment.SegmentId), camera.Segment.Segments.size());
    EXPECT_EQ(camera.Segment.Segments[static_cast<size_t>(camera.Segment.SegmentId)].HasData, 1);
    EXPECT_EQ(camera.GetFrame(camera.Segment.LastFrame), 0);
    EXPECT_EQ(camera.Buffers.DisplayImage.size(),
              QSize(camera.Acquisition.Aoi.Width(), camera.Acquisition.Aoi.Height()));

    for (const auto& [status, controls] : seen_) {
        SCOPED_TRACE("status " + std::to_string(status));
        ASSERT_TRUE(expected.count(status)) << "unexpected status";
        Controls want = expected.at(status);
        Controls got = controls;
        if (status == csRec) {
            // The REC lamp blinks while the camera records.
            got.lamps.remove(QStringLiteral(" REC"));
            want.lamps.remove(QStringLiteral(" REC"));
        }
        EXPECT_EQ(got, want);
    }
    for (int32_t status : {csView, csArm, csRec, csRecd})
        EXPECT_TRUE(seen_.count(status)) << "status " << status;
    EXPECT_EQ(Look(), expected.at(csRecd));

    // From RECD, View/Arm starts the next live view.
    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
    EXPECT_EQ(Look(), expected.at(csView));
    // Stop returns to READY.
    Panel().StopBut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csReady; }));
    RunFor(600);
    EXPECT_EQ(Look(), expected.at(csReady));
}

// Two cameras follow the all-cameras commands together, here given by their hot keys: Alt+V
// puts both into VIEW, Alt+A both into ARM, and one Alt+T (the trigger) brings both to RECD.
TEST_F(RecordWindow, AllCamerasArmAndOneTriggerRecordsBoth) {
    StartWindow(2);
    const std::vector<TBaseCamera*> cameras = main_->Cameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_NE(cameras[0]->Identity.CameraId, cameras[1]->Identity.CameraId);
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::AltModifier);
        QCoreApplication::sendEvent(main_->ItemListView(), &event);
    };

    press(Qt::Key_V);
    ASSERT_TRUE(RunUntil([&] { return AllCamerasIn(csView); }));
    press(Qt::Key_A);
    ASSERT_TRUE(RunUntil([&] { return AllCamerasIn(csArm); }));
    for (TBaseCamera* camera : cameras)
        EXPECT_EQ(CameraState(*camera), csArm);

    ASSERT_TRUE(RunUntil([&] { return Panel().TriggerBut->isEnabled(); }));
    press(Qt::Key_T);
    ASSERT_TRUE(RunUntil([&] { return AllCamerasIn(csRecd); }, 60000));
    for (TBaseCamera* camera : cameras) {
        EXPECT_EQ(CameraState(*camera), csRecd);
        EXPECT_GT(camera->Segment.LastFrame, camera->Segment.FirstFrame);
    }
}

// A custom exposure longer than the frame period is cut to the period when it is chosen, and
// the list shows the value it was cut to.
TEST_F(RecordWindow, CustomShutterIsCutToTheFramePeriod) {
    StartWindow(1);
    TVIRKCamera& camera = Current();
    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
    QComboBox* rates = Panel().FrameRateCombo;
    QComboBox* shutters = Panel().NewShutterCombo;

    SelectEntry(rates, QStringLiteral("500"));
    EXPECT_EQ(camera.Acquisition.Fps, 500);
    EXPECT_EQ(shutters->findText(QStringLiteral("1/250")), -1) << "1/250 is longer than a frame at 500 fps";
    EXPECT_GE(shutters->findText(QStringLiteral("1/1000")), 0);

    workflow_->ApplyCustomShutter(1500);
    EXPECT_EQ(shutters->currentText(), QStringLiteral("1500 µs"));
    EXPECT_EQ(camera.Acquisition.ShutterUs, 1500);

    // At 1000 fps a frame lasts 1000 µs: the exposure becomes the whole frame.
    SelectEntry(rates, QStringLiteral("1000"));
    EXPECT_EQ(camera.Acquisition.Fps, 1000);
    EXPECT_EQ(shutters->currentText(), QStringLiteral("OPEN"));
    EXPECT_EQ(camera.Acquisition.ShutterUs, 1000);

    // Choosing the custom value now cuts it to the frame period.
    SelectEntry(shutters, QStringLiteral("1500 µs"));
    EXPECT_EQ(shutters->currentText(), QStringLiteral("1000µs"));
    EXPECT_EQ(workflow_->CustomShutterUs(camera), 1000);
    EXPECT_EQ(camera.Acquisition.ShutterUs, 1000);
    // The driver tells a failure by the value (-1) and leaves the status alone.
    int32_t shutter = -1, status = 0;
    main_->Driver()->VIRK_GetShutter(camera.Identity.CameraId, camera.Segment.SegmentId, &shutter, &status);
    EXPECT_EQ(shutter, 1000) << "the camera has the cut exposure";

    // An open exposure follows the frame: back at 500 fps it is the new, longer frame.
    SelectEntry(shutters, QStringLiteral("OPEN"));
    EXPECT_EQ(camera.Acquisition.ShutterUs, 1000);
    SelectEntry(rates, QStringLiteral("500"));
    EXPECT_EQ(shutters->currentText(), QStringLiteral("OPEN"));
    EXPECT_EQ(camera.Acquisition.ShutterUs, 2000);

    // A fraction is sent as its period.
    SelectEntry(shutters, QStringLiteral("1/5000"));
    main_->Driver()->VIRK_GetShutter(camera.Identity.CameraId, camera.Segment.SegmentId, &shutter, &status);
    EXPECT_EQ(shutter, 200);
}

// The wave inserter takes fewer samples per frame at high rates: a new rate from the list sets
// its mode again, and a recording at the new rate carries the scene's sine wave at that count.
TEST_F(RecordWindow, FrameRateChangeSetsTheWaveInserterAgain) {
    StartWindow(1);
    TVIRKCamera& camera = Current();
    QComboBox* rates = Panel().FrameRateCombo;
    SelectEntry(rates, QStringLiteral("1000"));
    // As "Apply" with "1 Channel Analog - 4 Digital Bits", "0 -- 5 v".
    ASSERT_EQ(camera.SetWaveInserter(1, 1, 5, 1), 40);
    const auto cameraMode = [&] {
        int32_t mode = -1, samples = -1, status = -1;
        main_->Driver()->VIRK_GetWaveInserterMode(camera.Identity.CameraId, &mode, &samples, &status);
        EXPECT_EQ(status, 0);
        return std::make_pair(mode, samples);
    };
    ASSERT_EQ(cameraMode(), std::make_pair(1, 40));

    struct Rate {
        const char* entry;
        int samples;
    };
    for (const Rate& r : {Rate{"20000", 20}, Rate{"30000", 12}, Rate{"1000", 40}, Rate{"20000", 20}}) {
        SCOPED_TRACE(r.entry);
        SelectEntry(rates, QString::fromLatin1(r.entry));
        EXPECT_EQ(camera.Acquisition.Fps, QString::fromLatin1(r.entry).toInt());
        EXPECT_EQ(camera.Waveform.WaveSamplesPerFrame, r.samples);
        EXPECT_EQ(camera.Waveform.WaveChannels, 1);
        EXPECT_EQ(camera.Waveform.WaveRange, 5);
        EXPECT_EQ(cameraMode(), std::make_pair(1, r.samples));
    }

    // A recording at 20000 frames per second, most of the segment before the trigger.
    ASSERT_EQ(camera.SetTriggerPosition(90), 0);
    ASSERT_EQ(camera.EnterArm(), 0);
    ASSERT_TRUE(RunUntil([&] { return camera.GetStatus() == csArm; }));
    RunFor(100);
    ASSERT_EQ(camera.SoftwareTrigger(), 0);
    ASSERT_TRUE(RunUntil([&] { return camera.GetStatus() == csRecd; }, 60000));
    ASSERT_EQ(camera.LoadSegmentInfo(), 0);
    ASSERT_EQ(camera.GetFrameRange(), 0);
    ASSERT_GT(camera.Segment.LastFrame, 100);
    int compared = 0;
    for (int32_t frame = 0; frame <= 100; frame += 9) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(camera.GetFrame(frame), 0);
        const FrameHeader& header = camera.Buffers.Frame.Header;
        ASSERT_EQ(header.WaveChannels, 1);
        ASSERT_EQ(header.WaveSamplesPerFrame, 20);
        const auto& raw = header.Raw;
        const int64_t n =
            int64_t(raw[12]) | int64_t(raw[13]) << 8 | int64_t(raw[14]) << 16 | int64_t(raw[15]) << 24;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(camera.Buffers.WaveSamples.Channel[0][std::size_t(i)], SceneWaveSample(n, 20, i, 0))
                << "sensor frame " << n << " sample " << i;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 12 * 20);
}

// Auto Run is off after every start, even when it was stored on; with one camera the button
// switches it, with two it refuses.
TEST_F(RecordWindow, AutoRunIsOffAfterStartAndNeedsExactlyOneCamera) {
    VIRKRegistry().ARActive = true;
    StartWindow(1);
    QPushButton* autoRun = Panel().AutoRunBut;
    EXPECT_FALSE(VIRKRegistry().ARActive);
    EXPECT_FALSE(autoRun->isChecked());
    EXPECT_TRUE(autoRun->isEnabled()) << "one camera is open";
    autoRun->click();
    EXPECT_TRUE(autoRun->isChecked());
    EXPECT_TRUE(VIRKRegistry().ARActive);
    autoRun->click();
    EXPECT_FALSE(VIRKRegistry().ARActive);

    // The settings window: an empty file name starts as the camera's nickname; Apply stores the
    // values and shows the button pressed.
    VIRKRegistry().ARSaveName.clear();
    main_->AutoRunSettings1Click();
    auto* form = main_->findChild<TARunForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->SaveName()->text(), Current().Identity.Nickname);
    form->SavePath()->setText(logDir_.path());
    form->SaveStart()->setValue(-10);
    form->SaveEnd()->setValue(20);
    form->Active()->setChecked(true);
    form->Apply();
    EXPECT_EQ(VIRKRegistry().ARSavePath, logDir_.path() + QLatin1Char('/'));
    EXPECT_EQ(VIRKRegistry().ARSF, -10);
    EXPECT_EQ(VIRKRegistry().AREF, 20);
    EXPECT_TRUE(VIRKRegistry().ARActive);
    EXPECT_TRUE(autoRun->isChecked());
    form->close();
    VIRKRegistry().ARActive = false;
}

// The record controls reach the camera: what the driver reads back is what the operator chose.
// A custom trigger position above 98 is sent as 99; the temperature the camera reports shows in
// the temperature box.
TEST_F(RecordWindow, RecordControlsReachTheCamera) {
    StartWindow(1);
    TVIRKCamera& camera = Current();
    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
    const int32_t id = camera.Identity.CameraId;

    // The camera reports its digital shift with a flag in the high word; the list shows the shift.
    ASSERT_EQ(camera.Acquisition.DigitalShift, 0x10000002);
    EXPECT_EQ(Panel().DSCombo->currentText(), QStringLiteral("2..9"));

    // Gain entries and the codes the camera keeps.
    const std::pair<const char*, int32_t> gains[] = {{"3 db", 6}, {"12 db", 1}, {"6 db", 5}, {"0 db", 4}};
    for (const auto& [entry, code] : gains) {
        SCOPED_TRACE(entry);
        SelectEntry(Panel().GainCombo, QString::fromUtf8(entry));
        int32_t got = -1;
        main_->Driver()->VIRK_GetGain(id, camera.Segment.SegmentId, &got);
        EXPECT_EQ(got, code);
    }

    // Trigger positions of the list and of the custom window, as the segment record holds them.
    const auto cameraTrigger = [&] {
        camera.LoadSegmentInfo();
        return camera.Acquisition.TriggerPercent;
    };
    const std::pair<int, int32_t> triggers[] = {{0, 5}, {1, 50}, {2, 95}};
    for (const auto& [index, percent] : triggers) {
        SCOPED_TRACE(index);
        Panel().TRiggerCombo->setCurrentIndex(index);
        emit Panel().TRiggerCombo->activated(index);
        EXPECT_EQ(cameraTrigger(), percent);
    }
    workflow_->ApplyCustomTrigger(30);
    EXPECT_EQ(cameraTrigger(), 30);
    EXPECT_EQ(Panel().TRiggerCombo->currentText(), QStringLiteral("Custom"));
    workflow_->ApplyCustomTrigger(100);
    EXPECT_EQ(cameraTrigger(), 99) << "at least one frame follows the trigger";

    // A custom AOI from the AOI window: centred on the sensor, edges on even coordinates.
    Panel().CustAOIBut->click();
    auto* aoiWindow = main_->findChild<TCAOIFrm*>();
    ASSERT_NE(aoiWindow, nullptr);
    aoiWindow->WidthSpin()->setValue(256);
    aoiWindow->HeightSpin()->setValue(128);
    aoiWindow->accept();
    int32_t top = -1, left = -1, bottom = -1, right = -1, status = 0;
    main_->Driver()->VIRK_GetAoi(id, camera.Segment.SegmentId, &top, &left, &bottom, &right, &status);
    EXPECT_EQ((TAoi{left, top, right, bottom}), (TAoi{128, 192, 383, 319}));
    EXPECT_EQ(Panel().AOIEdit->text(), QStringLiteral("256 x 128"));

    // The item list's menu: sync out is sent; sync in is refused while live video runs.
    std::unique_ptr<QMenu> menu(workflow_->BuildItemMenu(camera, main_.get()));
    ASSERT_NE(menu, nullptr);
    QAction* lowDuringExposure =
        MenuEntry(menu.get(), QStringLiteral("Sync Out Settings"), QStringLiteral("Low During Exposure"));
    ASSERT_NE(lowDuringExposure, nullptr);
    lowDuringExposure->trigger();
    int32_t syncOut = -1;
    main_->Driver()->VIRK_GetSyncOut(id, &syncOut);
    EXPECT_EQ(syncOut, 1);
    int32_t syncInBefore = -1, syncInAfter = -1;
    main_->Driver()->VIRK_GetExSyncMode(id, &syncInBefore);
    QAction* slaveRising =
        MenuEntry(menu.get(), QStringLiteral("Sync In Settings"), QStringLiteral("Slave Rising Edge"));
    ASSERT_NE(slaveRising, nullptr);
    slaveRising->trigger();
    main_->Driver()->VIRK_GetExSyncMode(id, &syncInAfter);
    EXPECT_EQ(syncInAfter, syncInBefore);
    bool refused = false;
    for (QMessageBox* box : main_->findChildren<QMessageBox*>())
        refused =
            refused || box->text() == QStringLiteral("Camera Must be in READY mode to change this setting!");
    EXPECT_TRUE(refused);

    // Black balance: asked first, then built from the camera's frames.
    auto messageWith = [&](const QString& text) -> QMessageBox* {
        for (QMessageBox* box : main_->findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == text)
                return box;
        return nullptr;
    };
    camera.Display.UseHostBlack = false;
    Panel().CustBFBut->click();
    QMessageBox* question = messageWith(QStringLiteral("Close Lens Cap on Camera \"") +
                                        camera.Identity.Nickname + QStringLiteral("\""));
    ASSERT_NE(question, nullptr);
    question->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(
        RunUntil([&] { return messageWith(QStringLiteral("Black Frame Calibration Complete")) != nullptr; }));
    EXPECT_TRUE(camera.Display.UseHostBlack);

    // Double exposure from the menu: the camera's mode and the lamp.
    QAction* doubleExposure = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Double Exposure"))
            doubleExposure = action;
    ASSERT_NE(doubleExposure, nullptr);
    doubleExposure->trigger();
    int32_t mode = -1;
    main_->Driver()->VIRK_GetDoubleExposureMode(id, &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(camera.Acquisition.DoubleExposure);

    // The comment goes into the camera's host data block: a fresh read finds it.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Add/Edit Comment ..."))
            action->trigger();
    auto* comment = main_->findChild<QInputDialog*>(QStringLiteral("CommentBox"));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->windowTitle(), QStringLiteral("Comment for ") + camera.Identity.Nickname);
    comment->setTextValue(QStringLiteral("north gate"));
    comment->accept();
    camera.Identity.Caption.clear();
    ASSERT_EQ(camera.ReadHostData(), 0);
    EXPECT_EQ(camera.GetCaption(), QStringLiteral("north gate"));

    // Temperature events of the camera.
    cameras_[0]->setTemperature(47.0);
    EXPECT_TRUE(RunUntil([&] { return Panel().SensTempEdit->text() == QStringLiteral("47"); }))
        << "box shows " << Panel().SensTempEdit->text().toStdString();
    EXPECT_EQ(camera.Status.Temperature, 47);
}

// Auto re-arm moves to the next segment and arms again; after the last segment the recording is
// saved instead (Auto Run), and the camera is armed again on segment 1. The saved file is read
// back by the file format's own reader.
TEST_F(RecordWindow, AutoReArmOnTheNextSegmentAndAutoSaveAfterTheLast) {
    QTemporaryDir saveDir;
    ASSERT_TRUE(saveDir.isValid());
    StartWindow(1);
    TVIRKCamera& camera = Current();
    ASSERT_EQ(camera.ResetSegments(2), 0);
    ASSERT_EQ(camera.Sizes.SegmentCount, 3) << "segment 0 and two recording segments";
    ASSERT_EQ(camera.Segment.SegmentId, 1);

    TVIRKRegistry& registry = VIRKRegistry();
    registry.ARSavePath = saveDir.path() + QLatin1Char('/');
    registry.ARSaveName = QStringLiteral("run");
    registry.ARSF = 0;
    registry.AREF = 0;
    registry.ARAllSegs = false;
    Panel().AutoReArm->setChecked(true);
    Panel().AutoRunBut->click();
    ASSERT_TRUE(registry.ARActive);
    std::vector<std::pair<int32_t, QString>> saves;
    int32_t savedFrames = 0;
    QObject::connect(workflow_, &TRecordWorkflow::AutoSaveFinished,
                     [&](TBaseCamera* saved, int32_t status, const QString& path) {
                         saves.emplace_back(status, path);
                         savedFrames = saved->Segment.SaveEnd - saved->Segment.SaveStart + 1;
                     });

    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csView; }));
    Panel().VABut->click();
    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csArm; }));
    Panel().TriggerBut->click();
    // Segment 1 recorded: armed again on segment 2, nothing saved.
    ASSERT_TRUE(
        RunUntil([&] { return camera.Segment.SegmentId == 2 && CameraState(camera) == csArm; }, 60000));
    EXPECT_TRUE(saves.empty());

    ASSERT_TRUE(RunUntil([&] { return camera.Status.State == csArm && Panel().TriggerBut->isEnabled(); }));
    Panel().TriggerBut->click();
    // Segment 2 is the last: the recording is saved, then the camera arms again on segment 1.
    ASSERT_TRUE(RunUntil([&] { return !saves.empty(); }, 60000));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].first, 0);
    const QString path = saves[0].second;
    EXPECT_EQ(QFileInfo(path).dir().path(), saveDir.path());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(camera.Identity.Nickname + QStringLiteral("_run")));
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
    EXPECT_EQ(reader.info().frameCount, savedFrames);
    EXPECT_GT(savedFrames, 1);
    ASSERT_TRUE(
        RunUntil([&] { return camera.Segment.SegmentId == 1 && CameraState(camera) == csArm; }, 30000));
    registry.ARActive = false;
}

} // namespace
