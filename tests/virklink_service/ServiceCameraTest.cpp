// The service windows against real simulated cameras: memory segments laid out as computed with
// a recording in each surviving a camera restart, firmware updates of every part through the
// manual and the automatic window, and bad input answered with a message and nothing sent.
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/virk/SegmentLayout.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/service/TCamInfoForm.h"
#include "virklink/service/TCreateSegFrm.h"
#include "virklink/service/TDACForm.h"
#include "virklink/service/TFirmwareForms.h"
#include "virklink/service/TServiceWorkflow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <fstream>

namespace {

using namespace mainwindow_test;

constexpr int kUpdateTimeoutMs = 120000;

// An FPGA image: the bitstream signature, the version word, filler.
QByteArray Bitstream(int size, uint16_t version) {
    QByteArray image(size, '\0');
    const char text[] = "Lattice Semiconductor Corporation Bitstream";
    image[0] = '\xFF';
    image[1] = '\0';
    std::memcpy(image.data() + 2, text, sizeof text - 1);
    image[46] = static_cast<char>(version & 0xFF);
    image[47] = static_cast<char>(version >> 8);
    for (int i = 48; i < size; ++i)
        image[i] = static_cast<char>(i * 7 + 3);
    return image;
}

// A camera program image: the executable header and the version at 0x28.
QByteArray Program(int size, uint32_t version) {
    QByteArray image(size, '\0');
    const uint8_t header[] = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00,
                              0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    std::memcpy(image.data(), header, sizeof header);
    for (int i = 0x40; i < size; ++i)
        image[i] = static_cast<char>(i * 13 + 1);
    for (int i = 0; i < 4; ++i)
        image[0x28 + i] = static_cast<char>(version >> (8 * i));
    return image;
}

class ServiceTest : public MainWindowTest {
protected:
    void TearDown() override {
        service_ = nullptr; // a child of the window
        MainWindowTest::TearDown();
    }

    TServiceWorkflow& Service() {
        if (service_ == nullptr)
            service_ = new TServiceWorkflow(Window());
        return *service_;
    }

    // A fresh window with its service part, connected to the running cameras.
    TVIRKCamera& ConnectWindow() {
        window_.reset();
        service_ = nullptr;
        Service();
        ShowWindow();
        EXPECT_TRUE(Connect());
        auto* camera = dynamic_cast<TVIRKCamera*>(window_->CurrentItem());
        if (camera == nullptr)
            throw std::runtime_error("no camera connected");
        return *camera;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString CallLog() const {
        QFile log(VIRKRegistry().DebugPath + "VIRK_CamCall.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }

    static bool WaitFor(const std::function<bool()>& condition, int ms = kEventTimeoutMs) {
        return QTest::qWaitFor(condition, ms);
    }

    TServiceWorkflow* service_ = nullptr;
};

// Define -> 3 segments: each as large as the layout computes from what the camera reported for
// the full-sensor AOI; one recording per segment, each with its own frames, all still there after
// the camera process restarted.
TEST_F(ServiceTest, SegmentsAreLaidOutAsComputedAndEachRecordingSurvivesARestart) {
    BrisaProcess& brisa = StartCamera();
    TVIRKCamera& camera = ConnectWindow();
    TServiceWorkflow& service = Service();
    ASSERT_TRUE(service.SegmentGroup()->isVisibleTo(window_.get()));
    ASSERT_EQ(camera.SetFps(1000), 0);

    service.DefineButton()->click();
    ASSERT_TRUE(WaitFor([] { return !OperatorMessages().isEmpty(); }));
    EXPECT_EQ(OperatorMessages().value(0), "Changing memory Segment Setting will destroy and currently "
                                           "recorded data!\n\rDo you want to continue?");
    ASSERT_TRUE(Answer(QMessageBox::Yes));
    TCreateSegFrm* count = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (count = TopWindow<TCreateSegFrm>("CreateSegFrm")) != nullptr; }));
    EXPECT_EQ(count->CountSpin()->value(), 1);
    count->CountSpin()->setValue(3);
    const qsizetype logBefore = MainLogLength();
    count->accept();
    ASSERT_TRUE(WaitFor([&] { return service.SegmentList()->count() == 3; }));
    EXPECT_EQ(service.SegmentTotal()->text(), "/3");
    EXPECT_EQ(service.SegmentList()->currentText(), "1");

