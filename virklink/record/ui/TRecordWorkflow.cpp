// The record workflow's construction, its hooks into the main window, the control state and
// the item's settings written into the controls.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/RecordConversions.h"
#include "virklink/record/RecordItemKind.h"
#include "virklink/record/TriggerSettings.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/review/download/TCameraDownload.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the main window's updating-controls flag while the controls are filled.
class TUpdatingControls {
public:
    // Saves the flag's current value before setting it, so filling the controls inside another
    // fill leaves the outer fill's flag in force. HandlersQuiet reads this flag, so the change
    // handlers stay out while settings are written.
    explicit TUpdatingControls(TVIRKMain& main) : main_(main), was_(main.UpdatingControls()) {
        main_.SetUpdatingControls(true);
    }
    // Restores the saved value rather than clearing the flag; a nested guard therefore does not
    // switch the handlers back on while an outer fill is still running.
    ~TUpdatingControls() { main_.SetUpdatingControls(was_); }
    // Not copyable: a copy would run the destructor twice and restore the flag twice.
    TUpdatingControls(const TUpdatingControls&) = delete;
    TUpdatingControls& operator=(const TUpdatingControls&) = delete;

private:
    TVIRKMain& main_;
    bool was_;
};

// Blocks the combo's signals so currentIndexChanged does not reach the handlers connected in
// ConnectControls. Without this, writing an item's value into a list would send it straight back
// to the camera as a new setting.
void SelectQuietly(QComboBox* combo, int index) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

// Same as SelectQuietly for checkable buttons: any signal setChecked emits is held back while the
// item's state is shown.
void CheckQuietly(QAbstractButton* button, bool on) {
    const QSignalBlocker quiet(button);
    button->setChecked(on);
}

} // namespace

