/*
 * Builds and drives the engineering "Debug" page. Its buttons are grouped into image, black frame,
 * camera, trigger edge, CC camera, Genie stream and digital input tests, and a pixel clock group
 * is built for placement elsewhere. Most handlers fetch the main window's current item and cast it
 * to the camera class they need, doing nothing when the cast fails. Images are shown in the main
 * window's image view through ShowInImageControl. The FPS debug flag is kept here and pushed to
 * every open item, and through ApplyFpsDebug to items selected later.
 */
#include "virklink/engineering/TTestBench.h"

#include "virklink/camera/SegmentInfo.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TDigitalInputLamps.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/settings/Globals.h"
#include "virklink/settings/LogHelpers.h"
#include "virklink/widgets/TImageView.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Trigger-arm mode words of the camera program.
constexpr int32_t kArmModeClear = 0;
constexpr int32_t kArmModeAuto = 1;
constexpr int32_t kArmModeManual = 2;
constexpr int32_t kArmModeRisingEdge = 16;
constexpr int32_t kArmModeFallingEdge = 32;
// The values match the radio button ids set in BuildPage, so checkedId() is compared with them
// directly.
enum TriggerEdge { teRising = 0, teFalling = 1, teBroc = 2 };

// Starting value of the pixel clock spin. It is set before Connect runs, so it is not sent to any
// camera.
constexpr int kDefaultPixelClock = 69000;

// A button in `column` 0 or 1 of a two-column group; column -1 takes the whole row, for texts
// that do not fit half the page.
QPushButton* Button(QWidget* parent, QGridLayout* grid, const char* name, const QString& text, int row,
                    int column) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    if (column < 0)
        grid->addWidget(button, row, 0, 1, 2);
    else
        grid->addWidget(button, row, column);
    return button;
}

QSpinBox* Spin(QWidget* parent, QGridLayout* grid, const char* name, int maximum, int row, int column) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Every spin made here starts its range at 0; only the upper bound varies.
    spin->setRange(0, maximum);
    grid->addWidget(spin, row, column);
    return spin;
}

} // namespace

// BuildPage must run first, because Connect uses the widgets it creates.
TTestBench::TTestBench(TVIRKMain& main, QWidget* pageParent) : QObject(&main), main_(main) {
    BuildPage(pageParent);
    Connect();
}