    // What the camera said the whole memory holds at the full-sensor AOI.
    const QRegularExpression reported("reset AOI Status is (\\d+)");
    const QRegularExpressionMatch match = reported.match(MainLog().mid(logBefore));
    ASSERT_TRUE(match.hasMatch());
    const int32_t perSegment = FramesPerSegment(match.captured(1).toInt(), 1.0, 3);
    ASSERT_GT(perSegment, 100);
    ASSERT_EQ(camera.Segment.Segments.size(), 4u);
    for (std::size_t s = 1; s <= 3; ++s) {
        EXPECT_EQ(camera.Segment.Segments[s].Capacity, perSegment) << "segment " << s;
        EXPECT_EQ(camera.Segment.Segments[s].Fps, 1000) << "the camera's rate given to every segment";
    }

    // A recording in every segment, switched through the list.
    std::vector<int64_t> triggerCodes;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index + 1);
        service.SegmentList()->setCurrentIndex(index);
        service.MemSegCBChange(index);
        ASSERT_EQ(camera.Segment.SegmentId, index + 1);
        // A small picture at a high rate: the recording ends soon.
        ASSERT_EQ(camera.SetFps(2000), 0);
        ASSERT_EQ(camera.SetCentredAoi(256, 128), 0);
        ASSERT_EQ(camera.SetTriggerPosition(90), 0);
        ASSERT_EQ(camera.EnterArm(), 0);
        ASSERT_TRUE(WaitFor([&] { return camera.GetStatus() == csArm; }));
        QTest::qWait(200); // the ring fills
        ASSERT_EQ(camera.SoftwareTrigger(), 0);
        ASSERT_TRUE(WaitFor([&] { return camera.GetStatus() == csRecd; }));
        // As after every RECD: the list follows the camera's active segment, the one armed.
        service.RebuildSegmentList();
        EXPECT_EQ(service.SegmentList()->currentIndex(), index);
        ASSERT_EQ(camera.GetFrame(0), 0);
        triggerCodes.push_back(FrameCodeOf(camera));
        ASSERT_GE(triggerCodes.back(), 0)
            << "frames " << camera.Segment.FirstFrame << ".." << camera.Segment.LastFrame << " picture "
            << camera.Acquisition.Aoi.Width() << "x" << camera.Acquisition.Aoi.Height();
    }
    EXPECT_LT(triggerCodes[0], triggerCodes[1]);
    EXPECT_LT(triggerCodes[1], triggerCodes[2]);

    window_.reset();
    service_ = nullptr;
    ASSERT_TRUE(brisa.restart());
    TVIRKCamera& again = ConnectWindow();
    EXPECT_EQ(Service().SegmentTotal()->text(), "/3");
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index + 1);
        Service().SegmentList()->setCurrentIndex(index);
        Service().MemSegCBChange(index);
        EXPECT_EQ(again.Status.State, csRecd);
        EXPECT_EQ(again.Acquisition.Aoi.Width(), 256);
        ASSERT_EQ(again.GetFrame(0), 0);
        EXPECT_EQ(FrameCodeOf(again), triggerCodes[static_cast<std::size_t>(index)]);
    }
}

