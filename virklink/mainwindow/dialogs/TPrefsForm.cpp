/*
 * Edits the settings record held in a TVIRKRegistry through a modal, always-on-top tabbed dialog.
 * The constructor builds the tab pages and two hidden groups, then LoadFromRecord copies the
 * record into the widgets. Nothing is written back until accept. accept runs ApplyToRecord, saves
 * the record, shows the save messages if saving fails, sets the debug window's visibility and
 * emits Applied. Most combo boxes store their index in the record, but the gain combo goes through
 * a code table. The shutter combo is rebuilt from the chosen frame rate each time that rate
 * changes.
 */
#include "virklink/mainwindow/dialogs/TPrefsForm.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/mainwindow/dialogs/TDebugForm.h"
#include "virklink/settings/FileHelpers.h"
#include "virklink/settings/TVIRKRegistry.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Position i matches item i of the default gain combo. GainCodeForIndex and GainIndexForCode turn
// an index into a code and back.
constexpr std::array<int32_t, 4> kGainCodes{4, 6, 5, 1};
// Shutter fractions offered in the default camera settings, shortest last.
constexpr std::array<int32_t, 9> kShutterDenominators{500,   1000,  2000,   5000,  10000,
                                                      20000, 50000, 100000, 200000};

// Returns the same pointer it was given, so a widget can be created, named and stored in one
// expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
    return Named(new QCheckBox(text, parent), name);
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high) {
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setRange(low, high);
    return spin;
}

// Any stored index the combo cannot show falls back to item 0. For example, index 5 or -1 on a
// three-item combo selects item 0.
void SetIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