void TTestBench::BuildPage(QWidget* parent) {
    // The bench is taller than the page control: it scrolls.
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("DebugPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // page_ first holds the inner widget the groups are laid out in; further down it is swapped
    // for the scroll area.
    page_ = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page_);

    auto* images = new QGroupBox(QStringLiteral("Images"), page_);
    auto* g = new QGridLayout(images);
    TestImageBut = Button(images, g, "TestImageBut", QStringLiteral("TestImage"), 0, 0);
    GetImageBut = Button(images, g, "GetImageBut", QStringLiteral("GetImage"), 0, 1);
    ViewRawImageBut = Button(images, g, "ViewRawImageBut", QStringLiteral("View Raw Image"), 1, 0);
    ViewGreenImageBut = Button(images, g, "ViewGreenImageBut", QStringLiteral("View Green Image"), 1, 1);
    ViewBlackFrameBut = Button(images, g, "ViewBlackFrameBut", QStringLiteral("View Black Frame"), 2, 0);
    // These full-width buttons sit after the two-column rows; row 5 is unused.
    ShowCustBBFrameBut = Button(images, g, "ShowCustBBFrameBut", QStringLiteral("Show Cust BB Frame"), 6, -1);
    UseBlackFrameBut = Button(images, g, "UseBlackFrameBut", QStringLiteral("Dont Use Black Frame"), 7, -1);
    LowPassBut = Button(images, g, "LowPassBut", QStringLiteral("No  Low Pass"), 3, 0);
    // Its object name and caption remain "Button3", and it writes the frame dump.
    FrameDumpBut = Button(images, g, "Button3", QStringLiteral("Button3"), 3, 1);
    FpsDebugBut = Button(images, g, "FpsDebugBut", QStringLiteral("FPS Debug"), 2, 1);
    // Checkable, because its checked state is the FPS debug flag that FpsDebugClick reads.
    FpsDebugBut->setCheckable(true);
    Zoom1000But = Button(images, g, "Zoom1000But", QStringLiteral("Zoom to 1000%"), 4, 0);
    ImagePairBut = Button(images, g, "ImagePairBut", QStringLiteral("DXImagePair ON"), 4, 1);
    layout->addWidget(images);

    auto* black = new QGroupBox(QStringLiteral("Black Frame"), page_);
    auto* b = new QGridLayout(black);
    CaptureBlackFrameBut =
        Button(black, b, "CaptureBlackFrameBut", QStringLiteral("Capture and Display BlackFrame"), 0, -1);
    CreateRefFrameBut =
        Button(black, b, "CreateRefFrameBut", QStringLiteral("Create/Upload Ref Frame"), 1, -1);
    InvalidateBlackFrameBut =
        Button(black, b, "InvalidateBlackFrameBut", QStringLiteral("INVALIDATE BF"), 2, 0);
    layout->addWidget(black);

    auto* camera = new QGroupBox(QStringLiteral("Camera"), page_);
    auto* c = new QGridLayout(camera);
    GetDigitalShiftBut = Button(camera, c, "GetDigitalShiftBut", QStringLiteral("Get Digital Shift"), 0, 0);
    SegRecSizeBut = Button(camera, c, "SegRecSizeBut", QStringLiteral("Size of Seg rec"), 0, 1);
    GetSegInfoBut = Button(camera, c, "GetSegInfoBut", QStringLiteral("Get Seg Info"), 1, 0);
    SetDefSegBut = Button(camera, c, "SetDefSegBut", QStringLiteral("Set Def Seg"), 1, 1);
    AArmBut = Button(camera, c, "AArmBut", QStringLiteral("AArm"), 2, 0);
    MArmBut = Button(camera, c, "MArmBut", QStringLiteral("MArm"), 2, 1);
    DoubleExposureOnBut =
        Button(camera, c, "DoubleExposureOnBut", QStringLiteral("Double Exposure ON"), 3, -1);
    DoubleExposureOffBut =
        Button(camera, c, "DoubleExposureOffBut", QStringLiteral("Doulbe Exposure OFF"), 4, -1);
    RebootBut = Button(camera, c, "RebootBut", QStringLiteral("REBOOT"), 5, 0);
    layout->addWidget(camera);

    auto* trigger = new QGroupBox(QStringLiteral("TriggerRadioGroup"), page_);
    trigger->setObjectName(QStringLiteral("TriggerRadioGroup"));
    auto* t = new QVBoxLayout(trigger);
    // The ids 0..2 given below are the TriggerEdge values.
    TriggerRadioGroup = new QButtonGroup(trigger);
    const QString edges[] = {QStringLiteral("Rising Edge"), QStringLiteral("Falling Edge"),
                             QStringLiteral("BROC")};
    for (int id = 0; id < 3; ++id) {
        auto* radio = new QRadioButton(edges[id], trigger);
        radio->setObjectName(QStringLiteral("TriggerEdge%1").arg(id));
        TriggerRadioGroup->addButton(radio, id);
        t->addWidget(radio);
    }
    // QButtonGroup is exclusive by default and Rising starts checked, so exactly one radio is
    // checked from here on.
    TriggerRadioGroup->button(teRising)->setChecked(true);
    TriggerModeBut = new QPushButton(QStringLiteral("Set"), trigger);
    TriggerModeBut->setObjectName(QStringLiteral("TriggerModeBut"));
    t->addWidget(TriggerModeBut);
    layout->addWidget(trigger);

    auto* optronis = new QGroupBox(QStringLiteral("CC Camera"), page_);
    auto* o = new QGridLayout(optronis);
    SnapCCFrameBut = Button(optronis, o, "SnapCCFrameBut", QStringLiteral("Snap CC Frame;"), 0, 0);
    RWBBut = Button(optronis, o, "RWBBut", QStringLiteral("RWB"), 0, 1);
    CCLStartBut = Button(optronis, o, "CCLStartBut", QStringLiteral("CCLStart"), 1, 0);
    CCLStopBut = Button(optronis, o, "CCLStopBut", QStringLiteral("CCLStop"), 1, 1);
    layout->addWidget(optronis);

    auto* genie = new QGroupBox(QStringLiteral("Genie Camera"), page_);
    auto* e = new QGridLayout(genie);
    StartStreamBut = Button(genie, e, "StartStreamBut", QStringLiteral("Start Stream"), 0, 0);
    StreamNameBut = Button(genie, e, "StreamNameBut", QStringLiteral("Stream Name"), 0, 1);
    OpenStreamFileBut = Button(genie, e, "OpenStreamFileBut", QStringLiteral("Open Stream File"), 1, 0);
    StreamFrameSpin = Spin(genie, e, "StreamFrameSpin", 9999999, 1, 1);
    layout->addWidget(genie);

    auto* lamps = new QGroupBox(QStringLiteral("Digital Inputs"), page_);
    auto* l = new QGridLayout(lamps);
    LampTestBut = Button(lamps, l, "LampTestBut", QStringLiteral("Lamp Test"), 0, 0);
    // 0xffff is the largest 16-bit word, matching the uint16_t cast in the lamp test handler.
    LampTestSpin = Spin(lamps, l, "LampTestSpin", 0xffff, 0, 1);
    layout->addWidget(lamps);
    layout->addStretch(1);
    scroll->setWidget(page_);
    // From here Page() returns the scroll area, which TEngineeringWorkflow adds as the tab.
    page_ = scroll;

    // Parented to the page control rather than the bench, because TEngineeringWorkflow moves it
    // onto the Control page.
    pixelClockGroup_ = new QGroupBox(QStringLiteral("Debug Pixel Clock"), parent);
    pixelClockGroup_->setObjectName(QStringLiteral("PixelClockGroup"));
    auto* p = new QHBoxLayout(pixelClockGroup_);
    PixelClockSpin = new QSpinBox(pixelClockGroup_);
    PixelClockSpin->setObjectName(QStringLiteral("PixelClockSpin"));
    PixelClockSpin->setRange(1, 125000);
    PixelClockSpin->setValue(kDefaultPixelClock);
    p->addWidget(PixelClockSpin);
}

