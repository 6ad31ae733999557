// The handlers of the record controls and the image settings: each sends the operator's choice
// to the current camera and shows what the camera took. While the main window is busy or fills
// the controls itself, they do nothing.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/record/RecordConversions.h"
#include "virklink/record/RecordItemKind.h"
#include "virklink/record/TriggerSettings.h"
#include "virklink/record/ui/TCAOIFrm.h"
#include "virklink/record/ui/TCShutter.h"
#include "virklink/record/ui/TCustTrigForm.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/settings/FileHelpers.h"
#include "virklink/settings/Globals.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

// Sets the wait cursor when it is built and restores it when it goes out of scope, so every return
// path of a handler restores it. Copying is deleted because a copy would restore the cursor twice.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// VIRK cameras keep their recording parameters per segment: the host's copy is read again.
void ReloadSegment(TAnyCamera& camera) {
    // Only VIRK cameras reread their segment information; other cameras are left as they are.
    if (dynamic_cast<TVIRKCamera*>(&camera) != nullptr)
        camera.LoadSegmentInfo();
}

void WriteHostBlock(TAnyCamera& camera) {
    // Only VIRK cameras have their host data written; for other kinds this does nothing.
    if (auto* virk = dynamic_cast<TVIRKCamera*>(&camera))
        virk->WriteHostData();
}

} // namespace

// ---- frame rate ------------------------------------------------------------------------------------

void TRecordWorkflow::FrameRateChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    // An index of -1 comes from an emptied combo box and is ignored.
    if (camera == nullptr || index < 0)
        return;
    bool ok = false;
    // The entry's text is parsed as a whole number; text that does not parse, or that gives zero
    // or less, is ignored.
    const int32_t fps = panel_->FrameRateCombo->itemText(index).trimmed().toInt(&ok);
    if (!ok || fps <= 0)
        return;

    const TWaitCursor wait;
    // The status cell reads "WAIT" until the timer at the end of this handler shows the status
    // again.
    if (camera->Windows.ListRow)
        camera->Windows.ListRow(2, QStringLiteral("WAIT"));
    // The pause object lives until the handler returns, so it spans every camera call below.
    const TLiveVideoPause pause(*camera);
    // Kept so the size can be compared after SetFps, which may change the AOI.
    const TAoi aoiBefore = camera->Acquisition.Aoi;
    const int32_t result = camera->SetFps(fps);
    // How many samples the wave inserter takes per frame depends on the rate: a mode other
    // than "OFF" is set again for the new one.
    auto* virk = dynamic_cast<TVIRKCamera*>(camera);
    const bool waveAgain = virk != nullptr && virk->Waveform.WaveChannels > 0;
    // The current channel count and range are sent again; host data is written only if that call
    // returns a value that is not negative.
    if (waveAgain && virk->SetWaveInserter(virk->Waveform.WaveChannels, 1, virk->Waveform.WaveRange, 1) >= 0)
        virk->WriteHostData();
    // A failed rate is reported, but the handler goes on and shows whatever values the camera
    // reports.
    if (result != 0)
        main_.TellOperator(TMessageKind::Error,
                           QStringLiteral("Error setting Camera FPS ") + camera->Identity.Nickname);

    // What the camera now has; an exposure longer than the new frame period becomes the period.
    camera->GetShutter();
    camera->GetFps();
    // A rate whose AOI replaced the operator's own: the size shown is no longer a custom one.
    const TAoi& aoiNow = camera->Acquisition.Aoi;
    // Only the width and height are compared, not the position.
    if (aoiNow.Width() != aoiBefore.Width() || aoiNow.Height() != aoiBefore.Height())
        camera->Display.CustomAoi = false;
    const int32_t period = FramePeriodUs(camera->Acquisition.Fps);
    // The comparison uses >=, so an exposure equal to the period is also sent again as the period.
    if (camera->Acquisition.ShutterUs >= period) {
        int32_t shutter = period;
        camera->SetShutter(shutter);
    }
    ReloadSegment(*camera);
    {
        // The controls show the camera's actual values.
        const QSignalBlocker quiet(panel_->FrameRateCombo);
        // findText needs an exact match; a rate the list does not hold gives index -1 and leaves
        // the combo box with no selection.
        panel_->FrameRateCombo->setCurrentIndex(
            panel_->FrameRateCombo->findText(QString::number(camera->Acquisition.Fps)));
        // Rebuilt inside the blocker so that changing the list does not call ShutterChanged
        // partway through; the entry is applied explicitly below.
        RebuildShutterList(*camera);
    }
    // The entry the list now shows is what the camera gets ("OPEN" is the new frame period).
    const int entry = panel_->NewShutterCombo->currentIndex();
    // The bounds check covers an empty list or no selection.
    if (entry >= 0 && static_cast<size_t>(entry) < shutterList_.size())
        ApplyShutterChoice(*camera, shutterList_[static_cast<size_t>(entry)]);
    ShowAoi(*camera);
    Redraw();
    if (main_.Hooks.RefreshInfoPanel)
        main_.Hooks.RefreshInfoPanel();
    // The wave inserter page shows the samples per frame the camera now uses.
    if (waveAgain && main_.Hooks.ShowItemSettings)
        main_.Hooks.ShowItemSettings();
    // The status cell shows the state again once the camera has settled.
    QTimer::singleShot(500, this, [this, item = static_cast<TBaseCamera*>(camera)] {
        for (TBaseCamera* open : main_.Cameras())
            if (open == item)
                static_cast<TAnyCamera*>(item)->ShowStatus();
    });
}