// Stored colours keep the 0x00BBGGRR layout the record has always used.
QColor FromStoredColour(int32_t c) {
    // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
int32_t ToStoredColour(const QColor& c) {
    // This is the inverse of FromStoredColour, and any alpha is dropped. Example: red 0x99, green
    // 0x66 and blue 0x33 give 0x336699.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

int32_t TPrefsForm::GainCodeForIndex(int index) {
    // An out-of-range index returns kGainCodes[1], the same entry GainIndexForCode falls back to.
    // For example, index 2 gives 5, and index -1 or 4 gives 6.
    return index >= 0 && index < static_cast<int>(kGainCodes.size()) ? kGainCodes[index] : kGainCodes[1];
}

int TPrefsForm::GainIndexForCode(int32_t code) {
    // This is a linear search over the four codes. For example, code 1 gives index 3.
    for (std::size_t i = 0; i < kGainCodes.size(); ++i)
        if (kGainCodes[i] == code)
            return static_cast<int>(i);
    return 1; // "0 db" for a code the list does not know
}

int TPrefsForm::RecordDurationLimit(int32_t tier) {
    // This is the upper bound of the record duration spin box. For example, tier 2 allows 1..601.
    // Any other tier, including 0, gives 1..1, so the box can only hold 1.
    switch (tier) {
    case 1:
        return 181;
    case 2:
        return 601;
    case 3:
        return 1501;
    default:
        return 1;
    }
}

// The pages must exist before LoadFromRecord, which writes into every widget. BuildHiddenGroups
// also makes the frame rate connection that LoadFromRecord has to block.
TPrefsForm::TPrefsForm(TVIRKRegistry& registry, QWidget* parent) : QDialog(parent), registry_(registry) {
    setObjectName(QStringLiteral("PrefsForm"));
    setWindowTitle(QStringLiteral("Kestryl Preferences"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);

    auto* tabs = Named(new QTabWidget(this), "PageControl1");
    BuildGeneralPage(tabs);
    BuildScPage(tabs);
    auto* tabSheet3 = Named(new QWidget(tabs), "TabSheet3");
    tabs->addTab(tabSheet3, QStringLiteral("TabSheet3"));
    BuildGeniePage(tabs);
    BuildCcPage(tabs);
    BuildDebugPage(tabs);
    // The two groups built here are children of the dialog itself, not of any tab page.
    BuildHiddenGroups();

    auto* buttons =
        Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "ButtonBox");
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // OK goes through the overridden accept, so the record changes only there. Cancel reaches
    // reject without calling ApplyToRecord, so the record keeps its old values.
    connect(buttons, &QDialogButtonBox::accepted, this, &TPrefsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPrefsForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);

    LoadFromRecord();
    // Page 0 is selected after loading, so the dialog always opens on General.
    tabs->setCurrentIndex(0);
}

void TPrefsForm::BuildGeneralPage(QTabWidget* tabs) {
    auto* page = Named(new QWidget(tabs), "GeneralPage");
    auto* form = new QFormLayout(page);
    autoConnect_ = Check(page, "AutoConnectCheck", QStringLiteral("Auto Connect on Startup"));
    bulkCam_ = Check(page, "BulkCamCheck", QStringLiteral("Include Camera/s in Bulk Conversion"));
    showInfo_ = Combo(page, "ShowInfoCombo",
                      {QStringLiteral("None"), QStringLiteral("On Image"), QStringLiteral("Side Bar")});
    transparent_ = Combo(page, "TransparentCombo", {QStringLiteral("No"), QStringLiteral("Yes")});
    backColourButton_ = Named(new QPushButton(page), "BackColorButton");
    connect(backColourButton_, &QPushButton::clicked, this, [this] {
        // The chooser starts from the colour now held. Cancelling returns an invalid colour, so
        // backColour_ stays as it was.
        const QColor chosen = QColorDialog::getColor(FromStoredColour(backColour_), this,
                                                     QStringLiteral("Image Background Color"));
        if (chosen.isValid())
            SetBackgroundColour(ToStoredColour(chosen));
    });
    playSpeed_ = Spin(page, "PlaySpeedSpin", 1, 1000);
    fontSize_ = Spin(page, "FontSizeSpin", 6, 40);

    auto* lowLightBox = Named(new QGroupBox(QStringLiteral("Low Light Setting"), page), "LowLightGroup");
    auto* lowLightLayout = new QVBoxLayout(lowLightBox);
    // The radio index is the value kept in LowLight: 0 is 500 FPS, 1 is 250 FPS and 2 is 100 FPS.
    // The buttons share a parent, so checking one unchecks the others.
    const char* lowLightNames[3] = {"LowLight500Radio", "LowLight250Radio", "LowLight100Radio"};
    const char* lowLightTexts[3] = {"500 FPS", "250 FPS", "100 FPS"};
    for (int i = 0; i < 3; ++i) {
        lowLight_[i] =
            Named(new QRadioButton(QString::fromLatin1(lowLightTexts[i]), lowLightBox), lowLightNames[i]);
        lowLightLayout->addWidget(lowLight_[i]);
    }
    auto* note = new QHBoxLayout;
    note->addWidget(
        Named(new QLabel(QStringLiteral("Low Light Setting < 500 will "), lowLightBox), "Label1"));
    auto* disable = Named(new QLabel(QStringLiteral("DISABLE"), lowLightBox), "Label2");
    disable->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    note->addWidget(disable);
    lowLightLayout->addLayout(note);
    auto* note2 = new QHBoxLayout;
    note2->addWidget(Named(new QLabel(QStringLiteral("Live Video Monitor on VIRK "), lowLightBox), "Label3"));
    note2->addWidget(Named(new QLabel(QStringLiteral("Series"), lowLightBox), "Label4"));
    lowLightLayout->addLayout(note2);

    auto* rangeBox = Named(new QGroupBox(QStringLiteral("Download Range"), page), "DownloadRangeGroup");
    auto* rangeLayout = new QFormLayout(rangeBox);
    useDefinedRange_ = Check(rangeBox, "UseDefinedRangeCheck", QStringLiteral("Use Defined Range"));
    downStart_ = Spin(rangeBox, "DownStartSpin", -2147483647, 2147483647);
    downEnd_ = Spin(rangeBox, "DownEndSpin", -2147483647, 2147483647);
    rangeLayout->addRow(useDefinedRange_);
    rangeLayout->addRow(QStringLiteral("Start"), downStart_);
    rangeLayout->addRow(QStringLiteral("End"), downEnd_);

    // Creates the line edit, stores it in the member passed by reference and returns a row layout
    // for addRow. The button's lambda captures the widget pointer, held in target, rather than the
    // reference parameter, which no longer exists once folderRow returns.
    auto folderRow = [this, page](const char* editName, const char* buttonName, QLineEdit*& edit,
                                  const QString& title) {
        edit = Named(new QLineEdit(page), editName);
        auto* button = Named(new QPushButton(QStringLiteral("..."), page), buttonName);
        QLineEdit* target = edit;
        connect(button, &QPushButton::clicked, this,
                [this, target, title] { ChooseFolder(target, title, true); });
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };

    form->addRow(autoConnect_);
    form->addRow(bulkCam_);
    form->addRow(QStringLiteral("Show Info"), showInfo_);
    form->addRow(QStringLiteral("Transparent"), transparent_);
    form->addRow(QStringLiteral("Image Background Color"), backColourButton_);
    form->addRow(QStringLiteral("Default Play / Save Speed"), playSpeed_);
    form->addRow(QStringLiteral("Font Size"), fontSize_);
    form->addRow(lowLightBox);
    form->addRow(rangeBox);
    form->addRow(
        QStringLiteral("Default Open Location"),
        folderRow("OpenPathEdit", "OpenPathButton", openPath_, QStringLiteral("Default Open Path...")));
    form->addRow(
        QStringLiteral("Default Save Location"),
        folderRow("SavePathEdit", "SavePathButton", savePath_, QStringLiteral("Default Save Path...")));
    tabs->addTab(page, QStringLiteral("General"));
}

void TPrefsForm::BuildScPage(QTabWidget* tabs) {
    auto* page = Named(new QWidget(tabs), "KestrylSCPage");
    auto* form = new QFormLayout(page);
    // Item order matters: the index is stored directly as LiveVidMode, and the same holds for the
    // sync in and sync out combos below.
    liveVideoOut_ = Combo(page, "LiveVideoOutCombo",
                          {QStringLiteral("NTSC"), QStringLiteral("PAL"), QStringLiteral("OFF")});
    allCamDown_ = Check(page, "AllCamDownCheck", QStringLiteral("Download Multiple Cameras by Default"));
    syncIn_ = Combo(page, "SyncInCombo",
                    {QStringLiteral("Internal"), QStringLiteral("Expose on Rising Edge"),
                     QStringLiteral("Expose on Falling Edge"), QStringLiteral("Hardware Arm (Internal)"),
                     QStringLiteral("Keep Camera Setting")});
    syncOut_ = Combo(page, "SyncOutCombo",
                     {QStringLiteral("High During Exposure"), QStringLiteral("Low During Exposure"),
                      QStringLiteral("Arm Status"), QStringLiteral("Keep Camera Setting")});
    form->addRow(QStringLiteral("Live Video Out "), liveVideoOut_);
    form->addRow(allCamDown_);
    form->addRow(QStringLiteral("Sync In Setting"), syncIn_);
    form->addRow(QStringLiteral("SyncOut Setting"), syncOut_);
    tabs->addTab(page, QStringLiteral("Kestryl SC"));
}

void TPrefsForm::BuildGeniePage(QTabWidget* tabs) {
    auto* page = Named(new QWidget(tabs), "KestrylEPage");
    auto* layout = new QVBoxLayout(page);
    includeE_ = Check(page, "IncludeECheck", QStringLiteral("Include Kestryl E Camera"));
    layout->addWidget(includeE_);

    extendedGroup_ = Named(new QGroupBox(QStringLiteral("Extended Record"), page), "ExtendedGroup");
    auto* form = new QFormLayout(extendedGroup_);
    extendedRecord_ =
        Check(extendedGroup_, "ExtendedRecordCheck", QStringLiteral("Use Extended Record Time"));
    // The range 1..1 is a placeholder. LoadFromRecord widens it with RecordDurationLimit before
    // setting the value.
    recordDuration_ = Spin(extendedGroup_, "RecordDurationSpin", 1, 1);
    scratchFile_ = Named(new QLineEdit(extendedGroup_), "ScratchFileEdit");
    auto* scratchButton = Named(new QPushButton(QStringLiteral("..."), extendedGroup_), "ScratchFileButton");
    connect(scratchButton, &QPushButton::clicked, this, &TPrefsForm::ChooseScratchFile);
    auto* scratchRow = new QHBoxLayout;
    scratchRow->addWidget(scratchFile_, 1);
    scratchRow->addWidget(scratchButton);
    // Values loaded outside 1..1000 are clamped by the spin box on setValue.
    screenUpdate_ = Spin(extendedGroup_, "ScreenUpdateSpin", 1, 1000);
    auto* caution = Named(new QLabel(QStringLiteral("CAUTION! "), extendedGroup_), "CautionLabel");
    caution->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    form->addRow(extendedRecord_);
    form->addRow(QStringLiteral("Record Duration"), recordDuration_);
    form->addRow(QStringLiteral("Scratch File"), scratchRow);
    form->addRow(QStringLiteral("Screen Update Interval"), screenUpdate_);
    form->addRow(caution);
    layout->addWidget(extendedGroup_);

    // Direct-to-file streaming: kept in the record, not offered to the operator.
    streamGroup_ = Named(new QGroupBox(QStringLiteral("Stream"), page), "StreamGroup");
    auto* streamForm = new QFormLayout(streamGroup_);
    kyfStream_ = Check(streamGroup_, "KYFStreamCheck", QStringLiteral("Stream to KYF"));
    kyfStreamFile_ = Named(new QLineEdit(streamGroup_), "KYFStreamFileEdit");
    streamForm->addRow(kyfStream_);
    streamForm->addRow(QStringLiteral("Stream File"), kyfStreamFile_);
    streamGroup_->setVisible(false);
    layout->addWidget(streamGroup_);
    layout->addStretch(1);
    tabs->addTab(page, QStringLiteral("Kestryl E"));
}

void TPrefsForm::BuildCcPage(QTabWidget* tabs) {
    auto* page = Named(new QWidget(tabs), "KestrylCCPage");
    auto* layout = new QVBoxLayout(page);
    includeCC_ = Check(page, "IncludeCCCheck", QStringLiteral("Include Kestryl CC Cameras"));
    layout->addWidget(includeCC_);
    layout->addStretch(1);
    tabs->addTab(page, QStringLiteral("Kestryl CC"));
}

void TPrefsForm::BuildDebugPage(QTabWidget* tabs) {
    auto* page = Named(new QWidget(tabs), "DebuggingPage");
    auto* form = new QFormLayout(page);
    debugWindow_ = Check(page, "DebugWindowCheck", QStringLiteral("Show Debug Window"));
    debugFile_ = Check(page, "DebugFileCheck", QStringLiteral("Save to Debug File"));
    overwriteLog_ = Check(page, "OverwriteLogCheck", QStringLiteral("Overwite Debug File on Startup"));
    debugPath_ = Named(new QLineEdit(page), "DebugPathEdit");
    auto* debugPathButton = Named(new QPushButton(QStringLiteral("..."), page), "DebugPathButton");
    // This uses the same folder chooser as the General page rows, with a trailing slash added to
    // the chosen path.
    connect(debugPathButton, &QPushButton::clicked, this,
            [this] { ChooseFolder(debugPath_, QStringLiteral("Save Log File To..."), true); });
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(debugPath_, 1);
    pathRow->addWidget(debugPathButton);
    temperatureLog_ = Check(page, "TemperatureLogCheck", QStringLiteral("Temperature Log"));
    forceColour_ = Combo(page, "ForceColourCombo",
                         {QStringLiteral("Ask Camera"), QStringLiteral("Colour"), QStringLiteral("Mono")});
    liveArm_ = Check(page, "LiveArmCheck", QStringLiteral("Live Image @ ARM"));
    ignoreUpscaling_ = Check(page, "IgnoreUpscalingCheck", QStringLiteral("Ignore Upscaling"));
    downgrade1280_ = Check(page, "Downgrade1280Check", QStringLiteral("1280cc is 1024cc"));
    testImage_ = Combo(page, "TestImageCombo", {QStringLiteral("None"), QStringLiteral("Test Image")});
    form->addRow(debugWindow_);
    form->addRow(debugFile_);
    form->addRow(overwriteLog_);
    form->addRow(QStringLiteral("Log Folder"), pathRow);
    form->addRow(temperatureLog_);
    form->addRow(QStringLiteral("Force Colour Mode"), forceColour_);
    form->addRow(liveArm_);
    form->addRow(ignoreUpscaling_);
    form->addRow(downgrade1280_);
    form->addRow(QStringLiteral("Test Image"), testImage_);
    tabs->addTab(page, QStringLiteral("Debugging"));
}

void TPrefsForm::BuildHiddenGroups() {
    // Both groups live outside the window's visible area; they keep their values round trip.
    auto* defaults =
        Named(new QGroupBox(QStringLiteral("Default Camera Settings"), this), "DefaultCameraGroup");
    auto* form = new QFormLayout(defaults);
    overrideCamera_ =
        Check(defaults, "OverrideCameraCheck", QStringLiteral("Override Camera Setting on Connect"));
    // The frame rates are the text items of kBaseFpsList. SelectedFps parses the current item's
    // text back into a number.
    defaultFps_ =
        Combo(defaults, "DefaultFpsCombo", QString::fromLatin1(kBaseFpsList).split(QLatin1Char(',')));
    // Starts empty. RebuildShutterList fills it, storing each item's exposure in microseconds as
    // its item data.
    defaultShutter_ = Named(new QComboBox(defaults), "DefaultShutterCombo");
    defaultTrigger_ = Combo(
        defaults, "DefaultTriggerCombo",
        {QStringLiteral("Start"), QStringLiteral("Centre"), QStringLiteral("End"), QStringLiteral("Custom")});
    defaultGain_ = Combo(
        defaults, "DefaultGainCombo",
        {QStringLiteral("-6 db"), QStringLiteral("0 db"), QStringLiteral("6 db"), QStringLiteral("12 db")});
    defaultShift_ = Combo(defaults, "DefaultShiftCombo",
                          {QStringLiteral("0..7"), QStringLiteral("1..8"), QStringLiteral("2..9")});
    form->addRow(overrideCamera_);
    form->addRow(QStringLiteral("Frame Rate"), defaultFps_);
    form->addRow(QStringLiteral("Shutter"), defaultShutter_);
    form->addRow(QStringLiteral("Trigger"), defaultTrigger_);
    form->addRow(QStringLiteral("Gain"), defaultGain_);
    form->addRow(QStringLiteral("Digital Shift"), defaultShift_);
    defaults->setGeometry(2000, 0, 300, 220);
    // SelectedShutterUs is evaluated as the argument before RebuildShutterList clears the combo.
    // This lets the previous shutter stay selected when the new rate still offers it.
    connect(defaultFps_, &QComboBox::currentIndexChanged, this,
            [this] { RebuildShutterList(SelectedShutterUs()); });

    auto* quality = Named(new QGroupBox(QStringLiteral("Image Quality"), this), "ImageQualityGroup");
    auto* qualityForm = new QFormLayout(quality);
    whiteBalance_ =
        Combo(quality, "WhiteBalanceCombo",
              {QStringLiteral("OFF"), QStringLiteral("Tungsten"), QStringLiteral("Fluorescent"),
               QStringLiteral("Daylight"), QStringLiteral("Auto"), QStringLiteral("User Defined")});
    QStringList chromaItems;
    // This gives nine items, 0% to 200% in steps of 25. Chroma stores the index, so index 4 means
    // 100%.
    for (int percent = 0; percent <= 200; percent += 25)
        chromaItems << QString::number(percent) + QLatin1Char('%');
    chroma_ = Combo(quality, "ChromaCombo", chromaItems);
    gamma_ = Combo(quality, "GammaCombo",
                   {QStringLiteral("OFF"), QStringLiteral("LOW"), QStringLiteral("NORMAL")});
    enhance_ = Combo(quality, "EnhanceCombo",
                     {QStringLiteral("OFF"), QStringLiteral("LOW"), QStringLiteral("MEDIUM"),
                      QStringLiteral("HIGH"), QStringLiteral("X HIGH")});
    qualityForm->addRow(QStringLiteral("White Balance"), whiteBalance_);
    qualityForm->addRow(QStringLiteral("Colour"), chroma_);
    qualityForm->addRow(QStringLiteral("Gamma"), gamma_);
    qualityForm->addRow(QStringLiteral("Enhancement"), enhance_);
    quality->setGeometry(2000, 240, 300, 160);
}

int32_t TPrefsForm::SelectedFps() const {
    // If the text is not a number, toInt gives 0.
    return defaultFps_->currentText().toInt();
}

int32_t TPrefsForm::SelectedShutterUs() const {
    const int index = defaultShutter_->currentIndex();
    // An empty shutter combo has index -1, which is reported as 0 microseconds.
    if (index < 0)
        return 0;
    return defaultShutter_->itemData(index).toInt();
}

void TPrefsForm::RebuildShutterList(int32_t keepShutterUs) {
    // "OPEN" is the whole frame period; fractions shorter than one frame follow.
    const int32_t fps = SelectedFps();
    // Signals from the shutter combo are held back while it is cleared and refilled. They resume
    // when block goes out of scope.
    QSignalBlocker block(defaultShutter_);
    defaultShutter_->clear();
    defaultShutter_->addItem(QStringLiteral("OPEN"), FramePeriodUs(fps));
    for (int32_t denominator : kShutterDenominators)
        if (denominator > fps)
            defaultShutter_->addItem(QStringLiteral("1/%1").arg(denominator),
                                     static_cast<int>(std::nearbyint(1000000.0 / denominator)));
    int select = 0;
    // The search starts after OPEN, and a later match wins. If nothing matches, OPEN at index 0
    // stays selected.
    for (int i = 1; i < defaultShutter_->count(); ++i)
        if (defaultShutter_->itemData(i).toInt() == keepShutterUs)
            select = i;
    defaultShutter_->setCurrentIndex(select);
}

// backColour_ keeps the stored layout value, which ApplyToRecord writes back. The button shows the
// colour and its #rrggbb name.
void TPrefsForm::SetBackgroundColour(int32_t colour) {
    backColour_ = colour;
    const QColor c = FromStoredColour(colour);
    backColourButton_->setText(c.name());
    backColourButton_->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

void TPrefsForm::LoadFromRecord() {
    const TVIRKRegistry& r = registry_;
    // Integer flags count as set only when they are exactly 1. Any other value leaves the box
    // unchecked.
    autoConnect_->setChecked(r.AutoConnect == 1);
    bulkCam_->setChecked(r.BulkCam == 1);
    SetIndex(showInfo_, r.FINFOON);
    SetIndex(transparent_, r.Transparent ? 1 : 0);
    SetBackgroundColour(r.Backcolor);
    playSpeed_->setValue(r.DefPlayS);
    fontSize_->setValue(r.fontsize);
    // A LowLight value outside 0..2 checks the 500 FPS button, so exactly one radio button is
    // always checked.
    lowLight_[r.LowLight >= 0 && r.LowLight < 3 ? r.LowLight : 0]->setChecked(true);
    useDefinedRange_->setChecked(r.DefDown == 1);
    downStart_->setValue(r.DefDownSF);
    downEnd_->setValue(r.DefDownEF);
    openPath_->setText(r.OpenPath);
    savePath_->setText(r.savepath);

    SetIndex(liveVideoOut_, r.LiveVidMode);
    allCamDown_->setChecked(r.AllCamDown == 1);
    SetIndex(syncIn_, r.SIN);
    SetIndex(syncOut_, r.SOUT);

    includeE_->setChecked(r.IncludeE);
    extendedRecord_->setChecked(r.E64Mode == 1);
    // The range is set before the value, so setValue clamps the stored duration. For example, 900
    // with tier 2 becomes 601.
    recordDuration_->setRange(1, RecordDurationLimit(r.E64XRTA));
    recordDuration_->setValue(r.E64XRT);
    // The extended record group shows only when the tier is above 0.
    extendedGroup_->setVisible(r.E64XRTA > 0);
    scratchFile_->setText(r.EScratchFile);
    screenUpdate_->setValue(r.E64SUI);
    kyfStream_->setChecked(r.KYFStream);
    kyfStreamFile_->setText(r.KYFStreamFile);

    includeCC_->setChecked(r.IncludeCC);

    debugWindow_->setChecked(r.DebugON == 1);
    debugFile_->setChecked(r.DebugFileOn == 1);
    overwriteLog_->setChecked(r.OverwriteLog == 1);
    debugPath_->setText(r.DebugPath);
    temperatureLog_->setChecked(r.DebugTempFileOn == 1);
    SetIndex(forceColour_, r.ForceCM);
    liveArm_->setChecked(r.LiveArm == 1);
    ignoreUpscaling_->setChecked(r.IgnoreUpscaling);
    downgrade1280_->setChecked(r.Downgrade1280);

    overrideCamera_->setChecked(r.OverCS == 1);
    {
        // Blocking stops the frame rate lambda from rebuilding the shutters with the old
        // selection. The rebuild happens next with the stored DSHUTT. If neither the stored rate
        // nor "1000" is found, findText gives -1 and nothing is selected.
        QSignalBlocker block(defaultFps_);
        const int fpsIndex = defaultFps_->findText(QString::number(r.DFPS));
        defaultFps_->setCurrentIndex(fpsIndex >= 0 ? fpsIndex
                                                   : defaultFps_->findText(QStringLiteral("1000")));
    }
    RebuildShutterList(r.DSHUTT);
    SetIndex(defaultTrigger_, r.DTRIG);
    // DGain holds a gain code, not a combo index, so it goes through the code table instead of
    // SetIndex.
    defaultGain_->setCurrentIndex(GainIndexForCode(r.DGain));
    SetIndex(defaultShift_, r.DefDShift);

    SetIndex(whiteBalance_, r.WBMode);
    SetIndex(chroma_, r.Chroma);
    SetIndex(gamma_, r.Gamma);
    SetIndex(enhance_, r.Enhance);
}

void TPrefsForm::ApplyToRecord() {
    TVIRKRegistry& r = registry_;
    // Check boxes become 1 or 0, and combo boxes store their current index. The three path fields
    // are passed through WithTrailingSlash.
    r.AutoConnect = autoConnect_->isChecked() ? 1 : 0;
    r.BulkCam = bulkCam_->isChecked() ? 1 : 0;
    r.FINFOON = showInfo_->currentIndex();
    r.Transparent = transparent_->currentIndex() == 1;
    r.Backcolor = backColour_;
    r.DefPlayS = playSpeed_->value();
    r.fontsize = fontSize_->value();
    // Only the checked radio writes LowLight. If none were checked, the old value would stay.
    for (int i = 0; i < 3; ++i)
        if (lowLight_[i]->isChecked())
            r.LowLight = i;
    r.DefDown = useDefinedRange_->isChecked() ? 1 : 0;
    r.DefDownSF = downStart_->value();
    r.DefDownEF = downEnd_->value();
    r.OpenPath = WithTrailingSlash(openPath_->text());
    r.savepath = WithTrailingSlash(savePath_->text());

    r.LiveVidMode = liveVideoOut_->currentIndex();
    r.AllCamDown = allCamDown_->isChecked() ? 1 : 0;
    r.SIN = syncIn_->currentIndex();
    r.SOUT = syncOut_->currentIndex();

    r.IncludeE = includeE_->isChecked();
    r.E64Mode = extendedRecord_->isChecked() ? 1 : 0;
    r.E64XRT = recordDuration_->value();
    r.EScratchFile = scratchFile_->text();
    r.E64SUI = screenUpdate_->value();
    r.KYFStream = kyfStream_->isChecked();
    r.KYFStreamFile = kyfStreamFile_->text();

    r.IncludeCC = includeCC_->isChecked();

    r.DebugON = debugWindow_->isChecked() ? 1 : 0;
    r.DebugFileOn = debugFile_->isChecked() ? 1 : 0;
    r.OverwriteLog = overwriteLog_->isChecked() ? 1 : 0;
    r.DebugPath = WithTrailingSlash(debugPath_->text());
    r.DebugTempFileOn = temperatureLog_->isChecked() ? 1 : 0;
    r.ForceCM = forceColour_->currentIndex();
    r.LiveArm = liveArm_->isChecked() ? 1 : 0;
    r.IgnoreUpscaling = ignoreUpscaling_->isChecked();
    r.Downgrade1280 = downgrade1280_->isChecked();

    r.OverCS = overrideCamera_->isChecked() ? 1 : 0;
    // The frame rate comes from the combo text, and the shutter from the item data in
    // microseconds.
    r.DFPS = SelectedFps();
    r.DSHUTT = SelectedShutterUs();
    r.DTRIG = defaultTrigger_->currentIndex();
    // Maps the gain index back to its code, so a record read and saved without edits keeps a known
    // code unchanged.
    r.DGain = GainCodeForIndex(defaultGain_->currentIndex());
    r.DefDShift = defaultShift_->currentIndex();

    r.WBMode = whiteBalance_->currentIndex();
    r.Chroma = chroma_->currentIndex();
    r.Gamma = gamma_->currentIndex();
    r.Enhance = enhance_->currentIndex();
}

void TPrefsForm::accept() {
    ApplyToRecord();
    // A failed save shows its messages, but the steps after it still run: the dialog closes and
    // Applied is emitted either way.
    const TVIRKRegistry::Result saved = registry_.Save();
    if (!saved.ok)
        QMessageBox::critical(this, windowTitle(), saved.messages.join(QLatin1Char('\n')));
    // debugForm_ may be null, in which case this step is skipped. When set, the debug window's
    // visibility follows DebugON after each OK.
    if (debugForm_)
        debugForm_->setVisible(registry_.DebugON == 1);
    emit Applied();
    QDialog::accept();
}

void TPrefsForm::ChooseFolder(QLineEdit* edit, const QString& title, bool addSlash) {
    // A folder chooser only: the text is never passed to a shell.
    const QString folder = QFileDialog::getExistingDirectory(this, title, edit->text());
    // An empty result means the chooser was cancelled, so the edit keeps its text.
    if (folder.isEmpty())
        return;
    edit->setText(addSlash ? WithTrailingSlash(folder) : folder);
}

void TPrefsForm::ChooseScratchFile() {
    const QString present = scratchFile_->text();
    const QString suffix = QFileInfo(present).suffix();
    // The filter takes the current file's suffix. For example, "scratch.dat" gives "\"E\" Scratch
    // File (*.dat)", and a name with no suffix gives "(*)".
    const QString filter = QStringLiteral("\"E\" Scratch File (*%1)")
                               .arg(suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Define Scratch File"), present, filter);
    // An empty result means the dialog was cancelled, so the scratch file path stays as it was.
    if (!chosen.isEmpty())
        scratchFile_->setText(chosen);
}
