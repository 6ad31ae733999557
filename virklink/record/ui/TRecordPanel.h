#pragma once
// The record controls of the main window's "Control" page and the record groups of its
// "Advanced" page, as plain widgets: the View/Arm, Trigger and Stop buttons, the status lamps
// (VIEW, ARM, TRIG, REC), the ARM progress bar, the sensor temperature, the "Record Controls"
// and "Image Settings" groups, auto re-arm, and on the Advanced page "Auto Run" and
// "Auto Trigger". The panel only lays the controls out and shows states it is told; what a
// control does is TRecordWorkflow's.
//
// Threading: GUI thread only.

#include "virklink/record/ControlState.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

class TRecordPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRecordPanel(QWidget* parent = nullptr);

    // The record groups of the "Advanced" page; the workflow puts it into the page control.
    QWidget* AdvancedPage() const { return advancedPage_; }

    // Lights a status lamp (or puts it out).
    void LightLabel(TStatusLabel label, bool lit);
    bool LabelLit(TStatusLabel label) const;
    QLabel* Lamp(TStatusLabel label) const { return lamps_[static_cast<size_t>(label)]; }
    // The View/Arm button shows which press comes next.
    void ShowViewArmImage(TViewArmImage image);
    TViewArmImage ViewArmImage() const { return viewArmImage_; }
    // The colour indicators: "GRN" green for colour cameras and grey for mono ones; "RED" and
    // "BLU" shown only for colour cameras.
    void ShowColourIndicators(bool colour);
    // Lime text on the frame-rate and exposure lists when enabled, grey when not.
    void ColourRateLists(bool enabled);
    void LightDoubleExposureLamp(bool on);

    // ---- controls, under the names the operators' notes use --------------------------------
    QToolButton* VABut = nullptr;
    QPushButton* TriggerBut = nullptr;
    QPushButton* StopBut = nullptr;
    QProgressBar* TRiggerProg = nullptr;
    QLineEdit* SensTempEdit = nullptr;
    QLabel* RedLabel = nullptr;
    QLabel* GrnLabel = nullptr;
    QLabel* BluLabel = nullptr;
    QLabel* DoubleExposureLamp = nullptr;

    QGroupBox* RecordControls = nullptr;
    QComboBox* FrameRateCombo = nullptr;
    QComboBox* NewShutterCombo = nullptr;
    QPushButton* CustShutBut = nullptr;
    QLineEdit* AOIEdit = nullptr;
    QPushButton* CustAOIBut = nullptr;
    QComboBox* TRiggerCombo = nullptr;
    QPushButton* CustTrigBut = nullptr;
    QComboBox* GainCombo = nullptr;
    QComboBox* DSCombo = nullptr;
    QPushButton* LowLightSpeed = nullptr;
    QPushButton* AESpeedButton = nullptr;
    QComboBox* AECombo = nullptr;
    QPushButton* CustBFBut = nullptr;
    QPushButton* SpeedBoostButton = nullptr;

    QGroupBox* ImageSettings = nullptr;
    QComboBox* WBCombo = nullptr;
    QComboBox* ChromaCombo = nullptr;
    QComboBox* PreGammaCombo = nullptr;
    QComboBox* EnhanceCombo = nullptr;
    std::array<QToolButton*, 4> RotationButtons{}; // 0, 90, 180, 270 degrees

    QCheckBox* AutoReArm = nullptr;
    QCheckBox* AllowOverwrite = nullptr;

    // Advanced page.
    QPushButton* AutoRunBut = nullptr;
    QGroupBox* AutoTriggerGroup = nullptr;
    QPushButton* DefineTriggerAreaBut = nullptr;
    QCheckBox* EnableAutoTrigger = nullptr;
    QCheckBox* LiveMonitor = nullptr;
    QSlider* SensitivityBar = nullptr;
    QLineEdit* SensitivityEdit = nullptr;
    QLabel* TriggerIcon = nullptr;

private:
    QWidget* BuildStatusRow();
    QGroupBox* BuildRecordControls();
    QGroupBox* BuildImageSettings();
    void BuildAdvancedPage();

    std::array<QLabel*, static_cast<size_t>(TStatusLabel::Count)> lamps_{};
    TViewArmImage viewArmImage_ = TViewArmImage::GoView;
    QWidget* advancedPage_ = nullptr;
};