// ---- exposure -----------------------------------------------------------------------------------------

void TRecordWorkflow::ShutterChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    // shutterList_ holds one entry per combo item, so the index is checked against it.
    if (camera == nullptr || index < 0 || index >= static_cast<int>(shutterList_.size()))
        return;
    ApplyShutterChoice(*camera, shutterList_[static_cast<size_t>(index)]);
}

void TRecordWorkflow::ApplyShutterChoice(TAnyCamera& camera, const TShutterEntry& entry) {
    // The Genie flag changes how ShutterForEntry handles the entry.
    const bool genie = RecordItemKindOf(camera) == TRecordItemKind::GenieCamera;
    ItemExtras& extras = Extras(camera);
    const TShutterChoice choice =
        ShutterForEntry(entry, camera.Acquisition.Fps, extras.customShutterUs, genie);
    const TLiveVideoPause pause(camera);
    // Every entry stores the custom value ShutterForEntry returns, which is either the old value
    // or the value it was cut to.
    extras.customShutterUs = choice.customUs;
    camera.HostData.ShutterDisplayMode = choice.mode;
    // When the custom value is cut, both the stored entry and the combo item get the new text, so
    // the list and the combo box stay aligned.
    if (choice.customCut) {
        // The entry shows the value the exposure was cut to.
        const int index = panel_->NewShutterCombo->currentIndex();
        if (index >= 0 && static_cast<size_t>(index) < shutterList_.size()) {
            shutterList_[static_cast<size_t>(index)].text = choice.entryText;
            const QSignalBlocker quiet(panel_->NewShutterCombo);
            panel_->NewShutterCombo->setItemText(index, choice.entryText);
        }
    }
    // Host data goes out before SetShutter, so it already holds the new display mode and custom
    // value when the exposure changes.
    WriteHostBlock(camera);
    int32_t shutter = choice.shutterUs;
    camera.SetShutter(shutter);
    ReloadSegment(camera);
    // The white balance is applied again after every exposure change, taken from the combo box.
    camera.SetWhiteBalance(panel_->WBCombo->currentIndex());
}

