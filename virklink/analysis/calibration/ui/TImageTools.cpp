/*
 * Builds the "Measure" page and routes the image view's mouse events to one tool at a time. The
 * order is calibration clicks, grid origin, distance line, trigger or auto-exposure area, white
 * pick, reticle points, and then registered click sinks. Tool state lives in the mode flags here.
 * Grid and cross-hair settings are stored per camera item, and ItemChanged loads them back into
 * the page when the current item changes. PaintOverlay draws the grid, reticule, distance line,
 * rubber band and reticle markers while the view paints. Install wires the tools to the main
 * window's signals, hooks and buttons.
 */
#include "virklink/analysis/calibration/ui/TImageTools.h"

#include "virklink/analysis/calibration/AnalysisRecords.h"
#include "virklink/analysis/calibration/Calibration.h"
#include "virklink/analysis/calibration/MeasureOverlay.h"
#include "virklink/analysis/calibration/Reticle.h"
#include "virklink/analysis/calibration/ui/TCalform.h"
#include "virklink/analysis/calibration/ui/TRetForm.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/widgets/TImageView.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace calibration;

namespace {

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A checkable, full-width tool button; its toggled signal switches a mode on and off.
QToolButton* ModeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolTip(text);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Shows a colour as a fixed-size swatch through a style sheet using the colour's #rrggbb name.
void PaintPanel(QPushButton* panel, const QColor& colour) {
    panel->setFixedSize(28, 18);
    panel->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(colour.name()));
}

// Unchecks without emitting toggled, so ending a mode from code does not run the mode's toggle
// handler again.
void Raise(QAbstractButton* button) {
    const QSignalBlocker quiet(button);
    button->setChecked(false);
}

// The display image's colour at `image` (truncated to its pixel); false outside the image.
bool PixelAt(const QImage& shown, QPointF image, QRgb& colour) {
    // Negative coordinates are rejected before truncation, because casting -0.5 to int gives 0,
    // which would land inside. (12.7, 3.2) reads pixel (12, 3).
    if (shown.isNull() || image.x() < 0 || image.y() < 0)
        return false;
    const QPoint p(static_cast<int>(image.x()), static_cast<int>(image.y()));
    if (!shown.rect().contains(p))
        return false;
    colour = shown.pixel(p);
    return true;
}

} // namespace

// The view is the QObject parent, so the tools are deleted with it; Of finds them as its direct
// child named "ImageTools".
TImageTools::TImageTools(TImageView& view, QTabWidget* pages, std::function<TBaseCamera*()> currentItem,
                         QWidget* windowParent)
    : QObject(&view), view_(view), currentItem_(std::move(currentItem)) {
    setObjectName(QStringLiteral("ImageTools"));
    BuildPage();
    // Without a tab widget the page stays unparented, and the destructor deletes it.
    if (pages != nullptr) {
        // The page is taller than the window's design height (760): it scrolls rather than
        // stretching the main window.
        auto* scroll = Named(new QScrollArea, "MeasureScroll");
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(MeasurePage);
        pages->addTab(scroll, QStringLiteral("Measure"));
    }
    // The reticle window gets `windowParent` as its parent but is deleted explicitly in the
    // destructor.
    retForm_ = new TRetForm(windowParent);
    retForm_->AdvanceFrame = [this] { AdvanceFrame(); };
    connect(retForm_, &TRetForm::MarkersChanged, this, &TImageTools::Redraw);
    // Keeps RetBut's check state in step with the reticle window however that window was shown or
    // hidden; blocking the button's signals keeps this from reaching its handlers.
    connect(retForm_, &TRetForm::VisibilityChanged, this, [this](bool visible) {
        const QSignalBlocker quiet(RetBut);
        RetBut->setChecked(visible);
        UpdateCursor();
        Redraw();
    });
    connect(&view_, &TImageView::ImageMousePress, this, &TImageTools::MousePress);
    connect(&view_, &TImageView::ImageMouseMove, this, &TImageTools::MouseMove);
    connect(&view_, &TImageView::ImageMouseRelease, this, &TImageTools::MouseRelease);
    // A direct connection, because the painter is valid only during the view's paint call.
    connect(&view_, &TImageView::PaintOverlay, this, &TImageTools::PaintOverlay, Qt::DirectConnection);
    connect(&view_, &TImageView::ImageChanged, this, &TImageTools::ImageChanged);
    // Loads the page from whatever item is current at construction.
    ItemChanged();
}