// The QObject parent is the main window, so the workflow is deleted with it. The order matters:
// the panel, timers and download object must exist before ConnectControls and InstallHooks,
// because the hook lambdas use them at once.
TRecordWorkflow::TRecordWorkflow(TVIRKMain& main) : QObject(&main), main_(main) {
    setObjectName(QStringLiteral("RecordWorkflow"));
    clock_.start();

    // The record controls fill the "Control" page; a small window scrolls them.
    panel_ = new TRecordPanel;
    // setWidget makes the scroll area own the panel. Turning the horizontal bar off together with
    // widgetResizable makes the panel follow the page's width and scroll only vertically.
    auto* scroll = new QScrollArea(main_.ControlPage());
    scroll->setObjectName(QStringLiteral("RecordScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel_);
    // Needs the Control page to have a layout already; the scroll area is added as its only
    // content, with no margins.
    main_.ControlPage()->layout()->setContentsMargins(0, 0, 0, 0);
    main_.ControlPage()->layout()->addWidget(scroll);
    // The Advanced page is not inside the scroll area; the tab widget takes it over as a page of
    // its own.
    main_.PageControl()->addTab(panel_->AdvancedPage(), QStringLiteral("Advanced"));

    tempTimer_ = new QTimer(this);
    tempTimer_->setObjectName(QStringLiteral("TempTimer"));
    // Only configured here, not started; the ARM progress code starts it, and each timeout calls
    // TempTimerTick.
    tempTimer_->setInterval(TArmProgress::kTickMs);
    connect(tempTimer_, &QTimer::timeout, this, &TRecordWorkflow::TempTimerTick);
    recBlinkTimer_ = new QTimer(this);
    // Each 250 ms timeout calls RecWaitTick; ForgetItem stops it when the camera it waits on goes
    // away.
    recBlinkTimer_->setInterval(kRecBlinkMs);
    connect(recBlinkTimer_, &QTimer::timeout, this, &TRecordWorkflow::RecWaitTick);
    autoSave_ = new TCameraDownload(this);
    // Keeps the last file the download produced, then ends the auto save with the download's own
    // status for Saved and Refused, and with -1 for Aborted.
    connect(autoSave_, &TCameraDownload::Finished, this, [this](TCameraDownload::Outcome outcome) {
        // When the download produced no files, autoSavePath_ keeps its previous value.
        if (!autoSave_->Files().isEmpty())
            autoSavePath_ = autoSave_->Files().last();
        switch (outcome) {
        case TCameraDownload::Outcome::Saved:
            EndAutoSave(autoSave_->Status());
            break;
        case TCameraDownload::Outcome::Refused:
            EndAutoSave(autoSave_->Status());
            break;
        case TCameraDownload::Outcome::Aborted:
            EndAutoSave(-1);
            break;
        // No EndAutoSave here: ForgetItem has already cleared autoSaveCamera_, so there is no save
        // left to end.
        case TCameraDownload::Outcome::CameraGone:
            break; // ForgetItem has let go of the camera
        }
    });

    // The controls are connected first and the hooks installed after, so once the main window
    // calls a hook, every control it touches already has its handler.
    ConnectControls();
    InstallHooks();

    // With a custom policy, the list emits the click position instead of showing a default menu;
    // ItemListContextMenu builds the menu itself.
    QTreeWidget* list = main_.ItemListView();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QTreeWidget::customContextMenuRequested, this, &TRecordWorkflow::ItemListContextMenu);
    // ForgetItem runs before the item is deleted, so extras_, the REC wait and the auto save never
    // keep a dangling pointer.
    connect(&main_, &TVIRKMain::ItemClosing, this, &TRecordWorkflow::ForgetItem);

    // Nothing to record with until a camera is chosen.
    panel_->VABut->setEnabled(false);
    // The first UpdateControlState with a current item enables these again according to its
    // status.
    panel_->TriggerBut->setEnabled(false);
    panel_->RecordControls->setEnabled(false);
    panel_->ImageSettings->setEnabled(false);
    panel_->CustBFBut->setEnabled(false);
    // Auto run is off after every start, whatever was stored.
    VIRKRegistry().ARActive = false;
    // The trigger position a newly connected camera gets: the default entry of the settings.
    const int32_t defaultTrigger = VIRKRegistry().DTRIG;
    // A stored default outside the list's range leaves the combo's selection unchanged.
    // TRiggerCombo is connected through activated, which fires only on a user's choice, so this
    // selection sends nothing to a camera.
    if (defaultTrigger >= 0 && defaultTrigger < panel_->TRiggerCombo->count())
        SelectQuietly(panel_->TRiggerCombo, defaultTrigger);
}

// The workflow goes with the main window, after the window's own shut-down (which may still
// call the hooks); the hooks are not called after that.
TRecordWorkflow::~TRecordWorkflow() = default;

// The panel's controls are wired to the handlers one to one. Most lists use currentIndexChanged,
// which also fires on programmatic changes; that is why every fill of these lists is blocked or
// runs under TUpdatingControls.
void TRecordWorkflow::ConnectControls() {
    TRecordPanel& p = *panel_;
    connect(p.VABut, &QToolButton::clicked, this, &TRecordWorkflow::VAButClick);
    connect(p.TriggerBut, &QPushButton::clicked, this, &TRecordWorkflow::TriggerButClick);
    connect(p.StopBut, &QPushButton::clicked, this, &TRecordWorkflow::StopButClick);

    connect(p.FrameRateCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::FrameRateChanged);
    connect(p.NewShutterCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::ShutterChanged);
    connect(p.CustShutBut, &QPushButton::clicked, this, &TRecordWorkflow::CustomShutterClick);
    connect(p.CustAOIBut, &QPushButton::clicked, this, &TRecordWorkflow::CustomAoiClick);
    // activated, not currentIndexChanged: a trigger position is sent only when the operator picks
    // an entry, never when ShowItemSettings selects one.
    connect(p.TRiggerCombo, &QComboBox::activated, this, &TRecordWorkflow::TriggerChanged);
    connect(p.CustTrigBut, &QPushButton::clicked, this, &TRecordWorkflow::CustomTriggerClick);
    connect(p.LowLightSpeed, &QPushButton::clicked, this, &TRecordWorkflow::LowLightClick);
    connect(p.GainCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::GainChanged);
    connect(p.DSCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::DigitalShiftChanged);
    connect(p.AESpeedButton, &QPushButton::clicked, this, &TRecordWorkflow::AutoExposureClick);
    connect(p.AECombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::AutoExposureLevelChanged);
    connect(p.CustBFBut, &QPushButton::clicked, this, &TRecordWorkflow::BlackBalanceClick);
    connect(p.SpeedBoostButton, &QPushButton::clicked, this, &TRecordWorkflow::SpeedBoostClick);

    connect(p.WBCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::WhiteBalanceChanged);
    connect(p.ChromaCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::ChromaChanged);
    connect(p.PreGammaCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::GammaChanged);
    connect(p.EnhanceCombo, &QComboBox::currentIndexChanged, this, &TRecordWorkflow::EnhanceChanged);
    // The loop index is captured by value, so button i always sends kRotations[i]; the header
    // lists these as 0, 90, 180 and 270 degrees.
    for (size_t i = 0; i < p.RotationButtons.size(); ++i)
        connect(p.RotationButtons[i], &QToolButton::clicked, this,
                [this, i] { RotationClick(kRotations[i]); });

    connect(p.AutoRunBut, &QPushButton::clicked, this, &TRecordWorkflow::AutoRunButClick);
    connect(p.DefineTriggerAreaBut, &QPushButton::clicked, this, &TRecordWorkflow::DefineTriggerAreaClick);
    // clicked passes the new checked state, which the handlers take as their bool argument.
    connect(p.EnableAutoTrigger, &QCheckBox::clicked, this, &TRecordWorkflow::EnableAutoTriggerClick);
    connect(p.LiveMonitor, &QCheckBox::clicked, this, &TRecordWorkflow::LiveMonitorClick);
}

// Each hook is a lambda capturing this; the main window calls them instead of its own record code.
void TRecordWorkflow::InstallHooks() {
    TWindowHooks& hooks = main_.Hooks;
    hooks.UpdateControlState = [this] { UpdateControlState(); };
    hooks.StatusEvent = [this](TBaseCamera& camera, int32_t status) { StatusEvent(camera, status); };
    hooks.TemperatureEvent = [this](TBaseCamera& camera, int32_t t) { TemperatureEvent(camera, t); };
    hooks.ShowItemSettings = [this] { ShowItemSettings(); };
    hooks.AllCamerasToView = [this] { AllCamerasToView(); };
    hooks.AllCamerasToArm = [this] { AllCamerasToArm(); };
    hooks.TriggerAllCameras = [this] { TriggerAllCameras(); };
    hooks.Stop = [this] { ReturnAllCamerasToReady(); };
    // Falls back to the current item's stored trigger percent when the selected index has no fixed
    // position, and to 50 when there is no current item.
    hooks.SelectedTriggerPercent = [this] {
        const std::optional<int32_t> percent = TriggerPositionForIndex(panel_->TRiggerCombo->currentIndex());
        const TBaseCamera* item = main_.CurrentItem();
        return percent ? *percent : (item != nullptr ? item->Acquisition.TriggerPercent : 50);
    };
    hooks.AutoRunAvailable = [this](bool available) { AutoRunAvailable(available); };
    hooks.AutoRunSettings = [this] { AutoRunSettingsClick(); };
    // Keys that are not the record workflow's go on to whoever handled them before.
    hooks.HotKey = [this, others = hooks.HotKey](int key, Qt::KeyboardModifiers modifiers) {
        return HotKey(key, modifiers) || (others && others(key, modifiers));
    };
}

// ---- helpers ------------------------------------------------------------------------------------

TRecordWorkflow::ItemExtras& TRecordWorkflow::Extras(const TBaseCamera& item) {
    // operator[] inserts a default ItemExtras (custom shutter 1000 µs, sensitivity 15) the first
    // time an item is seen, so a mere read adds the item to the map; ForgetItem removes it.
    return extras_[&item];
}

// Uses find instead of Extras so this const lookup never inserts; an unknown item reports the
// default of 1000.
int32_t TRecordWorkflow::CustomShutterUs(const TBaseCamera& item) const {
    const auto found = extras_.find(&item);
    return found != extras_.end() ? found->second.customShutterUs : ItemExtras{}.customShutterUs;
}

// Handlers stay out while the main window is busy or while the controls are being filled from an
// item.
bool TRecordWorkflow::HandlersQuiet() const {
    return main_.Busy() || main_.UpdatingControls();
}

// Null while handlers are quiet, when there is no current item or it is missing, and when the item
// is not a live camera (the dynamic_cast fails for other kinds).
TAnyCamera* TRecordWorkflow::CurrentCameraForChange() const {
    if (HandlersQuiet())
        return nullptr;
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || main_.IsMissing(item))
        return nullptr;
    return dynamic_cast<TAnyCamera*>(item);
}