void TRecordWorkflow::CustomShutterClick() {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    auto* window =
        new TCShutter(FramePeriodUs(camera->Acquisition.Fps), Extras(*camera).customShutterUs, &main_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The camera is captured when the dialog opens; the value is applied only if that camera is
    // still the current one when OK is pressed.
    connect(window, &TCShutter::accepted, this, [this, window, camera] {
        if (main_.CurrentItem() == camera)
            ApplyCustomShutter(window->Microseconds());
    });
    window->open();
}

void TRecordWorkflow::ApplyCustomShutter(int32_t microseconds) {
    TAnyCamera* camera = CurrentCameraForChange();
    // A value below 1 µs is ignored.
    if (camera == nullptr || microseconds < 1)
        return;
    Extras(*camera).customShutterUs = microseconds;
    camera->HostData.ShutterDisplayMode = smCustom;
    {
        const TLiveVideoPause pause(*camera);
        WriteHostBlock(*camera);
        int32_t shutter = microseconds;
        camera->SetShutter(shutter);
        ReloadSegment(*camera);
    }
    // Rebuilt after the exposure is sent, so the custom entry reads the new value.
    RebuildShutterList(*camera);
}

// ---- trigger position ------------------------------------------------------------------------------

void TRecordWorkflow::TriggerChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    // Indexes 0..2 apply a fixed position, index 3 opens the custom window, and any other index
    // does nothing.
    if (const std::optional<int32_t> percent = TriggerPositionForIndex(index)) {
        ApplyTriggerPosition(*camera, *percent);
        return;
    }
    if (index == kCustomTriggerIndex)
        CustomTriggerClick();
}

void TRecordWorkflow::CustomTriggerClick() {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    {
        // Blocked so that selecting "Custom" here does not run TriggerChanged and open the window
        // a second time.
        const QSignalBlocker quiet(panel_->TRiggerCombo);
        panel_->TRiggerCombo->setCurrentIndex(kCustomTriggerIndex);
    }
    // Only one custom window is kept; an open one is closed before the new one is built.
    if (customTrigger_)
        customTrigger_->close();
    const auto segment = static_cast<size_t>(camera->Segment.SegmentId);
    // Uses the current segment's capacity when it is positive, and the camera's frame count
    // otherwise.
    int32_t frames = camera->Segment.FrameCount;
    if (segment < camera->Segment.Segments.size() && camera->Segment.Segments[segment].Capacity > 0)
        frames = camera->Segment.Segments[segment].Capacity;
    customTrigger_ =
        new TCustTrigForm(frames, camera->Acquisition.Fps, camera->Acquisition.TriggerPercent, &main_);
    customTrigger_->setAttribute(Qt::WA_DeleteOnClose);
    // The window pointer is captured at connect time, so the result is read from this window even
    // if customTrigger_ later refers to another one.
    connect(customTrigger_, &TCustTrigForm::accepted, this, [this, window = customTrigger_.data(), camera] {
        if (main_.CurrentItem() == camera)
            ApplyCustomTrigger(window->ResultPercent());
    });
    // Cancelled: the list shows the camera's position again.
    connect(customTrigger_, &TCustTrigForm::rejected, this, [this, camera] {
        if (main_.CurrentItem() != camera)
            return;
        const QSignalBlocker quiet(panel_->TRiggerCombo);
        // Example: a stored 50 selects "Center (50%)", while a stored 37 keeps "Custom".
        panel_->TRiggerCombo->setCurrentIndex(TriggerIndexForPosition(camera->Acquisition.TriggerPercent));
    });
    customTrigger_->show();
}

void TRecordWorkflow::ApplyCustomTrigger(int32_t percent) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    // Limits the percent to 0..99.
    ApplyTriggerPosition(*camera, std::clamp(percent, 0, kMaxCustomTriggerPercent));
}

void TRecordWorkflow::ApplyTriggerPosition(TAnyCamera& camera, int32_t percent) {
    camera.SetTriggerPosition(percent);
    ReloadSegment(camera);
    const QSignalBlocker quiet(panel_->TRiggerCombo);
    // The combo box follows the percent the camera stored after the call, which may differ from
    // the one requested.
    panel_->TRiggerCombo->setCurrentIndex(TriggerIndexForPosition(camera.Acquisition.TriggerPercent));
}

// ---- gain, digital shift, low light, auto exposure, speed boost ----------------------------------

void TRecordWorkflow::LowLightClick(bool on) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    const TLiveVideoPause pause(*camera);
    // The flag is set first, and the current rate and exposure are then sent again so the camera
    // takes its low-light values.
    camera->Acquisition.LowLight = on;
    // The camera object sends its low-light values in place of these while the flag is set.
    auto* virk = dynamic_cast<TVIRKCamera*>(camera);
    // SuppressAoiFit is set only for the two sends and cleared again straight after.
    if (virk != nullptr)
        virk->SuppressAoiFit = true;
    camera->SetFps(camera->Acquisition.Fps);
    int32_t shutter = camera->Acquisition.ShutterUs;
    camera->SetShutter(shutter);
    if (virk != nullptr)
        virk->SuppressAoiFit = false;
}

