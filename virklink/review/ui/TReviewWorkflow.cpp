/*
 * Drives review and playback of the main window's current item. It builds the panel, wires every
 * control to a handler and puts its own functions into the main window's hooks, chaining the hot
 * key hook. Every frame change goes through the slider: handlers move it, and its OnChangeFrame
 * reaches ExSlider1ChangeFrame. That function reads the frame, or a blended pair, from the item,
 * then shows it in the image control, in full screen and in MultiView thumbnails before emitting
 * FrameShown. Playback is a QTimer whose ticks ask NextPlayFrame where the slider goes. The marks
 * live both in the slider's sub range and in the item's SaveStart/SaveEnd, which the mark handlers
 * keep in step. Pair offsets and thumbnails are kept per item pointer and dropped in ForgetItem.
 */
#include "virklink/review/ui/TReviewWorkflow.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/file/TAVIFILECAM.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TOwnerForm.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/review/ui/ReviewRules.h"
#include "virklink/review/ui/TFullScreenForm.h"
#include "virklink/review/ui/TReviewPanel.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TFrameSlider.h"
#include "virklink/widgets/TImageView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The thumbnail window of one item in MultiView: an owned window showing the item's picture.
class TThumbWindow : public TOwnedForm {
public:
    // A tool window that is not deleted when closed, so the pointer kept in thumbnails_ stays
    // valid after the operator closes it. The window is fixed at the same size as its view.
    explicit TThumbWindow(QWidget* owner) : TOwnedForm(owner) {
        setWindowFlag(Qt::Tool);
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TImageView(this);
        view->setObjectName(QStringLiteral("ThumbImage"));
        view->setFixedSize(TReviewWorkflow::kThumbWidth, TReviewWorkflow::kThumbHeight);
        layout->addWidget(view);
        setFixedSize(TReviewWorkflow::kThumbWidth, TReviewWorkflow::kThumbHeight);
    }
    TImageView* view = nullptr;
};

// Frame numbers are shown in plain decimal; only the empty range shows the "000000" placeholder.
QString FrameNumberText(int frame) {
    return QString::number(frame);
}

} // namespace

TReviewWorkflow::TReviewWorkflow(TVIRKMain& main) : QObject(&main), main_(main) {
    setObjectName(QStringLiteral("ReviewWorkflow"));
    // ReviewArea must already have a layout, because the panel is added to it directly.
    panel_ = new TReviewPanel(main_.ReviewArea());
    main_.ReviewArea()->layout()->addWidget(panel_);
    // The Info group moves to the Control page only when that page has a layout; otherwise it
    // stays without a parent.
    if (QLayout* control = main_.ControlPage()->layout()) {
        panel_->InfoGroup->setParent(main_.ControlPage());
        control->addWidget(panel_->InfoGroup);
    }

    playTimer_ = new QTimer(this);
    playTimer_->setObjectName(QStringLiteral("PlayTimer"));
    // StartPlayback sets the interval again from rateInterval_ each time playback starts.
    playTimer_->setInterval(kDefaultPlayIntervalMs);
    connect(playTimer_, &QTimer::timeout, this, &TReviewWorkflow::PlayTimerTick);

    // The play rate starts at the setting; the timer keeps 200 ms until the operator changes it.
    {
        // Blocked, so the initial value does not reach PlayratespinChange and leaves rateInterval_
        // untouched. The clamp keeps the stored default inside the spin box's 1..1000 range.
        const QSignalBlocker quiet(panel_->Playratespin);
        panel_->Playratespin->setValue(std::clamp(VIRKRegistry().DefPlayS, 1, 1000));
    }
    ConnectControls();
    InstallHooks();
    connect(&main_, &TVIRKMain::ItemClosing, this, &TReviewWorkflow::ForgetItem);
    connect(&main_, &TVIRKMain::EngineeringModeSwitchedOn, this, &TReviewWorkflow::ShowEngineeringControls);
    // With no item, playback stops. The pair controls then show the new item's mode and offset
    // with their signals blocked, so the handlers do not write those values back onto the item. A
    // blend mode with no matching button id leaves the previous check in place.
    connect(&main_, &TVIRKMain::CurrentItemChanged, this, [this](TBaseCamera* item) {
        if (item == nullptr)
            StopPlayback();
        // The pair controls show the new item's choice.
        const QSignalBlocker quietModes(panel_->DXPMSBX);
        const QSignalBlocker quietNudge(panel_->DXNudgeSpin);
        if (QAbstractButton* mode = panel_->DXPMSBX->button(item != nullptr ? item->Display.BlendMode : 0))
            mode->setChecked(true);
        panel_->DXNudgeSpin->setValue(PairOffset(item));
    });
    // Playback stays disabled until the EnablePlayback hook or a file open turns it on.
    ShowEngineeringControls();
    ShowZoomLabel();
    EnablePlayback(false);
}

TReviewWorkflow::~TReviewWorkflow() {
    // The thumbnail windows are parented to the main window, so they are deleted here explicitly.
    CloseThumbnails();
}

