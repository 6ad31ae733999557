#pragma once
// Review and playback in the main window: what the operator does with a recording, in camera
// memory (RECD) or opened from a file. It puts TReviewPanel under the main window's image control
// and the "Info" group on the "Control" page, plugs itself into the main window's TWindowHooks
// (EnablePlayback, ResetDownloadRange, RefreshInfoPanel, OpenFile, HotKey) and from then on:
//   - shows the frame the slider is moved to (ShowFrame), in the image control and, with
//     MultiView down, the frames recorded at the same time by every other item in their
//     thumbnail windows; every frame shown is announced by TVIRKMain::FrameShown;
//   - plays the marked range forwards or backwards, once or in a loop, on the play timer;
//   - keeps the marks: the slider's marked sub-range is the current item's download range
//     (Shift with a mark button: every open item's), and re-evaluates the "Sub Sampled" rule
//     (TVIRKMain::SubSampledLocked) whenever the marked range changes;
//   - zooms the image control, copies the shown picture to the clipboard, opens recording
//     files (KYF, AVI and numbered image sequences) as items.
//
// Threading: GUI thread only. The play timer's ticks run on the GUI thread and never wait: a tick
// that finds the previous one still running does nothing, and with "Lock" checked the step
// grows when frames take longer than the interval.

#include <QFileDialog>
#include <QObject>
#include <QPointer>

#include <map>

class QTimer;
class TBaseCamera;
class TFullScreenForm;
class TOwnedForm;
class TImageView;
class TReviewPanel;
class TVIRKMain;

class TReviewWorkflow : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPlayIntervalMs = 200;
    // The thumbnail windows' image area.
    static constexpr int kThumbWidth = 192;
    static constexpr int kThumbHeight = 144;

    explicit TReviewWorkflow(TVIRKMain& main);
    ~TReviewWorkflow() override;

    TReviewPanel& Panel() const { return *panel_; }
    int PlayState() const { return playState_; }
    int PlayStep() const { return playStep_; }
    bool Playing() const;
    int PlayInterval() const;
    // The shown scale of the image control (1.0 = 100 %).
    double Scale() const;
    // The item's pair offset ("Nudge", -1..1).
    int PairOffset(const TBaseCamera* item) const;
    // True when the item shows frame pairs (a blend mode other than "X").
    static bool ShowsPairs(const TBaseCamera& item);
    // The MultiView thumbnail window of an item, or null.
    TOwnedForm* ThumbnailWindow(const TBaseCamera* item) const;
    // The full-screen window (Alt+Enter), made on first use; null before.
    TFullScreenForm* FullScreen() const { return fullScreen_; }
    void ShowFullScreen();
    // The open-file dialog while it is up (OpenFileButClick), else null.
    QFileDialog* OpenDialog() const { return openDialog_; }

    // ---- for the other parts of the window (download, tracking, graphs) ---------------------
    // Moves the slider to `frame` of the current item and shows it (FrameShown follows).
    void ShowFrame(int frame);
    // Sets the current item's download range and the slider's marks to begin..end, shown in the
    // mark boxes, as the mark buttons do.
    void SetMarkedRange(int begin, int end);
    // Opens a recording file as a new item; false (operator told) when it cannot be read.
    bool OpenRecordingFile(const QString& path);

    // ---- the controls' handlers -------------------------------------------------------------
    void PlayButClick();
    void PlayBackButClick();
    void StopButClick();
    void StepFButClick();
    void StepBButClick();
    void RewindBtnClick();
    void EndButClick();
    // `allItems`: the Shift variant, the same frame for every open item.
    void MarkIn(bool allItems);
    void MarkOut(bool allItems);
    void ExSlider1ChangeFrame(int frame);
    void ExSlider1ChangeSubBegFrame(int frame);
    void ExSlider1ChangeSubEndFrame(int frame);
    void PlayratespinChange(int rate);
    void SkipFramesCheckClick(bool checked);
    void ThumbSpeedClick(bool down);
    void ZoomInButClick();
    void ZoomOutButClick();
    void NoZoomButClick();
    void ZoomFitButClick();
    void CopyFrameButClick();
    void DXPMSBXClick(int mode);
    void DXNudgeSpinChange(int offset);
    // The dialog "Open Image File...."; the file chosen is opened when the dialog is accepted.
    void OpenFileButClick();

    // ---- the main window's hooks ------------------------------------------------------------
    void EnablePlayback(bool enabled);
    void ResetDownloadRange();
    void RefreshInfoPanel();
    // Space, Alt+Enter, Alt+I/O, Alt+Left/Right, Left/Right; true when used.
    bool HotKey(int key, Qt::KeyboardModifiers modifiers);

private:
    // Mark in (`begin`) or mark out at the current frame.
    void SetMark(bool begin, bool allItems);
    void InstallHooks();
    void ConnectControls();
    void PlayTimerTick();
    void StopPlayback();
    void StartPlayback(int state);
    void ApplyPlayInterval();
    void StepBy(int frames);
    void ShowMarks();
    void EvaluateSubSampled();
    void ShowSameTimeFrames(TBaseCamera& current, int frame);
    void ShowThumbnail(TBaseCamera& item);
    void OpenThumbnails();
    void CloseThumbnails();
    void ForgetItem(TBaseCamera* item);
    void SetScale(double scale);
    bool ZoomGenie(int change, bool reset);
    void ShowZoomLabel();
    double FitScale() const;
    void ShowEngineeringControls();
    bool Press(QWidget* button);
    TBaseCamera* Current() const;

    TVIRKMain& main_;
    TReviewPanel* panel_ = nullptr;
    QTimer* playTimer_ = nullptr;
    QPointer<QFileDialog> openDialog_;
    TFullScreenForm* fullScreen_ = nullptr; // a window of its own, child of the main window

    int playState_ = 0;
    int playStep_ = 1;
    bool tickBusy_ = false;
    bool quiet_ = false; // the slider is being set up: its notifications show nothing
    int rateInterval_ = kDefaultPlayIntervalMs;

    std::map<const TBaseCamera*, int> pairOffsets_;
    std::map<const TBaseCamera*, QPointer<TOwnedForm>> thumbnails_;
};
