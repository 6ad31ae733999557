#pragma once
// "Adjust Parameter": the settings of one tracking point. OK stores them in the point, which
// then recomputes its search area; the caller grabs a new template.
//
// Threading: GUI thread only.

#include <QDialog>

class QCheckBox;
class QRadioButton;
class QSpinBox;
namespace tracking {
class TTrackingPoint;
}

class TAdjustParamForm : public QDialog {
    Q_OBJECT
public:
    TAdjustParamForm(const tracking::TTrackingPoint& point, QWidget* parent = nullptr);
    // Writes the fields into `point` and recomputes its search size and margins.
    void Store(tracking::TTrackingPoint& point) const;

    QSpinBox* TemplateX = nullptr;
    QSpinBox* TemplateY = nullptr;
    QCheckBox* ForceSquare = nullptr;
    QRadioButton* UpdateEvery = nullptr;
    QRadioButton* UseFirst = nullptr;
    QSpinBox* UpdateFrames = nullptr;
    QSpinBox* SearchPercent = nullptr;
    QCheckBox* Predictive = nullptr;
    QCheckBox* Dynamic = nullptr;
    QSpinBox* Threshold = nullptr;
    QSpinBox* CirclePercent = nullptr;
    QSpinBox* MaxMove = nullptr;
    QRadioButton* Adaptive = nullptr;
    QRadioButton* Fixed = nullptr;
    QSpinBox* SpotPercent = nullptr;
    QSpinBox* SpotMin = nullptr;
    QSpinBox* SpotMax = nullptr;
    QRadioButton* CogNormal = nullptr;
    QRadioButton* CogWeighted = nullptr;
};
