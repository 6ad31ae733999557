#pragma once
// "Custom Trigger Settings": where the trigger falls in the segment, chosen on a track bar over
// the segment's frames (TrigTB, with "<" and ">" for single frames) or as the percent of the
// frames before (PreSpinPC) or after (PostSpinPC) it; the boxes show the frames and times on
// either side and in total. It stays on top and does not block; the workflow reads the result
// when it is accepted. The arithmetic is TCustomTriggerModel's.
//
// Threading: GUI thread only.

#include "virklink/record/TriggerSettings.h"

#include <QDialog>

class QLineEdit;
class QSlider;
class QSpinBox;

class TCustTrigForm : public QDialog {
    Q_OBJECT
public:
    TCustTrigForm(int32_t totalFrames, int32_t fps, int32_t triggerPercent, QWidget* parent = nullptr);

    // The trigger position OK sends (at most 99).
    int32_t ResultPercent() const { return model_.ResultPercent(); }
    const TCustomTriggerModel& Model() const { return model_; }
    QSlider* TrackBar() const { return trackBar_; }
    QSpinBox* PreSpin() const { return preSpin_; }
    QSpinBox* PostSpin() const { return postSpin_; }

private:
    void MoveTo(int32_t position);
    void ShowModel();

    TCustomTriggerModel model_;
    QSlider* trackBar_ = nullptr;
    QSpinBox* preSpin_ = nullptr;
    QSpinBox* postSpin_ = nullptr;
    QLineEdit* beforeFrames_ = nullptr;
    QLineEdit* afterFrames_ = nullptr;
    QLineEdit* totalFrames_ = nullptr;
    QLineEdit* beforeTime_ = nullptr;
    QLineEdit* afterTime_ = nullptr;
    QLineEdit* totalTime_ = nullptr;
    bool showing_ = false;
};
