/*
 * Builds the recording side panel. It holds a status row (view/arm button, Trigger and Stop, four
 * status lamps, a hidden progress bar, sensor temperature, a double-exposure lamp and RED/GRN/BLU
 * labels), then a "Record Controls" group, an "Image Settings" group, a black balance button and
 * the re-arm check boxes. A separate advanced page holds the auto run and auto trigger controls.
 * Widgets are public members found by object name. The Show/Light/Colour methods express state
 * only through style sheets, text and dynamic properties ("lit", "image"), and LabelLit() reads
 * the "lit" property back.
 */
#include "virklink/record/ui/TRecordPanel.h"

#include "virklink/record/RecordConversions.h"
#include "virklink/record/TriggerSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both lamp arrays are indexed by static_cast<size_t>(TStatusLabel), so their order must follow
// that enum's order and each needs an entry for every slot of lamps_.
const char* const kLampNames[] = {"VIEW", "ARM", "TRIG", "REC"};
// Lit lamp colours: live video green, armed yellow, trigger and recording red.
const char* const kLampColours[] = {"#00c000", "#e0c000", "#ff4000", "#ff0000"};
// Style for an unlit lamp, shared by all four lamps.
const char* const kLampOff = "background: #303030; color: #808080; border: 1px solid #505050;";

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// With no items the combo starts empty, as FrameRateCombo and NewShutterCombo do here.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items = {}) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}

// A checkable push button: it stays down until pressed again.
QPushButton* Toggle(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setCheckable(true);
    return button;
}

} // namespace

// Order matters: LightLabel() uses lamps_ and ShowViewArmImage() uses VABut, and both are filled
// only by BuildStatusRow().
TRecordPanel::TRecordPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RecordPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(BuildStatusRow());
    layout->addWidget(BuildRecordControls());
    layout->addWidget(BuildImageSettings());
    // Outside both groups: black balance is wanted in ARM too, when the groups are locked.
    CustBFBut = Named(new QPushButton(QStringLiteral("Black Balance"), this), "CustBFBut");
    layout->addWidget(CustBFBut);

    auto* rearm = new QHBoxLayout;
    AutoReArm = Named(new QCheckBox(QStringLiteral("Auto-ReArm"), this), "AutoReArm");
    AllowOverwrite = Named(new QCheckBox(QStringLiteral("Allow Overwrite"), this), "AllowOverwrite");
    rearm->addWidget(AutoReArm);
    rearm->addWidget(AllowOverwrite);
    layout->addLayout(rearm);
    layout->addStretch(1);

    BuildAdvancedPage();
    // Starting state: VABut reads "VIEW", every lamp is unlit, and only the GRN indicator shows,
    // in grey.
    ShowViewArmImage(TViewArmImage::GoView);
    // Sets an explicit "lit" of false and the off style on every lamp.
    for (size_t i = 0; i < lamps_.size(); ++i)
        LightLabel(static_cast<TStatusLabel>(i), false);
    ShowColourIndicators(false);
}

QWidget* TRecordPanel::BuildStatusRow() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);

    // Its text is set only by ShowViewArmImage(). Expanding lets it fill the two columns it spans.
    VABut = Named(new QToolButton(box), "VABut");
    VABut->setToolTip(QStringLiteral("View / Arm Mode"));
    VABut->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TriggerBut = Named(new QPushButton(QStringLiteral("Trigger"), box), "TriggerBut");
    StopBut = Named(new QPushButton(QStringLiteral("Stop"), box), "StopBut");
    StopBut->setToolTip(QStringLiteral("ABORT RECORD"));
    // Row 0 spans the same four columns as the lamp row beneath it: the view/arm button takes
    // columns 0 and 1, Trigger column 2 and Stop column 3.
    grid->addWidget(VABut, 0, 0, 1, 2);
    grid->addWidget(TriggerBut, 0, 2);
    grid->addWidget(StopBut, 0, 3);

    // Each lamp is named "Lamp" plus its caption, for example "LampTRIG", and placed in the column
    // of its index.
    for (size_t i = 0; i < lamps_.size(); ++i) {
        auto* lamp = new QLabel(QLatin1String(kLampNames[i]), box);
        lamp->setObjectName(QStringLiteral("Lamp") + QLatin1String(kLampNames[i]));
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setMinimumHeight(20);
        lamps_[i] = lamp;
        grid->addWidget(lamp, 1, static_cast<int>(i));
    }

    // The progress bar runs 0 to 100, starts hidden, and spans all four columns of row 2.
    TRiggerProg = Named(new QProgressBar(box), "TRiggerProg");
    TRiggerProg->setRange(0, 100);
    TRiggerProg->setTextVisible(true);
    TRiggerProg->setVisible(false);
    grid->addWidget(TRiggerProg, 2, 0, 1, 4);

    auto* temperatureLabel = new QLabel(QStringLiteral("Sensor Temp"), box);
    SensTempEdit = Named(new QLineEdit(box), "SensTempEdit");
    SensTempEdit->setReadOnly(true);
    SensTempEdit->setMaximumWidth(60);
    SensTempEdit->setAlignment(Qt::AlignCenter);
    grid->addWidget(temperatureLabel, 3, 0, 1, 2);
    grid->addWidget(SensTempEdit, 3, 2);
    DoubleExposureLamp = Named(new QLabel(QStringLiteral("DX"), box), "DoubleExposureLamp");
    DoubleExposureLamp->setAlignment(Qt::AlignCenter);
    DoubleExposureLamp->setToolTip(QStringLiteral("Double Exposure"));
    grid->addWidget(DoubleExposureLamp, 3, 3);

    auto* colours = new QHBoxLayout;
    RedLabel = Named(new QLabel(QStringLiteral("RED"), box), "RedLabel");
    GrnLabel = Named(new QLabel(QStringLiteral("GRN"), box), "GrnLabel");
    BluLabel = Named(new QLabel(QStringLiteral("BLU"), box), "BluLabel");
    for (QLabel* label : {RedLabel, GrnLabel, BluLabel}) {
        label->setAlignment(Qt::AlignCenter);
        colours->addWidget(label);
    }
    grid->addLayout(colours, 4, 0, 1, 4);
    return box;
}