TImageTools::~TImageTools() {
    // Deleting through the guarded pointer is a no-op if the window is already gone.
    delete retForm_.data();
    // The page is deleted here only when no scroll area took it; otherwise its parent owns it.
    if (page_ && page_->parent() == nullptr)
        delete page_.data();
}

// Creates every widget field and its connections; the constructor runs this first because
// everything else uses those fields.
void TImageTools::BuildPage() {
    MeasurePage = Named(new QWidget, "MeasurePage");
    page_ = MeasurePage;
    auto* layout = new QVBoxLayout(MeasurePage);

    auto* calGroup = Named(new QGroupBox(QStringLiteral("Scene Calibration"), MeasurePage), "CalGroup");
    auto* cal = new QVBoxLayout(calGroup);
    CalibrateSpeed2 = ModeButton(calGroup, "CalibrateSpeed2", QStringLiteral("Calibrate Scene"));
    CalInfo = Named(new QLabel(QStringLiteral("Click First Calibration Point"), calGroup), "CalInfo");
    CalInfo->setStyleSheet(QStringLiteral("color: #c00000;"));
    CalInfo->setVisible(false);
    CalStatic = Named(new QLabel(calGroup), "CalStatic");
    cal->addWidget(CalibrateSpeed2);
    cal->addWidget(CalInfo);
    cal->addWidget(CalStatic);
    layout->addWidget(calGroup);

    auto* measureGroup = Named(new QGroupBox(QStringLiteral("Distance"), MeasurePage), "MeasureGroup");
    auto* measure = new QGridLayout(measureGroup);
    MeasuringSpeed2 = ModeButton(measureGroup, "MeasuringSpeed2", QStringLiteral("Measure Distance"));
    Measurestatic = Named(new QLabel(measureGroup), "Measurestatic");
    MTcrossColourPanel = Named(new QPushButton(measureGroup), "MTcrossColourPanel");
    measure->addWidget(MeasuringSpeed2, 0, 0);
    measure->addWidget(MTcrossColourPanel, 0, 1);
    measure->addWidget(Measurestatic, 1, 0, 1, 2);
    layout->addWidget(measureGroup);

    auto* gridGroup = Named(new QGroupBox(QStringLiteral("Grid"), MeasurePage), "GridGroup");
    auto* grid = new QGridLayout(gridGroup);
    GridOnSpeed = ModeButton(gridGroup, "GridOnSpeed", QStringLiteral("Show Grid"));
    GRColourPanel = Named(new QPushButton(gridGroup), "GRColourPanel");
    SetPolarCentreSpeed =
        ModeButton(gridGroup, "SetPolarCentreSpeed", QStringLiteral("Set Start Point for Grid"));
    auto* typeBox = Named(new QGroupBox(QStringLiteral("Type"), gridGroup), "GridTypeBox");
    auto* types = new QGridLayout(typeBox);
    // Button ids 0 to 3 are the grid's Type values, which ItemChanged uses to pick the radio
    // button.
    GridTypeRadio = new QButtonGroup(typeBox);
    const char* typeNames[] = {"X", "Y", "X and Y", "Polar"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QLatin1String(typeNames[i]), typeBox);
        radio->setObjectName(QStringLiteral("GridType%1").arg(i));
        GridTypeRadio->addButton(radio, i);
        types->addWidget(radio, i / 2, i % 2);
    }
    // A line edit read only when Return is pressed (FrequencyEntered).
    FreqSpin = Named(new QLineEdit(QStringLiteral("10"), gridGroup), "FreqSpin");
    FreqUnit = Named(new QLabel(QStringLiteral("Pixels"), gridGroup), "FreqUnit");
    rotategridspin = Named(new QDoubleSpinBox(gridGroup), "rotategridspin");
    // RotationChanged passes each value through WrapGridRotation and writes back a changed result.
    rotategridspin->setRange(-1.1, 90.0);
    rotategridspin->setSingleStep(0.1);
    rotategridspin->setDecimals(1);
    // With keyboard tracking off, valueChanged fires on Enter, focus loss or arrow steps, not on
    // each typed digit.
    rotategridspin->setKeyboardTracking(false);
    grid->addWidget(GridOnSpeed, 0, 0);
    grid->addWidget(GRColourPanel, 0, 1);
    grid->addWidget(SetPolarCentreSpeed, 1, 0, 1, 2);
    grid->addWidget(typeBox, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frequency"), gridGroup), 3, 0);
    auto* freqRow = new QHBoxLayout;
    freqRow->addWidget(FreqSpin);
    freqRow->addWidget(FreqUnit);
    grid->addLayout(freqRow, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rotate Grid"), gridGroup), 4, 0);
    grid->addWidget(rotategridspin, 4, 1);
    layout->addWidget(gridGroup);

    auto* other = Named(new QGroupBox(QStringLiteral("Image"), MeasurePage), "ImageToolGroup");
    auto* tools = new QGridLayout(other);
    CrossHairBut = ModeButton(other, "CrossHairBut", QStringLiteral("Reticule On Screen"));
    CRColourPanel = Named(new QPushButton(other), "CRColourPanel");
    RetBut = ModeButton(other, "RetBut", QStringLiteral("Manual Tracking Reticule"));
    WBSpeed1 = ModeButton(other, "WBSpeed1", QStringLiteral("Pick White"));
    WBSpeed1->setToolTip(QStringLiteral("User White Balance: click a white part of the image"));
    ATSpeed = ModeButton(other, "ATSpeed", QStringLiteral("Define Trigger Area"));
    AESPeed = ModeButton(other, "AESPeed", QStringLiteral("AE_AOI"));
    AETargetLabel = Named(new QLabel(other), "AETargetLabel");
    ATPreview = Named(new QLabel(other), "ATPreview");
    ATPreview->setToolTip(QStringLiteral("Auto Trigger"));
    ATPreview->setFixedSize(64, 48);
    ATPreview->setFrameShape(QFrame::Box);
    ATPreview->setAlignment(Qt::AlignCenter);
    ATProgressBar = Named(new QProgressBar(other), "ATProgressBar");
    ATProgressBar->setOrientation(Qt::Vertical);
    ATProgressBar->setRange(0, 100);
    ATProgressBar->setFormat(QStringLiteral("%v"));
    ATProgressBar->setFixedWidth(22);
    tools->addWidget(CrossHairBut, 0, 0);
    tools->addWidget(CRColourPanel, 0, 1);
    tools->addWidget(RetBut, 1, 0, 1, 2);
    tools->addWidget(WBSpeed1, 2, 0, 1, 2);
    tools->addWidget(ATSpeed, 3, 0, 1, 2);
    auto* trigger = new QHBoxLayout;
    trigger->addWidget(ATPreview);
    trigger->addWidget(ATProgressBar);
    trigger->addStretch(1);
    tools->addLayout(trigger, 4, 0, 1, 2);
    tools->addWidget(AESPeed, 5, 0);
    tools->addWidget(AETargetLabel, 5, 1);
    layout->addWidget(other);

    auto* readout = Named(new QGroupBox(QStringLiteral("Cursor"), MeasurePage), "CursorGroup");
    auto* cells = new QGridLayout(readout);
    XlocStatic = Named(new QLabel(readout), "XlocStatic");
    YlocStatic = Named(new QLabel(readout), "YlocStatic");
    RedStatic = Named(new QLabel(readout), "RED");
    GrnStatic = Named(new QLabel(readout), "GRN");
    BluStatic = Named(new QLabel(readout), "BLU");
    cells->addWidget(new QLabel(QStringLiteral("X"), readout), 0, 0);
    cells->addWidget(XlocStatic, 0, 1);
    cells->addWidget(new QLabel(QStringLiteral("Y"), readout), 0, 2);
    cells->addWidget(YlocStatic, 0, 3);
    const char* colourNames[] = {"R", "G", "B"};
    QLabel* values[] = {RedStatic, GrnStatic, BluStatic};
    // One row of three colour values below the position.
    auto* colourRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        colourRow->addWidget(new QLabel(QLatin1String(colourNames[i]), readout));
        colourRow->addWidget(values[i], 1);
    }
    cells->addLayout(colourRow, 1, 0, 1, 4);
    layout->addWidget(readout);
    layout->addStretch(1);

    // The swatches start from the member colours that PickColour later replaces.
    PaintPanel(MTcrossColourPanel, MTcrossColour);
    PaintPanel(GRColourPanel, GRColour);
    PaintPanel(CRColourPanel, CRColour);

    connect(CalibrateSpeed2, &QToolButton::toggled, this, &TImageTools::CalibrateClick);
    connect(MeasuringSpeed2, &QToolButton::toggled, this, &TImageTools::MeasureClick);
    connect(GridOnSpeed, &QToolButton::toggled, this, &TImageTools::GridOnClick);
    connect(SetPolarCentreSpeed, &QToolButton::toggled, this, &TImageTools::GridOriginClick);
    connect(GridTypeRadio, &QButtonGroup::idClicked, this, &TImageTools::GridTypeClick);
    connect(FreqSpin, &QLineEdit::returnPressed, this, &TImageTools::FrequencyEntered);
    connect(rotategridspin, &QDoubleSpinBox::valueChanged, this, &TImageTools::RotationChanged);
    connect(CrossHairBut, &QToolButton::toggled, this, &TImageTools::CrossHairClick);
    // Connected to clicked rather than toggled, so setChecked from the VisibilityChanged handler
    // does not toggle the window again.
    connect(RetBut, &QToolButton::clicked, this, &TImageTools::ToggleReticle);
    connect(MTcrossColourPanel, &QPushButton::clicked, this,
            [this] { PickColour(MTcrossColourPanel, MTcrossColour); });
    connect(GRColourPanel, &QPushButton::clicked, this, [this] { PickColour(GRColourPanel, GRColour); });
    connect(CRColourPanel, &QPushButton::clicked, this, [this] { PickColour(CRColourPanel, CRColour); });
    connect(WBSpeed1, &QToolButton::toggled, this, [this](bool on) {
        whiteBalance_ = on;
        UpdateCursor();
    });
    // Switching either area mode drops any half-drawn rubber band.
    connect(ATSpeed, &QToolButton::toggled, this, [this](bool on) {
        triggerArea_ = on;
        banding_ = false;
        UpdateCursor();
    });
    connect(AESPeed, &QToolButton::toggled, this, [this](bool on) {
        aeArea_ = on;
        banding_ = false;
        UpdateCursor();
    });
}