void TTestBench::Connect() {
    // Wraps a camera action in a slot that runs it only when the current item is a VIRK camera;
    // for any other item the press does nothing.
    const auto onVirk = [this](auto action) {
        return [this, action] {
            if (TVIRKCamera* camera = CurrentVirk())
                action(*camera);
        };
    };
    connect(TestImageBut, &QPushButton::clicked, this, &TTestBench::TestImageClick);
    connect(GetImageBut, &QPushButton::clicked, this, &TTestBench::GetImageClick);
    connect(GetDigitalShiftBut, &QPushButton::clicked, this, onVirk([](TVIRKCamera& camera) {
                // The status returned by the read is logged next to the value the camera object
                // holds afterwards.
                const int32_t status = camera.ReadDigitalShift();
                Log(QStringLiteral("Digital shift ") + QString::number(camera.Acquisition.DigitalShift) +
                    QStringLiteral(" (status ") + QString::number(status) + QStringLiteral(")"));
            }));
    connect(CaptureBlackFrameBut, &QPushButton::clicked, this, &TTestBench::CaptureBlackFrameClick);
    connect(CreateRefFrameBut, &QPushButton::clicked, this, &TTestBench::CreateRefFrameClick);
    connect(InvalidateBlackFrameBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.InvalidateBlackReference(); }));
    connect(ViewRawImageBut, &QPushButton::clicked, this, [this] { ViewImageClick(false); });
    connect(ViewGreenImageBut, &QPushButton::clicked, this, [this] { ViewImageClick(true); });
    // These two buttons show stored buffers without fetching a frame first.
    connect(ViewBlackFrameBut, &QPushButton::clicked, this, [this] {
        if (TBaseCamera* item = main_.CurrentItem())
            ShowInImageControl(item->Buffers.BlackRefImage);
    });
    connect(ShowCustBBFrameBut, &QPushButton::clicked, this, [this] {
        if (TBaseCamera* item = main_.CurrentItem())
            ShowInImageControl(item->Buffers.HostBlackImage);
    });
    connect(UseBlackFrameBut, &QPushButton::clicked, this, &TTestBench::UseBlackFrameClick);
    connect(LowPassBut, &QPushButton::clicked, this, &TTestBench::LowPassClick);
    connect(SegRecSizeBut, &QPushButton::clicked, this, [this] {
        // Shows the size constant of the segment control record, not a value read from the camera.
        main_.TellOperator(TMessageKind::Information, QString::number(SegmentInfo::kControlRecordSize));
    });
    connect(GetSegInfoBut, &QPushButton::clicked, this, &TTestBench::GetSegInfoClick);
    connect(RebootBut, &QPushButton::clicked, this, onVirk([](TVIRKCamera& camera) { camera.Reboot(); }));
    connect(AArmBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.SetTriggerArmMode(kArmModeAuto); }));
    connect(MArmBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.SetTriggerArmMode(kArmModeManual); }));
    connect(TriggerModeBut, &QPushButton::clicked, this, &TTestBench::TriggerModeClick);
    connect(SetDefSegBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.SetSegmentDefaults(); }));
    connect(FrameDumpBut, &QPushButton::clicked, this, &TTestBench::FrameDumpClick);
    connect(DoubleExposureOnBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.SetDoubleExposure(true); }));
    connect(DoubleExposureOffBut, &QPushButton::clicked, this,
            onVirk([](TVIRKCamera& camera) { camera.SetDoubleExposure(false); }));
    connect(FpsDebugBut, &QPushButton::clicked, this, &TTestBench::FpsDebugClick);
    connect(Zoom1000But, &QPushButton::clicked, this, &TTestBench::Zoom1000Click);
    connect(ImagePairBut, &QPushButton::clicked, this, &TTestBench::ImagePairClick);
    // Both caption refreshers run on a selection change, so the buttons describe the newly
    // selected item.
    connect(&main_, &TVIRKMain::CurrentItemChanged, this, &TTestBench::ShowImagePairCaption);
    connect(PixelClockSpin, &QSpinBox::valueChanged, this, &TTestBench::PixelClockChange);
    connect(SnapCCFrameBut, &QPushButton::clicked, this, &TTestBench::SnapCCFrameClick);
    connect(CCLStartBut, &QPushButton::clicked, this, [this] {
        if (TKYCCCamera* camera = CurrentOptronis())
            camera->GoLive();
    });
    connect(CCLStopBut, &QPushButton::clicked, this, [this] {
        if (TKYCCCamera* camera = CurrentOptronis())
            camera->StopLive();
    });
    connect(RWBBut, &QPushButton::clicked, this, [this] {
        if (TKYCCCamera* camera = CurrentOptronis())
            camera->ResetWhiteBalance();
    });
    connect(StartStreamBut, &QPushButton::clicked, this, &TTestBench::StartStreamClick);
    connect(OpenStreamFileBut, &QPushButton::clicked, this, &TTestBench::OpenStreamFileClick);
    connect(StreamFrameSpin, &QSpinBox::valueChanged, this, &TTestBench::StreamFrameChange);
    connect(StreamNameBut, &QPushButton::clicked, this, &TTestBench::StreamNameClick);
    connect(&main_, &TVIRKMain::CurrentItemChanged, this, &TTestBench::ShowStreamCaptions);
    connect(LampTestBut, &QPushButton::clicked, this, [this] {
        // The spin's maximum of 0xffff keeps this cast from losing bits.
        const auto word = static_cast<uint16_t>(LampTestSpin->value());
        // Every digital input lamp widget under the main window shows the same test word.
        for (QObject* child : main_.findChildren<QObject*>())
            if (auto* lamps = dynamic_cast<TDigitalInputLamps*>(child))
                lamps->ShowDigitalInputs(word);
    });
}