void TReviewWorkflow::ShowFullScreen() {
    // Created once, on first use, and reused afterwards.
    if (fullScreen_ == nullptr) {
        // Keys typed in full screen reach the same hot keys as in the main window.
        fullScreen_ = new TFullScreenForm(
            [this](int key, Qt::KeyboardModifiers modifiers) {
                // Goes through the main window's hook, which InstallHooks chained to start with
                // this workflow's HotKey; returns false when no hook is set.
                return main_.Hooks.HotKey && main_.Hooks.HotKey(key, modifiers);
            },
            &main_);
    }
    // Shows the picture the image control holds now; later frames reach the form from
    // ExSlider1ChangeFrame while it is visible.
    fullScreen_->ImageView()->ShowImage(main_.ImageControl()->Image());
    fullScreen_->showFullScreen();
    fullScreen_->raise();
    fullScreen_->activateWindow();
}

void TReviewWorkflow::ConnectControls() {
    TReviewPanel& p = *panel_;
    connect(p.PlayBut, &QToolButton::clicked, this, &TReviewWorkflow::PlayButClick);
    connect(p.PlayBackBut, &QToolButton::clicked, this, &TReviewWorkflow::PlayBackButClick);
    connect(p.StopBut, &QToolButton::clicked, this, &TReviewWorkflow::StopButClick);
    connect(p.StepFBut, &QToolButton::clicked, this, &TReviewWorkflow::StepFButClick);
    connect(p.StepBBut, &QToolButton::clicked, this, &TReviewWorkflow::StepBButClick);
    connect(p.RewindBtn, &QToolButton::clicked, this, &TReviewWorkflow::RewindBtnClick);
    connect(p.EndBut, &QToolButton::clicked, this, &TReviewWorkflow::EndButClick);
    // Shift is read when the click arrives: Shift+click applies the mark to all items.
    connect(p.Markinbut, &QPushButton::clicked, this,
            [this] { MarkIn(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
    connect(p.Markoutbut, &QPushButton::clicked, this,
            [this] { MarkOut(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
    connect(p.ExSlider1, &TFrameSlider::OnChangeFrame, this, &TReviewWorkflow::ExSlider1ChangeFrame);
    connect(p.ExSlider1, &TFrameSlider::OnChangeSubBegFrame, this,
            &TReviewWorkflow::ExSlider1ChangeSubBegFrame);
    connect(p.ExSlider1, &TFrameSlider::OnChangeSubEndFrame, this,
            &TReviewWorkflow::ExSlider1ChangeSubEndFrame);
    connect(p.Playratespin, &QSpinBox::valueChanged, this, &TReviewWorkflow::PlayratespinChange);
    connect(p.SkipFramesCheck, &QCheckBox::clicked, this, &TReviewWorkflow::SkipFramesCheckClick);
    connect(p.ThumbSpeed, &QToolButton::clicked, this, &TReviewWorkflow::ThumbSpeedClick);
    connect(p.ZoomInBut, &QToolButton::clicked, this, &TReviewWorkflow::ZoomInButClick);
    connect(p.ZoomOutBut, &QToolButton::clicked, this, &TReviewWorkflow::ZoomOutButClick);
    connect(p.NoZoomBut, &QToolButton::clicked, this, &TReviewWorkflow::NoZoomButClick);
    connect(p.ZoomFitBut, &QToolButton::clicked, this, &TReviewWorkflow::ZoomFitButClick);
    // While the image fits the control, its scale follows the window's size and the frame's.
    connect(main_.ImageControl(), &TImageView::ZoomChanged, this, &TReviewWorkflow::ShowZoomLabel);
    connect(p.CopyFrameBut, &QPushButton::clicked, this, &TReviewWorkflow::CopyFrameButClick);
    connect(p.DXPMSBX, &QButtonGroup::idClicked, this, &TReviewWorkflow::DXPMSBXClick);
    connect(p.DXNudgeSpin, &QSpinBox::valueChanged, this, &TReviewWorkflow::DXNudgeSpinChange);
    // The record controls' Stop also ends playback.
    if (auto* recordStop = main_.findChild<QAbstractButton*>(QStringLiteral("StopBut")))
        connect(recordStop, &QAbstractButton::clicked, this, &TReviewWorkflow::StopPlayback);
}

void TReviewWorkflow::InstallHooks() {
    TWindowHooks& hooks = main_.Hooks;
    hooks.EnablePlayback = [this](bool enabled) { EnablePlayback(enabled); };
    hooks.ResetDownloadRange = [this] { ResetDownloadRange(); };
    hooks.RefreshInfoPanel = [this] { RefreshInfoPanel(); };
    hooks.OpenFile = [this] { OpenFileButClick(); };
    // This workflow's HotKey runs first, and the previous handler, captured by value, sees only
    // keys this one refuses.
    hooks.HotKey = [this, others = hooks.HotKey](int key, Qt::KeyboardModifiers modifiers) {
        return HotKey(key, modifiers) || (others && others(key, modifiers));
    };
}

// ---- small helpers --------------------------------------------------------------------------------

TBaseCamera* TReviewWorkflow::Current() const {
    // An item the main window reports missing counts as no item for every handler here.
    TBaseCamera* item = main_.CurrentItem();
    return item != nullptr && !main_.IsMissing(item) ? item : nullptr;
}

bool TReviewWorkflow::Playing() const {
    return playTimer_->isActive();
}

int TReviewWorkflow::PlayInterval() const {
    return playTimer_->interval();
}

int TReviewWorkflow::PairOffset(const TBaseCamera* item) const {
    const auto found = pairOffsets_.find(item);
    return found != pairOffsets_.end() ? found->second : 0;
}

bool TReviewWorkflow::ShowsPairs(const TBaseCamera& item) {
    // In pair mode, StepBy and PlayTimerTick move two frames per step.
    return item.Display.BlendMode != 0 || item.Display.ImagePair;
}

TOwnedForm* TReviewWorkflow::ThumbnailWindow(const TBaseCamera* item) const {
    const auto found = thumbnails_.find(item);
    return found != thumbnails_.end() ? found->second.data() : nullptr;
}

// A hot key that stands for a button does what a click does, and nothing while it is disabled.
bool TReviewWorkflow::Press(QWidget* button) {
    // Returns true even for a disabled or hidden button, so the key counts as handled and does not
    // reach the chained handler.
    auto* b = qobject_cast<QAbstractButton*>(button);
    if (b != nullptr && b->isEnabled() && b->isVisible())
        b->click();
    return true;
}

void TReviewWorkflow::ForgetItem(TBaseCamera* item) {
    // Checked before anything is erased, so playback stops while the item is still current.
    if (item == main_.CurrentItem())
        StopPlayback();
    pairOffsets_.erase(item);
    if (const auto found = thumbnails_.find(item); found != thumbnails_.end()) {
        delete found->second.data();
        thumbnails_.erase(found);
    }
    // Clears the item's view pointer, which may point into the thumbnail window deleted above.
    if (item->Windows.ViewerWindow != nullptr)
        item->Windows.ViewerWindow = nullptr;
}

void TReviewWorkflow::ShowEngineeringControls() {
    panel_->DoubleExposureGroup->setVisible(main_.EngineeringMode());
}

// ---- enabling and the range reset -------------------------------------------------------------------

void TReviewWorkflow::EnablePlayback(bool enabled) {
    TReviewPanel& p = *panel_;
    // Stops the timer first, so no tick runs against disabled controls.
    if (!enabled)
        StopPlayback();
    for (QWidget* w : std::initializer_list<QWidget*>{p.ExSlider1, p.RewindBtn, p.StepBBut, p.PlayBackBut,
                                                      p.StopBut, p.PlayBut, p.StepFBut, p.EndBut, p.Markinbut,
                                                      p.Markoutbut, p.Playratespin, p.SkipFramesCheck,
                                                      p.ThumbSpeed, p.DoubleExposureGroup})
        w->setEnabled(enabled);
    // Re-applied after the loop so the double exposure group is still hidden outside engineering
    // mode.
    ShowEngineeringControls();
}

void TReviewWorkflow::ResetDownloadRange() {
    TReviewPanel& p = *panel_;
    TFrameSlider& slider = *p.ExSlider1;
    TBaseCamera* item = Current();
    // While quiet_ is set, ExSlider1ChangeFrame reads no frames as the range is rebuilt.
    quiet_ = true;
    const bool camera = item != nullptr && IsCameraKind(ItemKindOf(*item));
    // With no item, or a camera that is not in the recorded state, the slider collapses to 0..0
    // and the lock is released. quiet_ is cleared only after the current frame is set, so no frame
    // is read for the empty range.
    if (item == nullptr || (camera && item->Status.State != csRecd)) {
        slider.SetRange(0, 0);
        slider.SetSubRange(0, 0);
        slider.SetCurrentFrame(0);
        quiet_ = false;
        p.MarkinEdit->setText(QStringLiteral("000000"));
        p.Markoutedit->setText(QStringLiteral("000000"));
        main_.SetSubSampledLocked(false);
        return;
    }
    const SegmentState& s = item->Segment;
    slider.SetRange(s.FirstFrame, s.LastFrame);
    slider.SetRangeOffset(0);
    slider.SetFrameRate(item->Acquisition.Fps);
    slider.SetSubRange(s.SaveStart, s.SaveEnd);
    // quiet_ is cleared before the final SetCurrentFrame, so that move does show a frame.
    quiet_ = false;
    ShowMarks();
    int target = s.CurrentFrame;
    // A stored frame outside the recording falls back to the download start, or to 0 when that
    // range spans 0. For example, with frames -500..500, current 900 and saves -100..200, the
    // target is 0.
    if (target < s.FirstFrame || target > s.LastFrame)
        target = (s.SaveStart < 0 && s.SaveEnd > 0) ? 0 : s.SaveStart;
    slider.SetCurrentFrame(target);
    EvaluateSubSampled();
}

void TReviewWorkflow::ShowMarks() {
    panel_->MarkinEdit->setText(FrameNumberText(panel_->ExSlider1->SubBegFrame()));
    panel_->Markoutedit->setText(FrameNumberText(panel_->ExSlider1->SubEndFrame()));
}

void TReviewWorkflow::EvaluateSubSampled() {
    const TFrameSlider& slider = *panel_->ExSlider1;
    main_.SetSubSampledLocked(SubSampledLocked(slider.SubBegFrame(), slider.SubEndFrame()));
}

// ---- showing a frame ------------------------------------------------------------------------------

void TReviewWorkflow::ShowFrame(int frame) {
    panel_->ExSlider1->SetCurrentFrame(frame);
}

void TReviewWorkflow::ExSlider1ChangeFrame(int frame) {
    // Range rebuilds and window shutdown show nothing.
    if (quiet_ || main_.Closing())
        return;
    TBaseCamera* item = Current();
    if (item == nullptr)
        return;
    // Live video draws its own frames.
    const TFrameGrabThread* live = main_.LiveThread();
    // While the live thread runs for this item, it draws the frames itself.
    if (live != nullptr && !live->IsSuspended() && live->Camera() == item)
        return;
    int32_t status = 0;
    if (ShowsPairs(*item)) {
        // Pairs without a blend show the pair's first frame.
        const int32_t first = frame + PairOffset(item);
        status = item->Display.BlendMode != 0 ? item->BlendWithNextFrame(first) : item->GetFrame(first);
        // The item keeps the slider frame, not the nudged one.
        item->Segment.CurrentFrame = frame;
    } else {
        status = item->GetFrame(frame);
    }
    // The number follows the slider even when the read fails.
    panel_->CurFrameEdit->setText(FrameNumberText(frame));
    // A status of 0 means the read succeeded; any other status leaves the previous picture in
    // every view.
    if (status == 0) {
        main_.ImageControl()->ShowImage(item->Buffers.DisplayImage);
        if (fullScreen_ != nullptr && fullScreen_->isVisible())
            fullScreen_->ImageView()->ShowImage(item->Buffers.DisplayImage);
    }
    ShowZoomLabel();
    if (panel_->ThumbSpeed->isChecked())
        ShowSameTimeFrames(*item, frame);
    // A frame the item could not read (a file cut short) left the previous picture: nothing new
    // was shown.
    if (status == 0)
        emit main_.FrameShown(item, frame);
}

void TReviewWorkflow::ShowSameTimeFrames(TBaseCamera& current, int frame) {
    // Runs over all items, the current one included; only the others read a frame, but every
    // item's thumbnail is refreshed.
    for (TBaseCamera* other : main_.Items()) {
        if (other != &current && !main_.IsMissing(other)) {
            const int32_t state = other->Status.State;
            // A camera showing live video has no recorded frame to show.
            if (!IsCameraKind(ItemKindOf(*other)) || state == csRecd)
                other->GetFrame(SameTimeFrame(frame, current.Acquisition.Fps, other->Acquisition.Fps));
        }
        ShowThumbnail(*other);
    }
}

void TReviewWorkflow::ShowThumbnail(TBaseCamera& item) {
    auto* window = static_cast<TThumbWindow*>(ThumbnailWindow(&item));
    // Only items that have a thumbnail window and a picture are drawn.
    if (window != nullptr && !item.Buffers.DisplayImage.isNull())
        window->view->ShowImage(item.Buffers.DisplayImage);
}

// ---- marks --------------------------------------------------------------------------------------

void TReviewWorkflow::MarkIn(bool allItems) {
    SetMark(true, allItems);
}

void TReviewWorkflow::MarkOut(bool allItems) {
    SetMark(false, allItems);
}

// The current frame becomes the mark-in (`begin`) or mark-out frame of the current item's
// download range; with `allItems` every other open item takes it too, its other end moved
// along only where the range would turn inside out.
void TReviewWorkflow::SetMark(bool begin, bool allItems) {
    TBaseCamera* item = Current();
    if (item == nullptr)
        return;
    TFrameSlider& slider = *panel_->ExSlider1;
    // The mark is the slider's frame, not the item's nudged pair frame.
    const int frame = slider.CurrentFrame();
    if (begin)
        slider.SetSubBegFrame(frame);
    else
        slider.SetSubEndFrame(frame);
    ShowMarks();
    // Both ends are copied from the slider after the change, not only the end that was set.
    item->Segment.SaveStart = slider.SubBegFrame();
    item->Segment.SaveEnd = slider.SubEndFrame();
    if (allItems) {
        for (TBaseCamera* other : main_.Items()) {
            if (other == item)
                continue;
            SegmentState& range = other->Segment;
            // Example: another item saving 100..200 becomes 250..250 for Mark In at 250, but
            // 150..200 for Mark In at 150.
            if (begin) {
                range.SaveStart = frame;
                range.SaveEnd = std::max(range.SaveEnd, frame);
            } else {
                range.SaveEnd = frame;
                range.SaveStart = std::min(range.SaveStart, frame);
            }
        }
    }
    // The lock follows only the current item's range.
    EvaluateSubSampled();
}

void TReviewWorkflow::ExSlider1ChangeSubBegFrame(int frame) {
    // Dragging a mark on the slider updates the item's range; with no item, only the boxes
    // refresh.
    if (TBaseCamera* item = Current())
        item->Segment.SaveStart = frame;
    ShowMarks();
    EvaluateSubSampled();
}

void TReviewWorkflow::ExSlider1ChangeSubEndFrame(int frame) {
    if (TBaseCamera* item = Current())
        item->Segment.SaveEnd = frame;
    ShowMarks();
    EvaluateSubSampled();
}

void TReviewWorkflow::SetMarkedRange(int begin, int end) {
    TFrameSlider& slider = *panel_->ExSlider1;
    // The item takes whatever range the slider holds after this call.
    slider.SetSubRange(begin, end);
    if (TBaseCamera* item = Current()) {
        item->Segment.SaveStart = slider.SubBegFrame();
        item->Segment.SaveEnd = slider.SubEndFrame();
    }
    ShowMarks();
    EvaluateSubSampled();
}

// ---- play controls --------------------------------------------------------------------------------

void TReviewWorkflow::StartPlayback(int state) {
    // The state is stored first because ticks read playState_. Starting while already playing
    // restarts the timer.
    playState_ = state;
    panel_->ShowPlayState(state);
    ApplyPlayInterval();
    playTimer_->start();
}

void TReviewWorkflow::PlayButClick() {
    if (Current() == nullptr)
        return;
    // A press while playing forwards, looped or not, switches to looping forwards; a press from
    // stopped or backwards plays forwards once.
    StartPlayback(playState_ >= psForwards ? psLoopForwards : psForwards);
}

void TReviewWorkflow::PlayBackButClick() {
    if (Current() == nullptr)
        return;
    // Mirrors PlayButClick for backwards play.
    StartPlayback(playState_ <= psBackwards ? psLoopBackwards : psBackwards);
}

void TReviewWorkflow::StopPlayback() {
    // playStep_ is kept: only unchecking Lock resets it to 1.
    playTimer_->stop();
    playState_ = psStopped;
    panel_->ShowPlayState(psStopped);
}

void TReviewWorkflow::StopButClick() {
    StopPlayback();
    // A camera that is armed or recording is stopped by the record workflow.
    TBaseCamera* item = Current();
    // Only a camera that is armed or recording also needs the record workflow's Stop. Press does
    // nothing if that button is disabled or hidden.
    if (item != nullptr && IsCameraKind(ItemKindOf(*item)) &&
        (item->Status.State == csArm || item->Status.State == csRec)) {
        if (auto* recordStop = main_.findChild<QAbstractButton*>(QStringLiteral("StopBut")))
            Press(recordStop);
    }
}

void TReviewWorkflow::StepBy(int frames) {
    TBaseCamera* item = Current();
    if (item == nullptr)
        return;
    const int multiplier = ShowsPairs(*item) ? 2 : 1;
    TFrameSlider& slider = *panel_->ExSlider1;
    // Summed in 64 bits and clamped to the whole recording, not to the marks.
    slider.SetCurrentFrame(
        static_cast<int>(std::clamp<int64_t>(int64_t{slider.CurrentFrame()} + int64_t{frames} * multiplier,
                                             slider.BegFrame(), slider.EndFrame())));
}

void TReviewWorkflow::StepFButClick() {
    StepBy(1);
}

void TReviewWorkflow::StepBButClick() {
    StepBy(-1);
}

// On the mark (or already before it) the next press goes on to the first frame, and a press on
// the first frame stays there instead of jumping back to the mark.
void TReviewWorkflow::RewindBtnClick() {
    TFrameSlider& slider = *panel_->ExSlider1;
    // Example with marks 100..200: from 150 the slider goes to 100, and from 100 it goes to the
    // first frame.
    slider.SetCurrentFrame(slider.CurrentFrame() <= slider.SubBegFrame() ? slider.BegFrame()
                                                                         : slider.SubBegFrame());
}

void TReviewWorkflow::EndButClick() {
    TFrameSlider& slider = *panel_->ExSlider1;
    // Mirrors RewindBtnClick: first to mark-out, then to the last frame.
    slider.SetCurrentFrame(slider.CurrentFrame() >= slider.SubEndFrame() ? slider.EndFrame()
                                                                         : slider.SubEndFrame());
}

void TReviewWorkflow::PlayTimerTick() {
    // If showing a frame lets the timer fire again, the nested tick returns at once.
    if (tickBusy_)
        return;
    TBaseCamera* item = Current();
    if (item == nullptr) {
        StopPlayback();
        return;
    }
    tickBusy_ = true;
    // Clears tickBusy_ on every return path below.
    struct EndTick {
        bool& busy;
        ~EndTick() { busy = false; }
    } endTick{tickBusy_};
    const int multiplier = ShowsPairs(*item) ? 2 : 1;
    // The measurement covers the whole tick, including the frame read and display done by
    // SetCurrentFrame.
    QElapsedTimer spent;
    spent.start();
    TFrameSlider& slider = *panel_->ExSlider1;
    const TPlayMove move = NextPlayFrame(playState_, slider.CurrentFrame(), playStep_ * multiplier,
                                         slider.SubBegFrame(), slider.SubEndFrame());
    if (move.stop) {
        StopPlayback();
        // The mark is shown already when playback started on it.
        if (move.frame != slider.CurrentFrame())
            slider.SetCurrentFrame(move.frame);
        return;
    }
    slider.SetCurrentFrame(move.frame);
    // With Lock on, a tick slower than interval times step enlarges the step by one. For example,
    // at 33 ms and step 1, a 40 ms tick makes the step 2, and the next threshold becomes 66 ms.
    // The step never shrinks here.
    if (panel_->SkipFramesCheck->isChecked() && spent.elapsed() > int64_t{playTimer_->interval()} * playStep_)
        ++playStep_;
}

void TReviewWorkflow::ApplyPlayInterval() {
    // Applied even while the timer runs.
    playTimer_->setInterval(rateInterval_);
}

void TReviewWorkflow::PlayratespinChange(int rate) {
    // A rate of 1 returns nothing and leaves the interval as it is.
    if (const std::optional<int> interval = PlayIntervalForRate(rate)) {
        rateInterval_ = *interval;
        ApplyPlayInterval();
    }
}

void TReviewWorkflow::SkipFramesCheckClick(bool checked) {
    // Checking Lock changes nothing until ticks run late. Unchecking it restores single steps and
    // the rate's interval.
    if (checked)
        return;
    playStep_ = 1;
    PlayratespinChange(panel_->Playratespin->value());
}

// ---- MultiView -------------------------------------------------------------------------------------

void TReviewWorkflow::ThumbSpeedClick(bool down) {
    if (down)
        OpenThumbnails();
    else
        CloseThumbnails();
}

void TReviewWorkflow::OpenThumbnails() {
    // row counts every item, so both the window name's index and its vertical position follow item
    // order.
    int row = 0;
    for (TBaseCamera* item : main_.Items()) {
        auto* window = static_cast<TThumbWindow*>(ThumbnailWindow(item));
        if (window == nullptr) {
            // One window per item, reused across openings; its title is set only when it is
            // created.
            window = new TThumbWindow(&main_);
            window->setObjectName(QStringLiteral("ThumbWindow") + QString::number(row));
            window->setWindowTitle(item->Identity.Nickname);
            thumbnails_[item] = window;
        }
        // The item's ViewerWindow now points at this view.
        item->Windows.ViewerWindow = window->view;
        ShowThumbnail(*item);
        window->show();
        // frameGeometry includes the title bar once the window manager has framed the window; the
        // max covers the case before that happens. With a height of 150, the rows sit at 10, 160
        // and 310.
        const int height = std::max(window->frameGeometry().height(), window->height());
        window->move(10, row * height + 10);
        ++row;
    }
}

void TReviewWorkflow::CloseThumbnails() {
    // Open items drop their view pointer before the window is deleted; items no longer open are
    // skipped.
    for (auto& [item, window] : thumbnails_) {
        for (TBaseCamera* open : main_.Items())
            if (open == item && open->Windows.ViewerWindow != nullptr)
                open->Windows.ViewerWindow = nullptr;
        delete window.data();
    }
    thumbnails_.clear();
}

// ---- zoom and copy ---------------------------------------------------------------------------------

double TReviewWorkflow::FitScale() const {
    const TImageView& view = *main_.ImageControl();
    const QImage& image = view.Image();
    // An empty picture gives a scale of 1.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 1.0;
    // One pixel is left spare. For example, an 801 x 601 view with a 1600 x 1200 frame gives
    // min(0.5, 0.5) = 0.5.
    return std::min(static_cast<double>(view.width() - 1) / image.width(),
                    static_cast<double>(view.height() - 1) / image.height());
}

double TReviewWorkflow::Scale() const {
    // While fitting, the scale the frame is drawn at.
    return main_.ImageControl()->Zoom();
}

void TReviewWorkflow::SetScale(double scale) {
    // Below 10 % the picture would vanish; the zoom stops there.
    main_.ImageControl()->SetScale(std::max(0.1, scale));
    ShowZoomLabel();
}

void TReviewWorkflow::ShowZoomLabel() {
    // For example, a scale of 0.25 shows "25%".
    panel_->ZoomLabel->setText(QString::number(std::lround(Scale() * 100.0)) + QStringLiteral("%"));
}

// A Genie camera resamples its own display images: the zoom changes its percentage instead.
bool TReviewWorkflow::ZoomGenie(int change, bool reset) {
    auto* genie = dynamic_cast<TKYGenieCamera*>(Current());
    if (genie == nullptr)
        return false;
    // The percentage moves in steps of 10, never goes below 10, and resets to 100. For a Genie
    // camera the view's own scale is left as it is.
    genie->Zoom = reset ? 100 : std::max(10, genie->Zoom + change);
    const TFrameGrabThread* live = main_.LiveThread();
    const bool liveShows = live != nullptr && !live->IsSuspended() && live->Camera() == genie;
    // Live video redraws by itself; otherwise the current frame is read again at the new zoom.
    if (!liveShows)
        ShowFrame(panel_->ExSlider1->CurrentFrame());
    return true;
}

void TReviewWorkflow::ZoomInButClick() {
    if (!ZoomGenie(10, false))
        SetScale(Scale() + 0.1);
}

void TReviewWorkflow::ZoomOutButClick() {
    if (!ZoomGenie(-10, false))
        SetScale(Scale() - 0.1);
}

void TReviewWorkflow::NoZoomButClick() {
    // The result is ignored: a reset always returns both a Genie camera's zoom and the view's
    // scale to 100%.
    ZoomGenie(0, true);
    SetScale(1.0);
    main_.ImageControl()->ScrollTo(QPoint(0, 0));
}

void TReviewWorkflow::ZoomFitButClick() {
    ZoomGenie(0, true);
    SetScale(FitScale());
    main_.ImageControl()->ScrollTo(QPoint(0, 0));
}

void TReviewWorkflow::CopyFrameButClick() {
    TBaseCamera* item = Current();
    std::optional<TLiveVideoPause> pause;
    // The TLiveVideoPause for the item is held until the function returns, covering the copy
    // below.
    if (item != nullptr)
        pause.emplace(*item);
    const QImage& shown = main_.ImageControl()->Image();
    if (!shown.isNull())
        QGuiApplication::clipboard()->setImage(shown.convertToFormat(QImage::Format_RGB32));
}

// ---- double exposure --------------------------------------------------------------------------------

void TReviewWorkflow::DXPMSBXClick(int mode) {
    TBaseCamera* item = Current();
    // Only ids 0..4, the group's buttons, are accepted.
    if (item == nullptr || mode < 0 || mode > 4)
        return;
    item->Display.BlendMode = mode;
    ShowFrame(panel_->ExSlider1->CurrentFrame());
}

void TReviewWorkflow::DXNudgeSpinChange(int offset) {
    TBaseCamera* item = Current();
    if (item == nullptr)
        return;
    // Stored per item, so each item keeps its own nudge; the clamp keeps it within -1..1.
    pairOffsets_[item] = std::clamp(offset, -1, 1);
    ShowFrame(panel_->ExSlider1->CurrentFrame());
}

// ---- the information panel ------------------------------------------------------------------------

void TReviewWorkflow::RefreshInfoPanel() {
    TReviewPanel& p = *panel_;
    TBaseCamera* item = Current();
    TInfoTexts texts;
    // With no item, the range is reset and the default texts stay empty, which clears every box.
    if (item == nullptr) {
        ResetDownloadRange();
    } else {
        TInfoInput in;
        // The generic fields are filled first; the VIRK branch reads them again after
        // LoadSegmentInfo.
        in.width = item->Acquisition.Aoi.Width();
        in.height = item->Acquisition.Aoi.Height();
        in.fps = item->Acquisition.Fps;
        in.upscaleCode = item->Display.OutputSize;
        in.customAoi = item->Display.CustomAoi;
        in.saveStart = item->Segment.SaveStart;
        in.saveEnd = item->Segment.SaveEnd;
        switch (ItemKindOf(*item)) {
        case TItemKind::VirkCamera: {
            auto* virk = static_cast<TVIRKCamera*>(item);
            virk->LoadSegmentInfo();
            in.kind = TInfoKind::VirkCamera;
            in.width = virk->Acquisition.Aoi.Width();
            in.height = virk->Acquisition.Aoi.Height();
            in.fps = virk->Acquisition.Fps;
            const int32_t segment = virk->Segment.SegmentId;
            // A segment id outside the list leaves the capacity at 0.
            if (segment >= 0 && static_cast<size_t>(segment) < virk->Segment.Segments.size())
                in.capacity = virk->Segment.Segments[static_cast<size_t>(segment)].Capacity;
            break;
        }
        case TItemKind::GenieCamera: {
            const auto* genie = static_cast<const TKYGenieCamera*>(item);
            in.kind = TInfoKind::GenieCamera;
            const TAoi& aoi = genie->Acquisition.Aoi;
            in.aoiLeft = aoi.left, in.aoiTop = aoi.top, in.aoiRight = aoi.right, in.aoiBottom = aoi.bottom;
            // Mode 1 uses the stream count; any other mode uses the buffer count minus 20.
            in.capacity =
                genie->Mode() == 1 ? static_cast<int>(genie->StreamCount()) : genie->BufferCount() - 20;
            break;
        }
        case TItemKind::KyfFile:
        case TItemKind::AviFile:
            in.kind = TInfoKind::RecordingFile;
            break;
        // Every kind not listed above is shown with the Optronis rules.
        default:
            // The other camera families report their capacity through their own back-ends.
            in.kind = TInfoKind::OptronisCamera;
            break;
        }
        texts = InfoPanelTexts(in);
    }
    p.ImageSizeEdit->setText(texts.imageSize);
    p.AvailFramesEdit->setText(texts.availFrames);
    QPalette palette = p.AvailFramesEdit->palette();
    // With no colour, the panel's own text colour is used, so an earlier yellow does not linger.
    palette.setColor(QPalette::Text, texts.framesColour.value_or(p.palette().color(QPalette::Text)));
    p.AvailFramesEdit->setPalette(palette);
    p.AvailTimeEdit->setText(texts.availTimeS);
    p.AvailTimeMsEdit->setText(texts.availTimeMs);
}

// ---- opening a recording file -------------------------------------------------------------------

void TReviewWorkflow::OpenFileButClick() {
    // Only one dialog at a time: a second request raises the open one.
    if (openDialog_ != nullptr) {
        openDialog_->raise();
        return;
    }
    auto* dialog = new QFileDialog(&main_, QStringLiteral("Open Image File...."), VIRKRegistry().OpenPath);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(QStringLiteral("kyf"));
    // The names as the operators know them; the patterns Qt matches follow in the last brackets.
    dialog->setNameFilters(
        {QStringLiteral("Movie File (*.kyf/ *.avi) (*.kyf *.avi)"),
         QStringLiteral("Kestryl SC File (*.kyf) (*.kyf)"),
         QStringLiteral("Windows Video File (*.AVI) (*.avi *.AVI)"),
         QStringLiteral("Image Sequence (*.tif *.jpg *.bmp) (*.tif *.tiff *.jpg *.jpeg *.bmp)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // The path is checked again at selection time.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            // The folder is remembered for the next dialog.
            VIRKRegistry().OpenPath = QFileInfo(path).absolutePath();
            OpenRecordingFile(path);
        }
    });
    openDialog_ = dialog;
    dialog->open();
}

bool TReviewWorkflow::OpenRecordingFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("File not found : ") + path);
        return false;
    }
    StopPlayback();
    const CameraSettings settings = CameraSettings::FromRegistry(VIRKRegistry());
    std::unique_ptr<TBaseCamera> item;
    // The suffix decides case-insensitively: "kyf" opens as a KYF recording, and any other suffix
    // goes to the AVI reader.
    if (file.suffix().compare(QStringLiteral("kyf"), Qt::CaseInsensitive) == 0) {
        auto kyf = TVIRKFILECAM::CreateFromFile(file.absoluteFilePath(), settings);
        if (kyf->ParseHeader() != 0) {
            main_.TellOperator(TMessageKind::Error, kyf->LastError());
            return false;
        }
        item = std::move(kyf);
    } else {
        auto video = TAVIFILECAM::CreateFromFile(file.absoluteFilePath(), settings);
        if (video->Open() != 0) {
            main_.TellOperator(TMessageKind::Error, video->LastError());
            return false;
        }
        item = std::move(video);
    }
    // The item's state is set from its own status before it is added.
    item->Status.State = item->GetStatus();
    // A recording opens on its download start.
    item->Segment.CurrentFrame = item->Segment.SaveStart;
    // Ownership passes to the main window.
    main_.AddFileItem(std::move(item));
    EnablePlayback(true);
    main_.UpdateControlState();
    if (TBaseCamera* opened = Current())
        opened->SetWhiteBalance(opened->Display.WhiteBalanceMode);
    if (main_.Hooks.RebuildSegmentList)
        main_.Hooks.RebuildSegmentList();
    RefreshInfoPanel();
    // Run last, so the slider lands on the download start set above.
    ResetDownloadRange();
    return true;
}

// ---- hot keys --------------------------------------------------------------------------------------

bool TReviewWorkflow::HotKey(int key, Qt::KeyboardModifiers modifiers) {
    TReviewPanel& p = *panel_;
    // Arrows and Space belong to a box the operator is typing in.
    const QWidget* focus = QApplication::focusWidget();
    const bool typing = (qobject_cast<const QLineEdit*>(focus) != nullptr &&
                         !static_cast<const QLineEdit*>(focus)->isReadOnly()) ||
                        qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
    // Alt combinations are handled even while typing.
    if (modifiers == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ShowFullScreen();
            return true;
        case Qt::Key_I:
            // Checks only that the button is enabled, unlike Press, which also needs it visible.
            if (p.Markinbut->isEnabled())
                MarkIn(false);
            return true;
        case Qt::Key_O:
            if (p.Markoutbut->isEnabled())
                MarkOut(false);
            return true;
        case Qt::Key_Left:
            return Press(p.RewindBtn);
        case Qt::Key_Right:
            return Press(p.EndBut);
        default:
            return false;
        }
    }
    // Other modifiers, or typing, leave the key to the chained handler.
    if (modifiers != Qt::NoModifier || typing)
        return false;
    switch (key) {
    case Qt::Key_Space:
        return Press(Playing() ? p.StopBut : p.PlayBut);
    case Qt::Key_Left:
        if (Playing())
            p.Playratespin->setValue(p.Playratespin->value() - 1);
        else
            Press(p.StepBBut);
        return true;
    case Qt::Key_Right:
        if (Playing())
            p.Playratespin->setValue(p.Playratespin->value() + 1);
        else
            Press(p.StepFBut);
        return true;
    default:
        return false;
    }
}