// The tools are parented to the main window's image control. The lambdas below keep a reference to
// `main`, so they must not run after it is gone.
TImageTools* TImageTools::Install(TVIRKMain& main) {
    auto* tools = new TImageTools(
        *main.ImageControl(), main.PageControl(), [&main] { return main.CurrentItem(); }, &main);
    // The reticle window follows the items; its records go with a closed item.
    QObject::connect(&main, &TVIRKMain::CurrentItemChanged, tools,
                     [tools](TBaseCamera*) { tools->ItemChanged(); });
    // When the closing item is the one shown in the reticle window, the window is detached before
    // the item is passed to ForgetItem.
    QObject::connect(&main, &TVIRKMain::ItemClosing, tools, [tools](TBaseCamera* item) {
        if (tools->retForm_->Item() == item)
            tools->retForm_->SetItem(nullptr);
        ForgetItem(item);
    });
    main.Hooks.Reticle = [tools] { tools->ToggleReticle(); };
    // The reticle window's zoom buttons and its frame advance press the review controls' buttons
    // when the main window has them.
    const auto press = [&main](const char* name) {
        auto* button = main.findChild<QAbstractButton*>(QLatin1String(name));
        if (button == nullptr || !button->isEnabled())
            return false;
        button->click();
        return true;
    };
    tools->retForm_->ZoomIn = [press] { press("ZoomInBut"); };
    tools->retForm_->ZoomOut = [press] { press("ZoomOutBut"); };
    tools->retForm_->ResetZoom = [press] { press("NoZoomBut"); };
    // The step button moves one frame on and ignores `frame`; AdvanceFrame asks only for the next
    // frame. Without the button, the frame is loaded directly and announced with FrameShown only
    // when GetFrame returns 0.
    tools->ShowFrame = [&main, press](TBaseCamera& item, int32_t frame) {
        if (press("StepFBut"))
            return;
        if (item.GetFrame(frame) == 0) {
            main.ImageControl()->ShowImage(item.Buffers.DisplayImage);
            emit main.FrameShown(&item, frame);
        }
    };
    tools->ItemSettingsChanged = [&main] {
        if (main.Hooks.ShowItemSettings)
            main.Hooks.ShowItemSettings();
    };
    tools->LiveMonitorOn = [&main] {
        const auto* monitor = main.findChild<QAbstractButton*>(QStringLiteral("LiveMonitor"));
        return monitor != nullptr && monitor->isChecked();
    };
    // The record controls' "Define Trigger Area" starts the same mode as ATSpeed.
    if (auto* define = main.findChild<QAbstractButton*>(QStringLiteral("DefineTriggerAreaBut")))
        QObject::connect(define, &QAbstractButton::clicked, tools->ATSpeed,
                         [tools] { tools->ATSpeed->setChecked(true); });
    return tools;
}