// The manual window sends each part; a bitstream the camera refuses shows the failure; after a
// restart the camera reports the versions of the images it took.
TEST_F(ServiceTest, ManualUpdateOfEveryPartAndTheNewVersionsAfterRestart) {
    BrisaProcess& brisa = StartCamera();
    TVIRKCamera& camera = ConnectWindow();
    window_->FirmwareUpgradeRequested(&camera); // as after the service code
    Tfupform* form = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (form = TopWindow<Tfupform>("fupform")) != nullptr; }));

    QByteArray corrupt = Bitstream(700, 0x0101);
    corrupt[10] = 'X'; // the signature text the camera checks
    struct Case {
        const char* name;
        TFirmwarePart part;
        QByteArray image;
        bool accepted;
    };
    const Case cases[] = {
        {"CPU FPGA", TFirmwarePart::Cpu, Bitstream(300, 0x4321), true},
        {"memory FPGA", TFirmwarePart::Mem, Bitstream(300, 0x5432), true},
        {"image FPGA", TFirmwarePart::Img, Bitstream(300, 0x6543), true},
        {"corrupt image FPGA bitstream", TFirmwarePart::Img, corrupt, false},
        {"camera program", TFirmwarePart::Pxa, Program(1234, 8123), true},
    };
    // The corrupt bitstream leaves the image FPGA's flash erased: it is sent again afterwards.
    std::vector<const Case*> order;
    for (const Case& c : cases)
        order.push_back(&c);
    order.push_back(&cases[2]);
    for (const Case* c : order) {
        SCOPED_TRACE(c->name);
        CloseOperatorMessages();
        QSignalSpy finished(form, &Tfupform::SendFinished);
        form->FileChosen(c->part, WriteFile(QString::fromLatin1(PartTexts(c->part).Name) + ".img", c->image));
        ASSERT_TRUE(WaitFor([] { return !OperatorMessages().isEmpty(); }));
        EXPECT_EQ(OperatorMessages().value(0), QString::fromLatin1(PartTexts(c->part).ManualWarning));
        ASSERT_TRUE(Answer(QMessageBox::Yes));
        ASSERT_TRUE(finished.count() == 1 || finished.wait(kUpdateTimeoutMs));
        EXPECT_EQ(finished.at(0).at(1).toBool(), c->accepted);
        EXPECT_TRUE(form->PartButton(TFirmwarePart::Cpu)->isEnabled());
        EXPECT_FALSE(form->WaitLabel()->isVisible());
        EXPECT_EQ(OperatorMessages().contains(QString::fromLatin1(kFirmwareFailedText)), !c->accepted);
    }
    EXPECT_TRUE(brisa.waitForLog("PXA firmware update complete.\r\n"));
    CloseOperatorMessages();
    form->accept();
    ASSERT_TRUE(WaitFor([] { return !OperatorMessages().isEmpty(); }));
    EXPECT_EQ(OperatorMessages().value(0), "You MUST now close the software and Cycle Power on the Camera");
    CloseOperatorMessages();

    window_.reset();
    service_ = nullptr;
    ASSERT_TRUE(brisa.restart());
    const auto record =
        kestryl::link::CameraSettingsRecord::fromBytes(ConnectWindow().Identity.SettingsRecord);
    EXPECT_EQ(record.programVersion, 8123);
    EXPECT_EQ(record.cpuFpgaVersion, 0x4321);
    EXPECT_EQ(record.memoryFpgaVersion, 0x5432);
    EXPECT_EQ(record.imageFpgaRevision, 0x6543);
}