QGroupBox* TRecordPanel::BuildRecordControls() {
    RecordControls = Named(new QGroupBox(QStringLiteral("Record Controls"), this), "RecordControls");
    auto* form = new QFormLayout(RecordControls);
    form->setContentsMargins(4, 4, 4, 4);
    form->setVerticalSpacing(3);

    FrameRateCombo = List(RecordControls, "FrameRateCombo");
    FrameRateCombo->setToolTip(QStringLiteral("Record Frame Rate"));
    form->addRow(QStringLiteral("Record Frame Rate"), FrameRateCombo);

    auto* exposure = new QHBoxLayout;
    NewShutterCombo = List(RecordControls, "NewShutterCombo");
    NewShutterCombo->setToolTip(QStringLiteral("Exposure"));
    CustShutBut = Named(new QPushButton(QStringLiteral("..."), RecordControls), "CustShutBut");
    CustShutBut->setToolTip(QStringLiteral("Custom Shutter"));
    CustShutBut->setMaximumWidth(28);
    exposure->addWidget(NewShutterCombo, 1);
    exposure->addWidget(CustShutBut);
    form->addRow(QStringLiteral("Exposure"), exposure);

    // The AOI row spans the form: "1280 x 1024" and the button need the room.
    auto* aoi = new QHBoxLayout;
    // The AOI text cannot be typed into; it changes only through code, for example after the
    // Custom AOI dialog.
    AOIEdit = Named(new QLineEdit(RecordControls), "AOIEdit");
    AOIEdit->setReadOnly(true);
    AOIEdit->setMinimumWidth(90);
    CustAOIBut = Named(new QPushButton(QStringLiteral("Custom AOI"), RecordControls), "CustAOIBut");
    aoi->addWidget(new QLabel(QStringLiteral("AOI"), RecordControls));
    aoi->addWidget(AOIEdit, 1);
    aoi->addWidget(CustAOIBut);
    form->addRow(aoi);

    auto* trigger = new QHBoxLayout;
    TRiggerCombo = List(RecordControls, "TRiggerCombo", TriggerListItems());
    TRiggerCombo->setToolTip(QStringLiteral("Record Trigger Setting"));
    CustTrigBut = Named(new QPushButton(QStringLiteral("..."), RecordControls), "CustTrigBut");
    CustTrigBut->setToolTip(QStringLiteral("Custom Trigger"));
    CustTrigBut->setMaximumWidth(28);
    trigger->addWidget(TRiggerCombo, 1);
    trigger->addWidget(CustTrigBut);
    form->addRow(QStringLiteral("Trigger"), trigger);

    GainCombo = List(RecordControls, "GainCombo", GainListItems());
    GainCombo->setToolTip(QStringLiteral("Gain"));
    DSCombo = List(RecordControls, "DSCombo", DigitalShiftItems());
    DSCombo->setToolTip(QStringLiteral("Digital Shift"));
    auto* gain = new QHBoxLayout;
    gain->addWidget(GainCombo, 1);
    gain->addWidget(DSCombo, 1);
    form->addRow(QStringLiteral("Gain / Shift"), gain);

    auto* exposureModes = new QHBoxLayout;
    AESpeedButton = Toggle(RecordControls, "AESpeedButton", QStringLiteral("Auto Exposure"));
    AECombo = List(RecordControls, "AECombo", AutoExposureLevelItems());
    AECombo->setToolTip(QStringLiteral("Auto Exposure Level"));
    exposureModes->addWidget(AESpeedButton, 1);
    exposureModes->addWidget(AECombo);
    form->addRow(exposureModes);

    auto* toggles = new QHBoxLayout;
    LowLightSpeed = Toggle(RecordControls, "LowLightSpeed", QStringLiteral("Low Light Mode"));
    SpeedBoostButton = Toggle(RecordControls, "SpeedBoostButton", QStringLiteral("Speed Boost"));
    toggles->addWidget(LowLightSpeed);
    toggles->addWidget(SpeedBoostButton);
    form->addRow(toggles);

    return RecordControls;
}