TVIRKCamera* TTestBench::CurrentVirk() const {
    // Null when nothing is selected or the item is another camera type; the next two lookups
    // behave the same way.
    return dynamic_cast<TVIRKCamera*>(main_.CurrentItem());
}

TKYCCCamera* TTestBench::CurrentOptronis() const {
    return dynamic_cast<TKYCCCamera*>(main_.CurrentItem());
}

TKYGenieCamera* TTestBench::CurrentGenie() const {
    return dynamic_cast<TKYGenieCamera*>(main_.CurrentItem());
}

QString TTestBench::TestStreamPath() {
    // Both writing and reading use this one file name in the save folder.
    return QDir(VIRKRegistry().savepath).filePath(QStringLiteral("GenieStream.BIN"));
}

void TTestBench::StartStreamClick() {
    TKYGenieCamera* camera = CurrentGenie();
    // Nothing happens unless the current item is a Genie camera.
    if (camera == nullptr)
        return;
    // A stream the camera ended itself (full disk) is still stopped by this press, not restarted
    // over the frames it holds.
    if (camera->TestStreamWriting() || StartStreamBut->text() == QLatin1String("STOP STREAM"))
        camera->StopTestStream();
    else
        camera->StartTestStream(TestStreamPath());
    ShowStreamCaptions();
}