// Null when Install has not run for this main window.
TImageTools* TImageTools::Of(TVIRKMain& main) {
    return main.ImageControl()->findChild<TImageTools*>(QStringLiteral("ImageTools"),
                                                        Qt::FindDirectChildrenOnly);
}

// Ignores null and repeated sinks, then updates the cursor because the new sink may want clicks.
void TImageTools::AddClickSink(TImageClickSink* sink) {
    if (sink != nullptr && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
    UpdateCursor();
}

void TImageTools::RemoveClickSink(TImageClickSink* sink) {
    std::erase(sinks_, sink);
    UpdateCursor();
}

// Bundles the view's zoom, scroll and image origin for the overlay drawing functions.
TViewMapping TImageTools::ViewMapping() const {
    return {view_.Zoom(), view_.Scroll(), view_.ImageOrigin()};
}

// With no item, the page is disabled and keeps its last values. Signal blockers stop the loaded
// values from being written back into the item or triggering redraws one by one. FreqSpin and the
// radio buttons need none, since setText and setChecked do not emit returnPressed or idClicked.
void TImageTools::ItemChanged() {
    TBaseCamera* item = currentItem_();
    retForm_->SetItem(item);
    MeasurePage->setEnabled(item != nullptr);
    if (item == nullptr)
        return;
    const TGridSettings& grid = ItemAnalysisOrInitial(item).Grid;
    const QSignalBlocker q1(GridOnSpeed), q2(rotategridspin), q3(CrossHairBut);
    GridOnSpeed->setChecked(grid.On);
    // An unknown type leaves the radio buttons as they were.
    if (QAbstractButton* radio = GridTypeRadio->button(grid.Type))
        radio->setChecked(true);
    FreqSpin->setText(QString::number(grid.Frequency));
    rotategridspin->setValue(grid.Rotation);
    CrossHairBut->setChecked(item->Display.CrossHair);
    ShowCalibration(*item);
    Redraw();
}

void TImageTools::ToggleReticle() {
    retForm_->setVisible(!retForm_->isVisible());
    if (retForm_->isVisible())
        retForm_->raise();
}

// Only the click modes count; the reticle window and the click sinks are added in UpdateCursor.
bool TImageTools::AnyMode() const {
    return calibrating_ || measuring_ || gridOrigin_ || whiteBalance_ || triggerArea_ || aeArea_;
}

// A cross cursor whenever a click would be used (any mode, the reticle window, or a sink that
// wants clicks); otherwise an open hand.
void TImageTools::UpdateCursor() {
    bool tracking = false;
    for (const TImageClickSink* sink : sinks_)
        tracking = tracking || sink->WantsImageClicks();
    view_.setCursor(AnyMode() || retForm_->isVisible() || tracking ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void TImageTools::Redraw() {
    view_.update();
}

// Shown without waiting, on the view's top-level window, and deleted when closed.
void TImageTools::Tell(bool error, const QString& text) {
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information,
                                QStringLiteral("Kestryl Link"), text, QMessageBox::Ok, view_.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---- calibration ----------------------------------------------------------------------------------

void TImageTools::CalibrateClick(bool on) {
    // Turning on without a current item leaves the mode off and unchecks the button.
    TBaseCamera* item = currentItem_();
    calibrating_ = on && item != nullptr;
    if (calibrating_) {
        // Corners of -1 mean no points yet. During the two clicks, Calibrated serves as the "first
        // point taken" flag.
        item->Analysis.Calibration.Corner = {-1.0, -1.0, -1.0, -1.0};
        item->Analysis.Calibration.Calibrated = false;
        CalInfo->setText(QStringLiteral("Click First Calibration Point"));
    }
    CalInfo->setVisible(calibrating_);
    if (!calibrating_)
        Raise(CalibrateSpeed2);
    UpdateCursor();
}

// The first click stores corner 0 and 1 and sets the flag. The second stores corner 2 and 3,
// clears the flag, ends the mode, and asks for the real distance.
void TImageTools::CalibrationClick(TBaseCamera& item, QPointF p) {
    Tcalibration& cal = item.Analysis.Calibration;
    if (!cal.Calibrated) {
        cal.Corner[0] = p.x();
        cal.Corner[1] = p.y();
        cal.Calibrated = true;
        CalInfo->setText(QStringLiteral("Click Second Calibration Point"));
        return;
    }
    cal.Corner[2] = p.x();
    cal.Corner[3] = p.y();
    cal.Calibrated = false;
    CalInfo->setText(QStringLiteral("Click First Calibration Point"));
    CalInfo->setVisible(false);
    calibrating_ = false;
    Raise(CalibrateSpeed2);
    UpdateCursor();
    ShowCalibration(item);
    // The negated test also stops a NaN distance. Two clicks on the same point give 0, which has
    // no length to divide by.
    const double pixels = PixelDistance({cal.Corner[0], cal.Corner[1]}, {cal.Corner[2], cal.Corner[3]});
    if (!(pixels > 0.0)) {
        // Both clicks on one point give no length to divide by.
        Tell(true, QStringLiteral("The two calibration points are the same point: calibrate again."));
        return;
    }
    // Only one dialog at a time; the old one deletes itself on close.
    if (calForm_)
        calForm_->close();
    calForm_ = new TCalform(pixels, cal.Unit, view_.window());
    calForm_->setAttribute(Qt::WA_DeleteOnClose);
    TBaseCamera* target = &item;
    // The dialog is opened without waiting, so the item is checked again on accept. The scale and
    // unit are written only when OK is accepted.
    connect(calForm_, &QDialog::accepted, this, [this, target, form = calForm_.data()] {
        if (currentItem_() != target)
            return; // the item went away or another one is shown
        target->Analysis.Calibration.Scale = form->Scale();
        target->Analysis.Calibration.Unit = form->Unit();
        ShowCalibration(*target);
        Redraw();
    });
    calForm_->open();
}

// The grid frequency is in calibrated units, so its label shows the same unit.
void TImageTools::ShowCalibration(const TBaseCamera& item) {
    const Tcalibration& cal = item.Analysis.Calibration;
    CalStatic->setText(CalibrationLabelText(cal.Scale, cal.Unit));
    FreqUnit->setText(cal.Unit);
}

// ---- distance, grid, reticule -----------------------------------------------------------------------

void TImageTools::MeasureClick(bool on) {
    // Each toggle forgets the old line. Turning off also repaints to erase it.
    measuring_ = on;
    lineShown_ = false;
    UpdateCursor();
    if (!on)
        Redraw();
}

void TImageTools::GridOnClick(bool on) {
    if (TBaseCamera* item = currentItem_())
        ItemAnalysis(item).Grid.On = on;
    Redraw();
}

void TImageTools::GridOriginClick(bool on) {
    gridOrigin_ = on;
    UpdateCursor();
}

void TImageTools::GridTypeClick(int type) {
    if (TBaseCamera* item = currentItem_())
        ItemAnalysis(item).Grid.Type = type;
    Redraw();
}

// The text is normalised by GridFrequencyFromText and echoed back, so the edit shows the value
// stored.
void TImageTools::FrequencyEntered() {
    const int frequency = GridFrequencyFromText(FreqSpin->text());
    FreqSpin->setText(QString::number(frequency));
    if (TBaseCamera* item = currentItem_())
        ItemAnalysis(item).Grid.Frequency = frequency;
    Redraw();
}

// The wrapped value is written back with signals blocked so this handler does not run again, then
// stored as float.
void TImageTools::RotationChanged(double value) {
    const double wrapped = WrapGridRotation(value);
    if (wrapped != value) {
        const QSignalBlocker quiet(rotategridspin);
        rotategridspin->setValue(wrapped);
    }
    if (TBaseCamera* item = currentItem_())
        ItemAnalysis(item).Grid.Rotation = static_cast<float>(wrapped);
    Redraw();
}

void TImageTools::CrossHairClick(bool on) {
    // Also stores the current reticule colour with the item.
    if (TBaseCamera* item = currentItem_()) {
        item->Display.CrossHair = on;
        item->Display.CrossHairColour = CRColour;
    }
    Redraw();
}

// `colour` refers to a member, which lives as long as the connection's context `this`. Every pick,
// on any panel, also copies CRColour into the current item.
void TImageTools::PickColour(QPushButton* panel, QColor& colour) {
    auto* dialog = new QColorDialog(colour, view_.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this, panel, &colour](const QColor& chosen) {
        colour = chosen;
        PaintPanel(panel, chosen);
        if (TBaseCamera* item = currentItem_())
            item->Display.CrossHairColour = CRColour;
        Redraw();
    });
    dialog->open();
}

// ---- white balance and areas ------------------------------------------------------------------------

void TImageTools::WhiteBalancePick(TBaseCamera& item, QPointF p) {
    // Tested first on the image the view shows, so a click beside the picture leaves the mode on.
    QRgb shown = 0;
    if (!PixelAt(view_.Image(), p, shown))
        return; // beside the picture: the mode stays on for a click on it
    whiteBalance_ = false;
    Raise(WBSpeed1);
    UpdateCursor();
    // The reference is read from the frame as shown without white balance.
    item.SetWhiteBalance(0);
    if (item.BuildDisplayImage() != 0)
        return;
    QRgb colour = 0;
    if (PixelAt(item.Buffers.DisplayImage, p, colour))
        item.Display.WbCustom = {qRed(colour), qGreen(colour), qBlue(colour)};
    item.SetWhiteBalance(5);
    if (item.BuildDisplayImage() == 0)
        view_.ShowImage(item.Buffers.DisplayImage);
    if (ItemSettingsChanged)
        ItemSettingsChanged();
}

void TImageTools::AreaDone(TBaseCamera& item, bool trigger, QRectF area) {
    const QImage shown = view_.Image();
    // Normalised so a drag in any direction works. toAlignedRect rounds outward to whole pixels,
    // then the rectangle is clipped to the shown image.
    const QRect pixels = area.normalized().toAlignedRect().intersected(shown.rect());
    if (trigger) {
        triggerArea_ = false;
        Raise(ATSpeed);
    } else {
        aeArea_ = false;
        Raise(AESPeed);
    }
    UpdateCursor();
    Redraw();
    // The mode has already ended, so an empty area just cancels the tool.
    if (pixels.isEmpty())
        return;
    TBaseCamera* target = &item;
    // A moment for the picture to settle without the rubber band before it is read.
    QTimer::singleShot(500, this, [this, target, trigger, pixels] {
        if (currentItem_() != target)
            return;
        if (trigger) {
            // The image trigger compares regions of the recorded frame: the area in frame terms.
            const QSize frameSize = target->Buffers.MosaicImage.size();
            const int32_t rotation = target->Display.Rotation;
            // QRect's right() and bottom() are inclusive, so the far corner uses +1. Columns
            // 10..19 (width 10) end at edge 20 before rotation to frame terms.
            const QRectF f =
                QRectF(DisplayToFrame(pixels.topLeft(), rotation, frameSize),
                       DisplayToFrame(QPointF(pixels.right() + 1, pixels.bottom() + 1), rotation, frameSize))
                    .normalized();
            const QRect r = f.toAlignedRect().intersected(QRect(QPoint(0, 0), frameSize));
            if (r.isEmpty()) {
                Tell(true, QStringLiteral("Get Auto Trigger Image failed"));
                if (TriggerAreaTaken)
                    TriggerAreaTaken(false);
                return;
            }
            // Regions end one past their last column and row.
            target->Live.ItRegion = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
            target->CaptureImageTriggerReference();
            const bool taken = !target->Buffers.ItRefImage.isNull();
            if (taken)
                ATPreview->setPixmap(
                    QPixmap::fromImage(target->Buffers.ItRefImage)
                        .scaled(ATPreview->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
            else
                Tell(true, QStringLiteral("Get Auto Trigger Image failed"));
            if (TriggerAreaTaken)
                TriggerAreaTaken(taken);
            return;
        }
        // The auto-exposure target is the rounded mean grey of the area. Values 100, 100, 101, 102
        // average 100.75 and give 101.
        const QImage grey = view_.Image().copy(pixels).convertToFormat(QImage::Format_Grayscale8);
        double sum = 0.0;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                sum += line[x];
        }
        const int32_t level = static_cast<int32_t>(std::lround(sum / (double(grey.width()) * grey.height())));
        target->Live.AeTarget = level;
        AETargetLabel->setText(QString::number(level));
    });
}

// ---- mouse ------------------------------------------------------------------------------------------

void TImageTools::MousePress(QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers) {
    // Only the first active tool in this order gets the click.
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    TBaseCamera* item = currentItem_();
    if (item == nullptr)
        return;
    if (calibrating_) {
        CalibrationClick(*item, p);
        return;
    }
    if (gridOrigin_) {
        TGridSettings& grid = ItemAnalysis(item).Grid;
        grid.OriginX = static_cast<float>(p.x());
        grid.OriginY = static_cast<float>(p.y());
        gridOrigin_ = false;
        Raise(SetPolarCentreSpeed);
        UpdateCursor();
        Redraw();
        return;
    }
    if (measuring_) {
        // The line starts with both ends at the press point, so the readout starts at zero length.
        measureStart_ = measureEnd_ = p;
        lineShown_ = true;
        Measurestatic->setText(
            MeasureText(p, p, item->Analysis.Calibration.Scale, item->Analysis.Calibration.Unit));
        Redraw();
        return;
    }
    if (triggerArea_ || aeArea_) {
        bandStart_ = bandEnd_ = p;
        banding_ = true;
        return;
    }
    if (whiteBalance_) {
        WhiteBalancePick(*item, p);
        return;
    }
    // Reticle points are set only when no mode is on.
    if (retForm_->isVisible()) {
        QRgb colour = 0;
        if (PixelAt(view_.Image(), p, colour)) // points only on the picture
            retForm_->ImageClick(p, colour);
        return;
    }
    // Iterates over a copy so a sink may add or remove sinks while handling the click. The first
    // sink that wants clicks and returns true takes the click.
    for (TImageClickSink* sink : std::vector<TImageClickSink*>(sinks_)) {
        if (sink->WantsImageClicks() && sink->ImageClicked(p, button))
            return;
    }
}

void TImageTools::MouseMove(QPointF p, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // The position readout updates on every move; the colour labels keep their last values while
    // the pointer is off the picture.
    XlocStatic->setText(FormatGeneral5(p.x()));
    YlocStatic->setText(FormatGeneral5(p.y()));
    if (retForm_->isVisible())
        retForm_->ShowPosition(p);
    QRgb colour = 0;
    if (PixelAt(view_.Image(), p, colour)) {
        RedStatic->setText(QString::number(qRed(colour)));
        GrnStatic->setText(QString::number(qGreen(colour)));
        BluStatic->setText(QString::number(qBlue(colour)));
    }
    // Dragging counts only with the left button held and no modifier keys.
    if (!(buttons & Qt::LeftButton) || modifiers != Qt::NoModifier)
        return;
    TBaseCamera* item = currentItem_();
    if (measuring_ && lineShown_ && item != nullptr) {
        measureEnd_ = p;
        Measurestatic->setText(
            MeasureText(measureStart_, p, item->Analysis.Calibration.Scale, item->Analysis.Calibration.Unit));
        Redraw();
    } else if (banding_) {
        bandEnd_ = p;
        Redraw();
    }
}

void TImageTools::MouseRelease(QPointF p, Qt::MouseButton, Qt::KeyboardModifiers) {
    // Any button's release ends the band. triggerArea_ decides between the trigger area and the
    // auto-exposure area.
    if (!banding_)
        return;
    banding_ = false;
    bandEnd_ = p;
    if (TBaseCamera* item = currentItem_())
        AreaDone(*item, triggerArea_, QRectF(bandStart_, bandEnd_));
}

void TImageTools::AdvanceFrame() {
    TBaseCamera* item = currentItem_();
    // Stops at the segment's last frame.
    if (item == nullptr || item->Segment.CurrentFrame >= item->Segment.LastFrame)
        return;
    const int32_t next = item->Segment.CurrentFrame + 1;
    if (ShowFrame) {
        ShowFrame(*item, next);
    } else if (item->GetFrame(next) == 0) {
        view_.ShowImage(item->Buffers.DisplayImage);
    }
}

void TImageTools::ImageChanged() {
    TBaseCamera* item = currentItem_();
    if (item == nullptr)
        return;
    // The trigger level bar moves only while the live monitor is on, clamped to 0..100.
    if (LiveMonitorOn && LiveMonitorOn())
        ATProgressBar->setValue(std::clamp(item->Live.ItMeasured, 0, 100));
    // Another frame shown: the reticle list follows it.
    if (!retForm_->isVisible())
        return;
    // Refreshes only when the item or frame changed, so repaints of the same frame do not rebuild
    // the list.
    if (item != listedItem_ || item->Segment.CurrentFrame != listedFrame_) {
        listedItem_ = item;
        listedFrame_ = item->Segment.CurrentFrame;
        retForm_->Refresh();
    }
}

// Draws in order (grid, reticule, distance line, band, reticle markers), each over the ones before
// it.
void TImageTools::PaintOverlay(QPainter& painter) {
    TBaseCamera* item = currentItem_();
    if (item == nullptr)
        return;
    const TViewMapping view = ViewMapping();
    const QSize size = view_.Image().size();
    const TItemAnalysis& analysis = ItemAnalysisOrInitial(item);
    if (analysis.Grid.On)
        DrawGrid(painter, analysis.Grid, item->Analysis.Calibration.Scale, view, size, GRColour);
    if (item->Display.CrossHair)
        DrawReticule(painter, view, size, CRColour);
    if (measuring_ && lineShown_)
        DrawMeasureLine(painter, view, measureStart_, measureEnd_, MTcrossColour);
    if (banding_) {
        painter.save();
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // An XOR dashed outline stays visible over both light and dark pixels.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawRect(QRectF(view.ImageToScreen(bandStart_), view.ImageToScreen(bandEnd_)).normalized());
        painter.restore();
    }
    if (retForm_->isVisible()) {
        // Markers are drawn only for the record of the frame shown.
        if (const RetFrame* record = FindRetFrame(analysis.Reticle, item->Segment.CurrentFrame))
            DrawReticleMarkers(painter, view, *record, retForm_->SelectedRow(), retForm_->PointColour(),
                               retForm_->CurrentColour());
    }
}