// Erasing an unknown item is harmless. A REC wait or an auto save bound to this item is cancelled,
// so neither timer nor download touches the item after it closes.
void TRecordWorkflow::ForgetItem(TBaseCamera* item) {
    extras_.erase(item);
    if (recWaitCamera_ == item) {
        recWaitCamera_ = nullptr;
        recBlinkTimer_->stop();
    }
    if (autoSaveCamera_ == item) {
        autoSaveCamera_ = nullptr;
        autoSave_->Forget(autoSave_->Camera());
    }
}

// The current frame shown again (live video shows its next frame by itself).
void TRecordWorkflow::Redraw() {
    // Nothing to do when the live thread is running on this item, since it draws frames itself;
    // otherwise the current frame is fetched again and shown only when GetFrame returns 0.
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    TFrameGrabThread* live = main_.LiveThread();
    if (live != nullptr && !live->IsSuspended() && live->Camera() == item)
        return;
    if (item->GetFrame(item->Segment.CurrentFrame) == 0)
        main_.ImageControl()->ShowImage(item->Buffers.DisplayImage);
}

// Stopping only suspends the thread and keeps its camera. Starting points it at the current item
// first when it serves another one, so live video always follows the selection.
void TRecordWorkflow::ShowLiveVideo(bool running) {
    TFrameGrabThread* live = main_.LiveThread();
    if (live == nullptr)
        return;
    if (!running) {
        live->Suspend();
        return;
    }
    if (live->Camera() != main_.CurrentItem())
        live->SetCamera(main_.CurrentItem());
    live->Resume();
}