void TTestBench::OpenStreamFileClick() {
    TKYGenieCamera* camera = CurrentGenie();
    if (camera == nullptr)
        return;
    if (camera->TestStreamReading())
        camera->CloseTestStreamForReading();
    else
        camera->OpenTestStreamForReading(TestStreamPath());
    ShowStreamCaptions();
}

void TTestBench::StreamFrameChange(int frame) {
    TKYGenieCamera* camera = CurrentGenie();
    if (camera == nullptr || !camera->TestStreamReading())
        return;
    // Statuses other than 0 and end of stream leave the view as it was.
    const int32_t status = camera->ShowTestStreamFrame(frame);
    if (status == TKYGenieCamera::kEndOfStream)
        main_.TellOperator(TMessageKind::Error, QStringLiteral("End of File"));
    else if (status == 0)
        ShowInImageControl(camera->Buffers.DisplayImage);
}

void TTestBench::StreamNameClick() {
    TKYGenieCamera* camera = CurrentGenie();
    if (camera == nullptr)
        return;
    // The callback lets NextStreamFileName test candidate names against the disk. An empty result
    // means no name was free.
    const QString name = genie::NextStreamFileName(VIRKRegistry().KYFStreamFile,
                                                   [](const QString& file) { return QFile::exists(file); });
    if (name.isEmpty()) {
        main_.TellOperator(TMessageKind::Error,
                           QStringLiteral("No free stream file name for ") + VIRKRegistry().KYFStreamFile);
        return;
    }
    camera->SetStreamRecordingName(name);
    Log(QStringLiteral("KYF : ") + name);
}