QGroupBox* TRecordPanel::BuildImageSettings() {
    ImageSettings = Named(new QGroupBox(QStringLiteral("Image Settings"), this), "ImageSettings");
    auto* form = new QFormLayout(ImageSettings);
    form->setContentsMargins(4, 4, 4, 4);
    form->setVerticalSpacing(3);
    WBCombo = List(ImageSettings, "WBCombo", WhiteBalanceItems());
    ChromaCombo = List(ImageSettings, "ChromaCombo", ChromaItems());
    PreGammaCombo = List(ImageSettings, "PreGammaCombo", GammaItems());
    EnhanceCombo = List(ImageSettings, "EnhanceCombo", EnhanceItems());
    form->addRow(QStringLiteral("White Balance"), WBCombo);
    form->addRow(QStringLiteral("Color"), ChromaCombo);
    form->addRow(QStringLiteral("Gamma"), PreGammaCombo);
    form->addRow(QStringLiteral("Enhance"), EnhanceCombo);

    auto* rotations = new QHBoxLayout;
    const char* const names[] = {"Rot0But", "Rot90But", "Rot180But", "Rot270But"};
    const char* const texts[] = {"0", "90", "180", "270"};
    // Index i ties together the object name, the caption and kRotations[i]. All four buttons share
    // ImageSettings as their parent, so auto-exclusive lets only one of them be checked at a time.
    for (size_t i = 0; i < RotationButtons.size(); ++i) {
        auto* button = Named(new QToolButton(ImageSettings), names[i]);
        button->setText(QLatin1String(texts[i]));
        button->setToolTip(RotationHint(kRotations[i]));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        rotations->addWidget(button);
        RotationButtons[i] = button;
    }
    // With Rot0 checked here, one rotation is always checked: an auto-exclusive button cannot be
    // unchecked by clicking it again.
    RotationButtons[0]->setChecked(true);
    form->addRow(QStringLiteral("Rotation"), rotations);

    return ImageSettings;
}