// ---- control state --------------------------------------------------------------------------------

void TRecordWorkflow::UpdateControlState() {
    // Missing items keep their controls as they are. The flags read the item and the settings:
    // E64Mode 1 counts as Genie streaming, and LiveArm is on only when the registry value is
    // exactly 1.
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || main_.IsMissing(item))
        return;
    const TRecordItemKind kind = RecordItemKindOf(*item);
    TControlFlags flags;
    flags.Virk512 = IsVirk512(*item);
    flags.AutoExposure = item->Live.AutoExposure;
    flags.GenieStreaming = item->Settings.E64Mode == 1;
    flags.LiveArm = VIRKRegistry().LiveArm == 1;
    const std::optional<TControlState> state = ControlStateFor(kind, item->Status.State, flags);
    if (!state)
        return; // EXPT, WAIT and unknown states leave the controls as they are
    // The enabled state comes first, then the settings are written for live cameras and KYF files;
    // the colour indicators are refreshed for every item that got a state.
    ApplyControlState(*state, *item);
    if (dynamic_cast<TAnyCamera*>(item) != nullptr || kind == TRecordItemKind::KyfFile)
        ShowItemSettings();
    panel_->ShowColourIndicators(item->Identity.IsColour);
}

// Every control here is set from the state on each call, so leaving the state does not leave a
// control enabled by an earlier one.
void TRecordWorkflow::ApplyControlState(const TControlState& state, TBaseCamera& item) {
    using C = TRecordControl;
    TRecordPanel& p = *panel_;
    const TControlSet& on = state.Enabled;
    // The playback hook is optional; without it, playback is not touched.
    if (main_.Hooks.EnablePlayback)
        main_.Hooks.EnablePlayback(on.Has(C::Playback));
    p.VABut->setEnabled(on.Has(C::ViewArm));
    if (state.ViewArmImage)
        p.ShowViewArmImage(*state.ViewArmImage);
    p.TriggerBut->setEnabled(on.Has(C::Trigger));
    p.RecordControls->setEnabled(on.Has(C::RecordControls));
    // The rate lists' text colour follows the Record Controls group's enabled state.
    p.ColourRateLists(on.Has(C::RecordControls));
    p.ImageSettings->setEnabled(on.Has(C::ImageSettings));
    // Each lamp is set lit or out, so lamps of the previous state never stay on.
    for (size_t i = 0; i < static_cast<size_t>(TStatusLabel::Count); ++i) {
        const auto label = static_cast<TStatusLabel>(i);
        p.LightLabel(label, state.Lit.Has(label));
    }
    // The main window's own Download command.
    if (auto* download = main_.findChild<QToolButton*>(QStringLiteral("DownloadBut")))
        download->setEnabled(on.Has(C::Download));
    if (auto* download = main_.findChild<QAction*>(QStringLiteral("Download1")))
        download->setEnabled(on.Has(C::Download));
    p.CustBFBut->setEnabled(on.Has(C::BlackBalance));
    p.GainCombo->setEnabled(on.Has(C::GainList));
    p.AECombo->setEnabled(on.Has(C::AutoExposureLevel));
    p.TRiggerCombo->setEnabled(on.Has(C::TriggerList));
    // The custom trigger button follows the trigger list's state.
    p.CustTrigBut->setEnabled(on.Has(C::TriggerList));
    // A state without running live video suspends the thread.
    ShowLiveVideo(state.LiveVideo == TLiveVideo::Running);
    // A fresh frame is shown only when the state asks for it and GetFrame returns 0.
    if (state.RedrawFrame && item.GetFrame(item.Segment.CurrentFrame) == 0)
        main_.ImageControl()->ShowImage(item.Buffers.DisplayImage);
}