void TTestBench::ShowStreamCaptions() {
    const TKYGenieCamera* camera = CurrentGenie();
    // The caption doubles as state: "STOP STREAM" stays until a refresh finds the camera no longer
    // writing, and StartStreamClick reads it to decide whether to stop.
    if (camera != nullptr && camera->TestStreamWriting())
        StartStreamBut->setText(QStringLiteral("STOP STREAM"));
    else if (StartStreamBut->text() == QLatin1String("STOP STREAM"))
        StartStreamBut->setText(QStringLiteral("START STREAM"));
    // The reading caption follows the camera's state directly.
    OpenStreamFileBut->setText(camera != nullptr && camera->TestStreamReading()
                                   ? QStringLiteral("Close Stream File")
                                   : QStringLiteral("Open Stream File"));
}

// One frame outside live video (the camera logs each step), its raw picture shown.
void TTestBench::SnapCCFrameClick() {
    TKYCCCamera* camera = CurrentOptronis();
    if (camera == nullptr)
        return;
    camera->GrabOneFrame();
    // copy() makes a deep copy, so later changes to MosaicImage do not alter the displayed image.
    camera->Buffers.DisplayImage = camera->Buffers.MosaicImage.copy();
    ShowInImageControl(camera->Buffers.DisplayImage);
}

void TTestBench::ShowInImageControl(const QImage& image) const {
    // Null images are skipped, as is a missing view, so a buffer never filled leaves the view
    // unchanged.
    if (TImageView* view = main_.ImageControl(); view != nullptr && !image.isNull())
        view->ShowImage(image);
}

void TTestBench::ShowCurrentFrameAgain(TBaseCamera& item) const {
    // Fetching the current frame again applies the changed display flags to what is shown.
    item.GetFrame(item.Segment.CurrentFrame);
    ShowInImageControl(item.Buffers.DisplayImage);
}

void TTestBench::Zoom1000Click() {
    TImageView* view = main_.ImageControl();
    if (view == nullptr)
        return;
    // A scale of 10.0 is 1000%; the label below shows lround(10.0 * 100) = 1000 as "1000%".
    view->SetScale(10.0);
    // The review controls own the zoom label; it is found by name so that this page needs no
    // link to them.
    if (auto* label = main_.findChild<QLabel*>(QStringLiteral("ZoomLabel")))
        label->setText(QString::number(std::lround(view->Scale() * 100.0)) + QStringLiteral("%"));
    // Repaints at once with the new scale.
    view->update();
}

void TTestBench::ImagePairClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    // The flag belongs to the item, so each camera keeps its own setting; the caption names what
    // the next press does.
    item->Display.ImagePair = !item->Display.ImagePair;
    ShowImagePairCaption();
}

void TTestBench::ShowImagePairCaption() {
    const TBaseCamera* item = main_.CurrentItem();
    // With no selection the button offers "ON".
    const bool on = item != nullptr && item->Display.ImagePair;
    ImagePairBut->setText(on ? QStringLiteral("DXImagePair OFF") : QStringLiteral("DXImagePair ON"));
}

void TTestBench::TestImageClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    camera->GenerateTestData(true);
    ShowInImageControl(camera->Buffers.DisplayImage);
}

void TTestBench::GetImageClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    // Always fetches frame 0, whatever frame is current.
    item->GetFrame(0);
    ShowInImageControl(item->Buffers.DisplayImage);
}

void TTestBench::CaptureBlackFrameClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    // Captures, then reads back, so the shown image is the camera's new reference.
    camera->CaptureBlackReference();
    camera->ReadBlackReference();
    ShowInImageControl(camera->Buffers.BlackRefImage);
}

void TTestBench::CreateRefFrameClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    // Making the reference puts the camera through states of its own; the window learns the
    // end result from the reference read back, not from the events on the way.
    camera->CreateBlackReference();
    camera->ReadBlackReference();
    ShowInImageControl(camera->Buffers.BlackRefImage);
}

void TTestBench::ViewImageClick(bool demosaiced) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    item->GetFrame(item->Segment.CurrentFrame);
    // Shows the demosaiced image for the green button and the raw mosaic for the raw one, both
    // from the freshly fetched current frame.
    ShowInImageControl(demosaiced ? item->Buffers.DemosaicImage : item->Buffers.MosaicImage);
}