void TRecordWorkflow::GainChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr || index < 0)
        return;
    // The combo index is sent as the gain; Redraw runs before the segment is reloaded.
    camera->SetGain(index);
    Redraw();
    ReloadSegment(*camera);
}

void TRecordWorkflow::DigitalShiftChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    // Digital shift exists only on VIRK cameras, so every other camera is ignored.
    auto* virk = dynamic_cast<TVIRKCamera*>(camera);
    if (virk == nullptr || index < 0)
        return;
    virk->SetDigitalShift(index);
    Redraw();
    virk->LoadSegmentInfo();
}

void TRecordWorkflow::AutoExposureLevelChanged(int index) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr || index < 0)
        return;
    // The stored target always changes, but the live target changes only while auto exposure is
    // running.
    const int32_t level = AutoExposureLevelFor(index);
    camera->HostData.AutoExposureTarget = level;
    if (camera->Live.AutoExposure)
        camera->Live.AeTarget = level;
    WriteHostBlock(*camera);
}

void TRecordWorkflow::AutoExposureClick(bool on) {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    ItemExtras& extras = Extras(*camera);
    // The exposure the operator chose, again, before the automatic one takes over or after it
    // has ended.
    ShutterChanged(panel_->NewShutterCombo->currentIndex());
    if (on)
        extras.shutterBeforeAutoExposure = camera->Acquisition.ShutterUs;
    camera->Live.AutoExposure = on;
    panel_->AECombo->setEnabled(on);
    if (on) {
        // max keeps an empty combo box (index -1) at level 0.
        const int32_t level = AutoExposureLevelFor(std::max(panel_->AECombo->currentIndex(), 0));
        camera->HostData.AutoExposureTarget = level;
        camera->Live.AeTarget = level;
    } else {
        camera->Live.AeTarget = 0;
        // The saved exposure is sent back only when one was recorded, that is, when it is above
        // zero.
        if (extras.shutterBeforeAutoExposure > 0) {
            const TLiveVideoPause pause(*camera);
            int32_t shutter = extras.shutterBeforeAutoExposure;
            camera->SetShutter(shutter);
        }
    }
    WriteHostBlock(*camera);
}

void TRecordWorkflow::SpeedBoostClick(bool on) {
    TBaseCamera* item = main_.CurrentItem();
    // Any current item is used here, not only cameras; the handler still does nothing while
    // handlers are quiet.
    if (item == nullptr || HandlersQuiet())
        return;
    item->Display.SpeedBoost = on;
    Redraw();
}

// ---- image settings ---------------------------------------------------------------------------------

void TRecordWorkflow::WhiteBalanceChanged(int index) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || HandlersQuiet() || index < 0)
        return;
    // The white balance is measured on full-resolution colour.
    const bool boost = item->Display.SpeedBoost;
    // Speed boost is turned off only for the measurement and then set back to its earlier value.
    item->Display.SpeedBoost = false;
    item->SetWhiteBalance(index);
    item->Display.SpeedBoost = boost;
    Redraw();
}

void TRecordWorkflow::ChromaChanged(int index) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || HandlersQuiet() || index < 0)
        return;
    item->SetChroma(ChromaForIndex(index));
    Redraw();
}

void TRecordWorkflow::GammaChanged(int index) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || HandlersQuiet() || index < 0)
        return;
    item->SetGamma(index);
    Redraw();
}

void TRecordWorkflow::EnhanceChanged(int index) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || HandlersQuiet() || index < 0)
        return;
    item->SetEnhance(index);
    Redraw();
}

void TRecordWorkflow::RotationClick(int32_t degrees) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || HandlersQuiet())
        return;
    item->SetRotation(degrees);
    Redraw();
}

// ---- black balance and AOI ---------------------------------------------------------------------------