// ---- the item's settings in the controls ------------------------------------------------------------

void TRecordWorkflow::ShowItemSettings() {
    // The whole fill runs under TUpdatingControls, so even changes not blocked one by one (the
    // sensitivity text, for instance) reach the handlers while they are quiet.
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    const TUpdatingControls updating(main_);
    TRecordPanel& p = *panel_;
    const TRecordItemKind kind = RecordItemKindOf(*item);
    auto* virk = dynamic_cast<TVIRKCamera*>(item);

    // 1. Rotation.
    for (size_t i = 0; i < p.RotationButtons.size(); ++i)
        if (kRotations[i] == item->Display.Rotation)
            CheckQuietly(p.RotationButtons[i], true);
    // 2. Trigger position.
    SelectQuietly(p.TRiggerCombo, TriggerIndexForPosition(item->Acquisition.TriggerPercent));
    // 3. Frame rates.
    RebuildFrameRateList(*item);
    // 5. Gain: the entry of the stored gain code; any other code leaves the list as it is.
    if (const std::optional<int> gain = GainIndexForCode(item->Acquisition.GainCode))
        SelectQuietly(p.GainCombo, *gain);
    // 6. Exposure, low light, digital shift and the image settings.
    RebuildShutterList(*item);
    // The camera's values go to the lists only when they fall inside each list's range;
    // out-of-range values leave that list's selection unchanged.
    CheckQuietly(p.LowLightSpeed, item->Acquisition.LowLight);
    // The camera reports its shift with a flag in the high word (0x10000002 is shift 2).
    if (const int32_t shift = item->Acquisition.DigitalShift & 0xFFFF;
        item->Acquisition.DigitalShift >= 0 && shift < p.DSCombo->count())
        SelectQuietly(p.DSCombo, shift);
    // A negative or too large mode leaves the white-balance list as it was; gamma and enhance
    // below follow the same rule.
    if (item->Display.WhiteBalanceMode >= 0 && item->Display.WhiteBalanceMode < p.WBCombo->count())
        SelectQuietly(p.WBCombo, item->Display.WhiteBalanceMode);
    if (item->Display.Gamma >= 0 && item->Display.Gamma < p.PreGammaCombo->count())
        SelectQuietly(p.PreGammaCombo, item->Display.Gamma);
    if (item->Display.Enhance >= 0 && item->Display.Enhance < p.EnhanceCombo->count())
        SelectQuietly(p.EnhanceCombo, item->Display.Enhance);
    // The chroma index is clamped to the list, so for example an index of -1 selects the first
    // entry.
    SelectQuietly(p.ChromaCombo,
                  std::clamp(ChromaIndexFor(item->Display.Chroma), 0, p.ChromaCombo->count() - 1));
    // The auto-exposure level list changes only when the stored target maps to an entry.
    CheckQuietly(p.AESpeedButton, item->Live.AutoExposure);
    if (const std::optional<int> level = AutoExposureIndexForLevel(item->HostData.AutoExposureTarget))
        SelectQuietly(p.AECombo, *level);
    ShowAoi(*item);
    // 7. The information panel (review).
    if (main_.Hooks.RefreshInfoPanel)
        main_.Hooks.RefreshInfoPanel();
    // 8. Temperature.
    ShowTemperature(*item, item->Status.Temperature, true);
    // 9. Double exposure.
    p.LightDoubleExposureLamp(item->Acquisition.DoubleExposure);
    // 10. Speed boost, for colour items only.
    CheckQuietly(p.SpeedBoostButton, item->Display.SpeedBoost);
    // Speed boost is shown as stored for every item, but can be pressed only on colour items.
    p.SpeedBoostButton->setEnabled(item->Identity.IsColour);
    // 12. The trigger list (Genie streaming cameras have none).
    p.DSCombo->setEnabled(kind != TRecordItemKind::GenieCamera && kind != TRecordItemKind::OptronisCamera);
    // 14. The automatic trigger serves VIRK cameras only.
    p.AutoTriggerGroup->setVisible(virk != nullptr);
    // Extras inserts defaults for a VIRK camera seen for the first time, so the sensitivity shows
    // 15 until it is changed.
    if (virk != nullptr) {
        const ItemExtras& extras = Extras(*item);
        CheckQuietly(p.EnableAutoTrigger, item->Live.ImageTrigger);
        CheckQuietly(p.LiveMonitor, extras.liveMonitor);
        // Only the slider is blocked; the edit's text is set under the updating flag alone.
        const QSignalBlocker quiet(p.SensitivityBar);
        p.SensitivityBar->setValue(extras.triggerSensitivity);
        p.SensitivityEdit->setText(QString::number(extras.triggerSensitivity));
        p.TriggerIcon->setVisible(item->Live.ImageTrigger);
    }
}