// A camera whose program and image FPGA differ from "virk.ini" gets just those two written by
// the automatic window, step by step, and is restarted; connected again it carries them. The
// connect procedure waits for the window, so the operator's presses come from a timer.
TEST_F(ServiceTest, AutomaticUpdateWritesWhatDiffersAndTheCameraComesBackWithIt) {
    BrisaProcess& brisa = StartCamera();
    const auto before =
        kestryl::link::CameraSettingsRecord::fromBytes(ConnectWindow().Identity.SettingsRecord);
    window_.reset();
    service_ = nullptr;

    // virk.ini in the settings folder, the files in its "system" folder.
    const QString folder =
        QFileInfo(QSettings(QSettings::UserScope, "orv", "VIRK").fileName()).absolutePath();
    QDir().mkpath(folder + "/system");
    QFile ini(folder + "/virk.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&ini) << "[FIRMWARE]\nPXAV=8123\nIMG_02V=" << 0x6544 << "\nIMG_13V=" << 0x6544
                      << "\nMEMV=" << before.memoryFpgaVersion << "\nCPUV=" << before.cpuFpgaVersion
                      << "\nPXA=Brisa-8123.exe\nIMG_02=../../imgfpga-6544.bit\nMEM=memfpga-missing.bit\n";
    ini.close();
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + "/system/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("Brisa-8123.exe", Program(1234, 8123));
    put("imgfpga-6544.bit", Bitstream(300, 0x6544));

    // The operator: OK whenever the window takes it, OK to the power question, and the list
    // after every step noted.
    QStringList first, versions, told;
    std::vector<int> steps;
    std::vector<QStringList> lists;
    QPointer<TAFWForm> seen;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                told << box->text();
                box->done(QMessageBox::Ok);
                return;
            }
        TAFWForm* form = TopWindow<TAFWForm>("AFWForm");
        if (form == nullptr)
            return;
        if (seen.isNull()) {
            seen = form;
            first = form->Messages();
            for (int row = 0; row < 4; ++row)
                versions << form->VersionTable()->item(row, 0)->text() + "/" +
                                form->VersionTable()->item(row, 1)->text();
            QObject::connect(form, &TAFWForm::StepFinished, form, [&, form](int step) {
                steps.push_back(step);
                lists.push_back(form->Messages());
            });
        }
        if (form->OkButton()->isEnabled())
            form->OkButton()->click();
    });
    operatorHand.start();
    Service();
    ShowWindow();
    ASSERT_TRUE(Connect());
    operatorHand.stop();

    EXPECT_EQ(first, QStringList({"Press OK to continue or ", "CANCEL to abort"}));
    EXPECT_EQ(versions,
              QStringList({QString::number(before.programVersion) + "/8123",
                           QString("%1").arg(before.imageFpgaRevision, 4, 16, QChar('0')).toUpper() + "/6544",
                           QString("%1").arg(before.memoryFpgaVersion, 4, 16, QChar('0')).toUpper() + "/" +
                               QString("%1").arg(before.memoryFpgaVersion, 4, 16, QChar('0')).toUpper(),
                           QString("%1").arg(before.cpuFpgaVersion, 4, 16, QChar('0')).toUpper() + "/" +
                               QString("%1").arg(before.cpuFpgaVersion, 4, 16, QChar('0')).toUpper()}));
    ASSERT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(lists[0].contains("Found PXA Firmware : Brisa-8123.exe"));
    EXPECT_TRUE(lists[0].contains("Found IMG Firmware : imgfpga-6544.bit"))
        << "a name with folders is looked up in the system folder";
    for (const char* text : {"PXA Firmware is READY", "MEM Firmware is Up to Date", "IMG Firmware is READY"})
        EXPECT_TRUE(lists[1].contains(text)) << text;
    EXPECT_TRUE(lists[3].contains("CPU Firmware is Up to Date"));
    EXPECT_TRUE(lists[4].contains("Writing IMG Firmware : WAIT FOR Camera Indicators"));
    EXPECT_TRUE(lists[4].contains("IMG Firmware Completed"));
    EXPECT_EQ(lists[5].count("MEM Firmware is Up to Date"), 2) << "confirmed, then nothing written";
    EXPECT_TRUE(lists[5].contains("Writing PXA Firmware : WAIT FOR Camera Indicators") ||
                lists[6].contains("****FIRMWARE UPDATE COMPLETED****"));
    EXPECT_EQ(lists[6], QStringList{"****FIRMWARE UPDATE COMPLETED****"});
    EXPECT_EQ(told, QStringList{"SECURE POWER TO CAMERA FOR FIRMWARE UPGRADE"})
        << told.join(" | ").toStdString();
    EXPECT_TRUE(OperatorMessages().contains(" Firmware Update Completed. Camera will be re-booted"))
        << OperatorMessages().join(" | ").toStdString();
    CloseOperatorMessages();
    EXPECT_EQ(window_->ItemCount(), 0) << "the updated camera is closed";

    // The camera restarts by itself; connected again it needs nothing.
    ASSERT_TRUE(brisa.waitForLog("nk.bin Version 8123", std::chrono::seconds(60)));
    window_.reset();
    service_ = nullptr;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(brisa.socketPath()); }, kConnectTimeoutMs));
    QTest::qWait(500); // the camera program's start-up after its banner
    const auto after =
        kestryl::link::CameraSettingsRecord::fromBytes(ConnectWindow().Identity.SettingsRecord);
    EXPECT_EQ(after.programVersion, 8123);
    EXPECT_EQ(after.imageFpgaRevision, 0x6544);
    EXPECT_EQ(after.memoryFpgaVersion, before.memoryFpgaVersion);
    EXPECT_EQ(TopWindow<TAFWForm>("AFWForm"), nullptr);
}

