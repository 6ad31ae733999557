#pragma once
// The review controls under the main window's image: the frame slider, the play controls with
// the picture that shows the play state, the mark buttons and boxes, the play rate, "Lock",
// "MultiView", the zoom buttons and label, "Copy Frame" and (engineering mode) the "Double
// Exposure Settings" group with "Nudge"; and the "Info" group of the "Control" page. The panel
// only lays the controls out; what they do is TReviewWorkflow's.
//
// Threading: GUI thread only.

#include <QWidget>

#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QPushButton;
class TFrameSlider;

class TReviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TReviewPanel(QWidget* parent = nullptr);

    // The picture beside the play controls for a play state (-2..2; 0 none).
    void ShowPlayState(int state);
    int PlayStateShown() const { return playStateShown_; }

    TFrameSlider* ExSlider1 = nullptr;
    QToolButton* RewindBtn = nullptr;
    QToolButton* StepBBut = nullptr;
    QToolButton* PlayBackBut = nullptr;
    QToolButton* StopBut = nullptr; // named "PlayStopBut": "StopBut" is the record controls'
    QToolButton* PlayBut = nullptr;
    QToolButton* StepFBut = nullptr;
    QToolButton* EndBut = nullptr;
    QLabel* PlayImage = nullptr;
    QPushButton* Markinbut = nullptr;
    QPushButton* Markoutbut = nullptr;
    QLineEdit* MarkinEdit = nullptr;
    QLineEdit* CurFrameEdit = nullptr;
    QLineEdit* Markoutedit = nullptr;
    QSpinBox* Playratespin = nullptr;
    QCheckBox* SkipFramesCheck = nullptr;
    QToolButton* ThumbSpeed = nullptr;
    QToolButton* ZoomInBut = nullptr;
    QToolButton* ZoomOutBut = nullptr;
    QToolButton* NoZoomBut = nullptr;
    QToolButton* ZoomFitBut = nullptr;
    QLabel* ZoomLabel = nullptr;
    QPushButton* CopyFrameBut = nullptr;
    // Engineering mode only.
    QGroupBox* DoubleExposureGroup = nullptr;
    QButtonGroup* DXPMSBX = nullptr; // ids 0..4: "X", "AND", "OR", "Ave", "TEST"
    QSpinBox* DXNudgeSpin = nullptr;

    // The "Info" group; the workflow puts it on the "Control" page.
    QGroupBox* InfoGroup = nullptr;
    QLineEdit* ImageSizeEdit = nullptr;
    QLineEdit* AvailFramesEdit = nullptr;
    QLineEdit* AvailTimeEdit = nullptr;
    QLineEdit* AvailTimeMsEdit = nullptr;

private:
    int playStateShown_ = 0;
};