void TRecordWorkflow::BlackBalanceClick() {
    auto* camera = dynamic_cast<TVIRKCamera*>(main_.CurrentItem());
    // Only a VIRK camera, and only while the main window is not busy.
    if (camera == nullptr || main_.Busy())
        return;
    auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(),
                                QStringLiteral("Close Lens Cap on Camera \"") + camera->Identity.Nickname +
                                    QStringLiteral("\""),
                                QMessageBox::Ok | QMessageBox::Cancel, &main_);
    box->setObjectName(QStringLiteral("BlackBalanceQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished arrives for every way of closing the box, so only the OK button goes on.
    connect(box, &QMessageBox::finished, this, [this, box, camera](int) {
        if (box->clickedButton() != box->button(QMessageBox::Ok))
            return;
        bool open = false;
        // The camera may have been closed while the question was open, so its pointer is checked
        // against the open cameras before use.
        for (TBaseCamera* item : main_.Cameras())
            open = open || item == camera;
        if (!open)
            return;
        Log(QStringLiteral("CREATING BLACK REFERENCE FRAME"));
        auto* wait = new Tconform(QStringLiteral("BF"), QStringLiteral("Black Balance ..."), &main_);
        wait->setAttribute(Qt::WA_DeleteOnClose);
        wait->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // After the wait window has been drawn.
        QTimer::singleShot(50, this, [this, wait, camera] {
            bool stillOpen = false;
            for (TBaseCamera* item : main_.Cameras())
                stillOpen = stillOpen || item == camera;
            // A camera closed in the meantime gives -1, so the operator sees the failure message.
            const int32_t status = stillOpen ? camera->CreateHostBlackReference() : -1;
            QApplication::restoreOverrideCursor();
            wait->Finish();
            if (status == 0)
                main_.TellOperator(TMessageKind::Information,
                                   QStringLiteral("Black Frame Calibration Complete"));
            else
                main_.TellOperator(TMessageKind::Error, QStringLiteral("Black Frame Calibration Failed"));
            Redraw();
        });
    });
    box->open();
}

namespace {

// What the AOI window is given for a camera: its kind and the largest AOI at its present rate.
struct TAoiLimits {
    TAoiCameraKind kind = TAoiCameraKind::Virk;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    bool sizeFixed = false;
};

// These Optronis models deliver one size only.
bool OptronisSizeFixed(const QString& modelName) {
    // Only these exact model names count as fixed-size.
    return modelName == QLatin1String("1024CC") || modelName == QLatin1String("MegaX3CC") ||
           modelName == QLatin1String("1024CC~S");
}

std::optional<TAoiLimits> AoiLimitsOf(TAnyCamera& camera) {
    TAoiLimits limits;
    const int32_t sensorWidth = camera.Identity.SensorWidth;
    const int32_t sensorHeight = camera.Identity.SensorHeight;
    if (auto* virk = dynamic_cast<TVIRKCamera*>(&camera)) {
        // The line limit is computed before it is read.
        virk->ComputeLineLimit();
        limits.kind = IsVirk512(*virk) ? TAoiCameraKind::Virk : TAoiCameraKind::Virk1280;
        limits.maxWidth = sensorWidth;
        // A line limit of zero or less falls back to the sensor height.
        limits.maxHeight = virk->Sizes.LineLimit > 0 ? virk->Sizes.LineLimit : sensorHeight;
        return limits;
    }
    if (auto* genie = dynamic_cast<TKYGenieCamera*>(&camera)) {
        limits.kind = TAoiCameraKind::Genie;
        // A rate outside the table leaves the whole sensor.
        limits.maxWidth = sensorWidth;
        limits.maxHeight = sensorHeight;
        genie::MaxSizeForFps(genie->Identity.ModelName, genie->Acquisition.Fps, limits.maxWidth,
                             limits.maxHeight);
    } else if (auto* cc = dynamic_cast<TKYCCCamera*>(&camera)) {
        limits.kind = TAoiCameraKind::Optronis;
        const CCSize size = MaxSizeForFps(cc->CameraType, cc->WideMode, cc->Acquisition.Fps, sensorWidth,
                                          sensorHeight, cc->Identity.MaxFullFrameFps);
        limits.maxWidth = size.Width;
        limits.maxHeight = size.Height;
        limits.sizeFixed = OptronisSizeFixed(cc->Model.ModelName);
    } else {
        // Any other camera kind gets no AOI window.
        return std::nullopt;
    }
    // The tables name model sizes; a smaller sensor of the same model is the real limit.
    limits.maxWidth = std::clamp(limits.maxWidth, 1, std::max(sensorWidth, 1));
    limits.maxHeight = std::clamp(limits.maxHeight, 1, std::max(sensorHeight, 1));
    return limits;
}

} // namespace

bool TRecordWorkflow::CustomAoiInUse(const TBaseCamera& item) const {
    return item.Display.CustomAoi;
}

void TRecordWorkflow::CustomAoiClick() {
    TAnyCamera* camera = CurrentCameraForChange();
    if (camera == nullptr)
        return;
    const std::optional<TAoiLimits> limits = AoiLimitsOf(*camera);
    if (!limits)
        return;
    const TAoi& aoi = camera->Acquisition.Aoi;
    auto* window = new TCAOIFrm(limits->kind, limits->maxWidth, limits->maxHeight, aoi.Width(), aoi.Height(),
                                camera->Display.OutputSize, &main_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetSizeFixed(limits->sizeFixed);
    connect(window, &QDialog::finished, this, [this, window, camera](int result) {
        // A cancelled window, or a camera that is no longer current, changes nothing.
        if (main_.CurrentItem() != camera || result == QDialog::Rejected)
            return;
        // The window's default result asks for the camera's own AOI; any other accepted result
        // uses the entered size.
        ApplyAoiChoiceWaiting(*camera, result == TCAOIFrm::kDefaultResult, window->AoiWidth(),
                              window->AoiHeight(), window->UpscaleCode());
    });
    window->open();
}

void TRecordWorkflow::ApplyAoiChoiceWaiting(TAnyCamera& camera, bool defaults, int32_t width, int32_t height,
                                            int32_t upscaleCode) {
    // Cameras other than Genie are resized at once, without a wait window.
    if (dynamic_cast<TKYGenieCamera*>(&camera) == nullptr) {
        ApplyAoiChoice(camera, defaults, width, height, upscaleCode);
        return;
    }
    // A new AOI re-creates every host buffer of a Genie camera, which takes a while.
    auto* wait = new Tconform(QStringLiteral("RESIZE"), QStringLiteral("Resizing Buffers ..."), &main_);
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // After the wait window has been drawn.
    QTimer::singleShot(
        50, this,
        [this, wait, item = static_cast<TBaseCamera*>(&camera), defaults, width, height, upscaleCode] {
            // The camera may have been closed in the 50 ms, so the AOI is applied only if it is
            // still open.
            for (TBaseCamera* open : main_.Cameras())
                if (open == item) {
                    ApplyAoiChoice(*static_cast<TAnyCamera*>(item), defaults, width, height, upscaleCode);
                    break;
                }
            // The cursor and the wait window end whether or not the AOI was applied.
            QApplication::restoreOverrideCursor();
            wait->Finish();
        });
}

void TRecordWorkflow::ApplyAoiChoice(TAnyCamera& camera, bool defaults, int32_t width, int32_t height,
                                     int32_t upscaleCode) {
    int32_t status = 0;
    {
        const TLiveVideoPause pause(camera);
        if (defaults) {
            // The camera's own AOI for its frame rate, shown as it is.
            camera.Display.OutputSize = 0;
            camera.Display.CustomAoi = false;
            // Defaults clear the upscale code and the custom flag, and the AOI is fitted to the
            // current frame rate.
            status = camera.FitAoiToFps(camera.Acquisition.Fps);
        } else {
            camera.Display.OutputSize = upscaleCode;
            camera.Display.CustomAoi = true;
            // A custom AOI keeps the upscale code and the custom flag, and the entered size is
            // centred on the sensor.
            status = camera.SetCentredAoi(width, height);
        }
        // The output size is copied into host data before the block is written.
        camera.HostData.OutputSize = camera.Display.OutputSize;
        WriteHostBlock(camera);
    }
    // The error is reported after the pause object's scope has ended; the AOI shown is whatever
    // the camera now has.
    if (status != 0)
        main_.TellOperator(TMessageKind::Error,
                           QStringLiteral("Can't set the AOI of ") + camera.Identity.Nickname);
    ShowAoi(camera);
    Redraw();
    if (main_.Hooks.RefreshInfoPanel)
        main_.Hooks.RefreshInfoPanel();
}