// "Calibrate Black Frame": both questions must be answered; the reference is captured while the
// non-modal "BF" wait window plays and the window keeps taking events; afterwards the camera's
// host data block says the black frame is valid.
TEST_F(ServiceTest, BlackFrameCalibrationRunsBehindTheWaitWindow) {
    StartCamera();
    TVIRKCamera& camera = ConnectWindow();
    camera.Display.SubtractBlack = false;
    camera.WriteHostData();
    window_->CameraInfo1Click();
    TCamInfoForm* info = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (info = TopWindow<TCamInfoForm>("CamInfoForm")) != nullptr; }));
    ASSERT_TRUE(info->CalibrateButton()->isVisible());

    // A "No" or a "Cancel" leaves the camera alone.
    struct Refusal {
        const char* name;
        std::vector<QMessageBox::StandardButton> answers;
    };
    for (const Refusal& r : {Refusal{"not sure", {QMessageBox::No}},
                             Refusal{"lens cap not closed", {QMessageBox::Yes, QMessageBox::Cancel}}}) {
        SCOPED_TRACE(r.name);
        const qsizetype callsBefore = CallLog().size();
        info->CalibrateButton()->click();
        const QStringList questions = {"Are you sure", "Close Lens Cap, then Push OK"};
        for (std::size_t i = 0; i < r.answers.size(); ++i) {
            ASSERT_TRUE(WaitFor([&] { return OperatorMessages().contains(questions[qsizetype(i)]); }));
            ASSERT_TRUE(Answer(r.answers[i]));
        }
        QApplication::processEvents();
        EXPECT_FALSE(info->Calibrating());
        EXPECT_FALSE(CallLog().mid(callsBefore).contains("CaptureReferenceFrame()"));
    }

    // Yes, OK: the wait window while the capture runs.
    QPointer<Tconform> wait;
    bool shownNonModal = false, animating = false, turnedWhileCapturing = false;
    QObject::connect(info, &TCamInfoForm::BlackFrameWaitShown, info, [&](Tconform* shown) {
        wait = shown;
        shownNonModal = shown->isVisible() && !shown->isModal();
        animating = shown->Animating();
        // Runs only if the event loop turns before the capture has been handled.
        QTimer::singleShot(0, info, [&] { turnedWhileCapturing = info->Calibrating(); });
    });
    const qsizetype callsBefore = CallLog().size();
    info->CalibrateButton()->click();
    ASSERT_TRUE(WaitFor([] { return OperatorMessages().contains("Are you sure"); }));
    ASSERT_TRUE(Answer(QMessageBox::Yes));
    ASSERT_TRUE(WaitFor([] { return OperatorMessages().contains("Close Lens Cap, then Push OK"); }));
    ASSERT_TRUE(Answer(QMessageBox::Ok));
    ASSERT_TRUE(WaitFor([] { return OperatorMessages().contains("Black Frame Calibration Complete"); }))
        << OperatorMessages().join(" | ").toStdString();
    EXPECT_TRUE(shownNonModal);
    EXPECT_TRUE(animating) << "the \"BF\" animation plays";
    EXPECT_TRUE(turnedWhileCapturing) << "the event loop ran while the reference was captured";
    EXPECT_TRUE(wait.isNull() || !wait->isVisible()) << "the wait window is closed";
    EXPECT_FALSE(info->Calibrating());
    EXPECT_TRUE(info->CalibrateButton()->isEnabled());
    const QString calls = CallLog().mid(callsBefore);
    EXPECT_TRUE(calls.contains("CaptureReferenceFrame()"));
    EXPECT_TRUE(calls.contains("VIRK_GetReferenceFrame()"));
    CloseOperatorMessages();

    // The camera keeps the black frame marked valid, and the window shows it.
    EXPECT_EQ(info->UserDataGrid()->item(7, 1)->text(), "VALID");
    camera.HostData.SubtractBlackWord = 0;
    ASSERT_EQ(camera.ReadHostData(), 0);
    EXPECT_TRUE(camera.HostData.SubtractBlack());
    EXPECT_GT(camera.Buffers.BlackRefImage.width(), 0);
    info->accept();
}