void TTestBench::UseBlackFrameClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    item->Display.SubtractBlack = !item->Display.SubtractBlack;
    // The caption names the action the next press takes: with subtraction on, it offers to stop
    // using the black frame.
    UseBlackFrameBut->setText(item->Display.SubtractBlack ? QStringLiteral("Don't Use Black frame")
                                                          : QStringLiteral("Use Black Frame"));
    ShowCurrentFrameAgain(*item);
}

void TTestBench::LowPassClick() {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    item->Display.SmoothColour = !item->Display.SmoothColour;
    // As with the black frame button, the caption offers the opposite of the current setting.
    LowPassBut->setText(item->Display.SmoothColour ? QStringLiteral("No Low Pass")
                                                   : QStringLiteral("Use Low Pass"));
    ShowCurrentFrameAgain(*item);
}

void TTestBench::GetSegInfoClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    // The segment's AOI, rate and shutter only: the digital shift and the trigger time the
    // camera holds stay as they are.
    const int32_t digitalShift = camera->Acquisition.DigitalShift;
    const double triggerTime = camera->Segment.TriggerTime;
    const int32_t triggerMicroseconds = camera->Segment.TriggerMicroseconds;
    camera->LoadSegmentInfo();
    camera->Acquisition.DigitalShift = digitalShift;
    camera->Segment.TriggerTime = triggerTime;
    camera->Segment.TriggerMicroseconds = triggerMicroseconds;
    // The segment's AOI may have changed, so the AOI images are resized after the load.
    camera->ResizeAoiImages();
}

void TTestBench::TriggerModeClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    // Clearing first leaves the edge mode set next as the only one; BROC leaves the mode cleared.
    camera->SetTriggerArmMode(kArmModeClear);
    switch (TriggerRadioGroup->checkedId()) {
    case teRising:
        camera->SetTriggerArmMode(kArmModeRisingEdge);
        break;
    case teFalling:
        camera->SetTriggerArmMode(kArmModeFallingEdge);
        break;
    default: // "BROC": the cleared mode is all it needs
        break;
    }
}

void TTestBench::FrameDumpClick() {
    TVIRKCamera* camera = CurrentVirk();
    if (camera == nullptr)
        return;
    // DebugPath is joined directly to the file name.
    const QString path = VIRKRegistry().DebugPath + QStringLiteral("framedump.txt");
    QFile file(path);
    // Truncate replaces any earlier dump.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("Cannot write ") + path +
                                                    QStringLiteral(": ") + file.errorString());
        return;
    }
    QTextStream out(&file);
    for (const uint8_t value : camera->Buffers.Frame.Pixels)
        out << int{value} << '\n';
    out.flush();
    // Both the stream status and the final flush are checked, so a failed write is reported rather
    // than logged as done.
    if (out.status() != QTextStream::Ok || !file.flush())
        main_.TellOperator(TMessageKind::Error, QStringLiteral("Cannot write ") + path);
    else
        Log(QStringLiteral("Frame dumped to ") + path);
}

void TTestBench::FpsDebugClick() {
    // The flag is kept here so that items selected later get it through ApplyFpsDebug.
    fpsDebug_ = FpsDebugBut->isChecked();
    for (TBaseCamera* item : main_.Items())
        item->Display.FpsDebug = fpsDebug_;
}

void TTestBench::ApplyFpsDebug(TBaseCamera* item) const {
    // Called by TEngineeringWorkflow on each selection change; a null item is skipped.
    if (item != nullptr)
        item->Display.FpsDebug = fpsDebug_;
}

void TTestBench::PixelClockChange(int value) {
    // Only the selected VIRK camera's field changes; other cameras keep theirs.
    if (TVIRKCamera* camera = CurrentVirk())
        camera->PixelClock = value;
}