void TRecordPanel::BuildAdvancedPage() {
    // Created with no parent and not added to this panel's layout, so it does not appear inside
    // the panel. It is reached through advancedPage_.
    advancedPage_ = new QWidget;
    advancedPage_->setObjectName(QStringLiteral("AdvancedPage"));
    auto* layout = new QVBoxLayout(advancedPage_);

    auto* autoRun = Named(new QGroupBox(QStringLiteral("Auto Run"), advancedPage_), "AutoRunGroup");
    auto* autoRunLayout = new QVBoxLayout(autoRun);
    AutoRunBut = Toggle(autoRun, "AutoRunBut", QStringLiteral("Auto Run"));
    // Auto Run starts disabled and is not enabled anywhere in this file.
    AutoRunBut->setEnabled(false);
    autoRunLayout->addWidget(AutoRunBut);
    layout->addWidget(autoRun);

    AutoTriggerGroup =
        Named(new QGroupBox(QStringLiteral("Auto Trigger"), advancedPage_), "AutoTriggerGroup");
    auto* trigger = new QGridLayout(AutoTriggerGroup);
    DefineTriggerAreaBut = Named(new QPushButton(QStringLiteral("Define Trigger Area"), AutoTriggerGroup),
                                 "DefineTriggerAreaBut");
    EnableAutoTrigger =
        Named(new QCheckBox(QStringLiteral("Enable Auto Trigger"), AutoTriggerGroup), "EnableAutoTrigger");
    LiveMonitor = Named(new QCheckBox(QStringLiteral("Live Monitor"), AutoTriggerGroup), "LiveMonitor");
    SensitivityBar = Named(new QSlider(Qt::Horizontal, AutoTriggerGroup), "SensitivityBar");
    SensitivityBar->setRange(0, 100);
    // The slider is set before the connection below exists, so the edit's "15" is given
    // separately. Changing the starting sensitivity means changing both values.
    SensitivityBar->setValue(15);
    SensitivityEdit = Named(new QLineEdit(QStringLiteral("15"), AutoTriggerGroup), "SensitivityEdit");
    SensitivityEdit->setReadOnly(true);
    SensitivityEdit->setMaximumWidth(40);
    TriggerIcon = Named(new QLabel(QStringLiteral("AUTO TRIG"), AutoTriggerGroup), "TriggerIcon");
    TriggerIcon->setStyleSheet(QStringLiteral("color: #ff4000; font-weight: bold;"));
    TriggerIcon->setVisible(false);
    trigger->addWidget(DefineTriggerAreaBut, 0, 0, 1, 2);
    trigger->addWidget(EnableAutoTrigger, 1, 0);
    trigger->addWidget(TriggerIcon, 1, 1);
    trigger->addWidget(LiveMonitor, 2, 0, 1, 2);
    trigger->addWidget(new QLabel(QStringLiteral("Sensitivity"), AutoTriggerGroup), 3, 0, 1, 2);
    trigger->addWidget(SensitivityBar, 4, 0);
    trigger->addWidget(SensitivityEdit, 4, 1);
    // SensitivityEdit is the context object, so the connection is dropped if the edit is destroyed
    // first. From here on, the edit shows the slider's value.
    connect(SensitivityBar, &QSlider::valueChanged, SensitivityEdit,
            [this](int value) { SensitivityEdit->setText(QString::number(value)); });
    layout->addWidget(AutoTriggerGroup);
    layout->addStretch(1);
}

// The "lit" property is kept beside the style so LabelLit() can read the state without parsing
// style sheets. Lighting index 1, for example, gives background #e0c000 with bold black text.
void TRecordPanel::LightLabel(TStatusLabel label, bool lit) {
    const auto i = static_cast<size_t>(label);
    QLabel* lamp = lamps_[i];
    lamp->setProperty("lit", lit);
    lamp->setStyleSheet(
        lit ? QStringLiteral("background: %1; color: black; font-weight: bold; border: 1px solid black;")
                  .arg(QLatin1String(kLampColours[i]))
            : QLatin1String(kLampOff));
}

// Returns the last value passed to LightLabel() for this lamp.
bool TRecordPanel::LabelLit(TStatusLabel label) const {
    return lamps_[static_cast<size_t>(label)]->property("lit").toBool();
}

// Besides the text, the state is exposed as the dynamic property "image", holding the enum's
// integer value.
void TRecordPanel::ShowViewArmImage(TViewArmImage image) {
    viewArmImage_ = image;
    switch (image) {
    case TViewArmImage::GoArm:
        VABut->setText(QStringLiteral("ARM"));
        break;
    case TViewArmImage::Armed:
        VABut->setText(QStringLiteral("ARMED"));
        break;
    case TViewArmImage::GoView:
        VABut->setText(QStringLiteral("VIEW"));
        break;
    }
    VABut->setProperty("image", static_cast<int>(image));
}

// With colour false, GRN stays visible in grey and RED and BLU are hidden. With colour true, all
// three show and GRN turns green. The red and blue styles are set on every call, whichever way it
// goes.
void TRecordPanel::ShowColourIndicators(bool colour) {
    GrnLabel->setStyleSheet(colour ? QStringLiteral("color: #00c000; font-weight: bold;")
                                   : QStringLiteral("color: grey; font-weight: bold;"));
    RedLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    BluLabel->setStyleSheet(QStringLiteral("color: #2060ff; font-weight: bold;"));
    RedLabel->setVisible(colour);
    BluLabel->setVisible(colour);
}

// Only the text colour of both rate lists changes: green when enabled is true, grey otherwise.
// Neither combo's enabled state is touched.
void TRecordPanel::ColourRateLists(bool enabled) {
    const QString style = enabled ? QStringLiteral("QComboBox { color: #00c000; }")
                                  : QStringLiteral("QComboBox { color: grey; }");
    FrameRateCombo->setStyleSheet(style);
    NewShutterCombo->setStyleSheet(style);
}

// On gives an orange background with bold black text; off leaves only grey text on no set
// background.
void TRecordPanel::LightDoubleExposureLamp(bool on) {
    DoubleExposureLamp->setStyleSheet(
        on ? QStringLiteral("background: #ffa000; color: black; font-weight: bold;")
           : QStringLiteral("color: #808080;"));
}