// Bad input in the service windows: the operator is told, the camera is sent nothing.
TEST_F(ServiceTest, BadInputIsAnsweredAndNothingIsSent) {
    StartCamera();
    TVIRKCamera& camera = ConnectWindow();
    window_->SwitchEngineeringModeOn();
    window_->CameraInfo1Click();
    TCamInfoForm* info = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (info = TopWindow<TCamInfoForm>("CamInfoForm")) != nullptr; }));
    ASSERT_TRUE(info->ExtraPanel()->isVisible());
    // The window shows what the camera's settings record holds.
    const auto record = kestryl::link::CameraSettingsRecord::fromBytes(camera.Identity.SettingsRecord);
    EXPECT_EQ(info->FieldText("PXA"), QString::number(record.programVersion));
    EXPECT_TRUE(info->FieldText("Serial Number").endsWith("4B000000"))
        << info->FieldText("Serial Number").toStdString();
    EXPECT_FALSE(info->FieldText("Mod Size").isEmpty());
    EXPECT_EQ(info->EepromGrid()->rowCount(), 54);
    EXPECT_EQ(info->EepromGrid()->item(25, 1)->text(), QString::number(record.programVersion));
    if (const char* shots = std::getenv("KESTRYL_SCREENSHOT_DIR")) {
        EXPECT_TRUE(info->grab().save(QString::fromLocal8Bit(shots) + "/camera-info.png"));
    }
    info->EditClick();
    auto* dac = new TDACForm(camera, window_.get());
    dac->setAttribute(Qt::WA_DeleteOnClose);
    dac->show();
    window_->FirmwareUpgradeRequested(&camera);
    Tfupform* firmware = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (firmware = TopWindow<Tfupform>("fupform")) != nullptr; }));

    const auto cell = [&](const char* item, const QString& text) {
        for (int row = 0; row < info->EepromGrid()->rowCount(); ++row)
            if (info->EepromGrid()->item(row, 0)->text() == item)
                info->EepromGrid()->item(row, 1)->setText(text);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* message;
        const char* forbiddenCall;
    };
    const Case cases[] = {
        {"letters in a number cell",
         [&] {
             cell("PXA FW Version", "80x4");
             info->WriteEepromClick();
         },
         "Invalid value in row 26: \"PXA FW Version\" must be a number", "VIRK_WriteEEPROM()"},
        {"threshold out of range",
         [&] {
             cell("Temp High Threshold", "99999");
             info->WriteEepromClick();
         },
         "Invalid value in row 51", "VIRK_WriteEEPROM()"},
        {"letters in the pixel clock",
         [&] {
             cell("Pixel Clock", "7O312");
             info->WriteEepromClick();
         },
         "\"Pixel Clock\" must be a number", "VIRK_WriteEEPROM()"},
        {"a settings file too short", [&] { info->LoadFrom(WriteFile("short.kvs", QByteArray(100, 'x'))); },
         "holds no complete settings record", "VIRK_WriteEEPROM()"},
        {"DAC above 1023", [&] { dac->ApplyDac(0, 1024); }, "DAC 0 must be set between 0 and 1023, not 1024",
         "VIRK_SetDacs()"},
        {"DAC below 0", [&] { dac->ApplyDac(13, -1); }, "DAC 13 must be set between 0 and 1023, not -1",
         "VIRK_SetDacs()"},
        {"firmware file that is a text",
         [&] { firmware->FileChosen(TFirmwarePart::Mem, WriteFile("notes.bit", "memfpga\n")); },
         "not a bitstream for the MEM FPGA", "VIRK_UpdateFirmware()"},
        {"program file that is a bitstream",
         [&] { firmware->FileChosen(TFirmwarePart::Pxa, WriteFile("Brisa-1.exe", Bitstream(300, 1))); },
         "not a PXA firmware image", "VIRK_UpdateFirmware()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseOperatorMessages();
        info->RestoreClick(); // the grid as the camera has it now
        const auto recordBefore = camera.Identity.SettingsRecord;
        const qsizetype callsBefore = CallLog().size();
        c.act();
        ASSERT_TRUE(WaitFor([] { return !OperatorMessages().isEmpty(); }));
        EXPECT_TRUE(OperatorMessages().value(0).contains(QString::fromUtf8(c.message)))
            << OperatorMessages().value(0).toStdString();
        EXPECT_FALSE(CallLog().mid(callsBefore).contains(c.forbiddenCall));
        EXPECT_EQ(camera.Identity.SettingsRecord, recordBefore);
    }
    CloseOperatorMessages();

    // And good input goes through: DAC 0 at the top of its range.
    const qsizetype callsBefore = CallLog().size();
    EXPECT_TRUE(dac->ApplyDac(0, 1023));
    EXPECT_EQ(dac->ValueLabel(0)->text(), "3.300V  1023");
    EXPECT_TRUE(CallLog().mid(callsBefore).contains("VIRK_SetDacs()"));
    EXPECT_TRUE(dac->Note()->property("changed").toBool());
}

} // namespace