// The list is rebuilt from the camera on each call. When GetFpsList fails, the list stays empty;
// blank entries are skipped.
void TRecordWorkflow::RebuildFrameRateList(TBaseCamera& item) {
    QComboBox* combo = panel_->FrameRateCombo;
    const QSignalBlocker quiet(combo);
    combo->clear();
    QStringList rates;
    if (item.GetFpsList(rates) == 0) {
        for (const QString& rate : rates) {
            const QString text = rate.trimmed();
            if (!text.isEmpty())
                combo->addItem(text);
        }
    }
    // No entry is selected when the camera's rate is not in its own list.
    combo->setCurrentIndex(combo->findText(QString::number(item.Acquisition.Fps)));
}

// shutterList_ is kept so the shutter handler can turn a combo index back into an entry.
// MatchShutterEntry may change the display mode, and that mode is written back into the item, so
// this fill changes the item.
void TRecordWorkflow::RebuildShutterList(TBaseCamera& item) {
    const bool genie = RecordItemKindOf(item) == TRecordItemKind::GenieCamera;
    const int32_t custom = Extras(item).customShutterUs;
    shutterList_ = BuildShutterList(item.Acquisition.Fps, custom, genie);
    QComboBox* combo = panel_->NewShutterCombo;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const TShutterEntry& entry : shutterList_)
        combo->addItem(entry.text);
    // The match uses the item's exposure, custom value and frame rate; its index may be one with
    // no entry, leaving the list without a selection.
    const TShutterMatch match = MatchShutterEntry(shutterList_, item.HostData.ShutterDisplayMode,
                                                  item.Acquisition.ShutterUs, custom, item.Acquisition.Fps);
    item.HostData.ShutterDisplayMode = match.mode;
    combo->setCurrentIndex(match.index);
}

// Shows the AOI size as width, " x ", height, for example "640 x 480".
void TRecordWorkflow::ShowAoi(const TBaseCamera& item) {
    const TAoi& aoi = item.Acquisition.Aoi;
    panel_->AOIEdit->setText(QString::number(aoi.Width()) + QStringLiteral(" x ") +
                             QString::number(aoi.Height()));
}

// With settingsShown the text goes through TemperatureText; otherwise it is the bare number. When
// TemperatureColour gives no colour, the field keeps its previous style sheet and colour property.
void TRecordWorkflow::ShowTemperature(const TBaseCamera& item, int32_t celsius, bool settingsShown) {
    panel_->SensTempEdit->setText(settingsShown ? TemperatureText(celsius) : QString::number(celsius));
    TTemperatureThresholds thresholds;
    thresholds.High = item.Status.TempHighThreshold;
    thresholds.Fault = item.Status.TempFaultThreshold;
    thresholds.Clear = item.Status.TempHighClearThreshold;
    if (const std::optional<QColor> colour = TemperatureColour(celsius, thresholds)) {
        // The text is white on dark backgrounds (lightness below 100 on Qt's 0 to 255 scale) and
        // black on light ones.
        panel_->SensTempEdit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; }")
                                                .arg(colour->name(), colour->lightness() < 100
                                                                         ? QStringLiteral("white")
                                                                         : QStringLiteral("black")));
        panel_->SensTempEdit->setProperty("colour", colour->name());
    }
}
