#pragma once
// The debug auto run of engineering mode: an arm, trigger and save cycle on the current VIRK
// camera that repeats until it is aborted or a step fails. Its controls are the "Auto Run"
// group this object builds (the main window's "Advanced" page shows it in engineering mode).
//
// Every wait of the cycle is a timer step: the trigger wait polls the camera's status, the
// random software trigger waits on the one-shot AutoTimer, the save polls its progress every
// 500 ms. "Abort" sets a flag each step looks at; the window never blocks.
//
// Threading: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TBaseCamera;
class TVIRKMain;
class TVIRKCamera;

class TDebugAutoRun : public QObject {
    Q_OBJECT
public:
    TDebugAutoRun(TVIRKMain& main, QWidget* groupParent);

    QGroupBox* Group() const { return group_; }
    bool Running() const { return step_ != Step::Idle; }
    int CycleCount() const { return cycle_; }
    QString StatusText() const;

    // Draws the whole seconds of the random trigger wait (0..bound-1); tests fix it.
    void SetRandomSource(std::function<int32_t(int32_t bound)> draw) { draw_ = std::move(draw); }

    // ---- controls, under the names the operators' notes use --------------------------------
    QLineEdit* SavePathEdit = nullptr;
    QPushButton* SavePathBut = nullptr;
    QLineEdit* SaveFilenameEdit = nullptr;
    QSpinBox* SaveStartSpin = nullptr;
    QSpinBox* SaveEndSpin = nullptr;
    QCheckBox* OverwriteCheck = nullptr;
    QCheckBox* WaitForHwTriggerCheck = nullptr;
    QGroupBox* RandomTriggerGroup = nullptr;
    QSpinBox* MinDelaySpin = nullptr;
    QSpinBox* MaxDelaySpin = nullptr;
    QLineEdit* StartTimeEdit = nullptr;
    QLineEdit* CycleCountEdit = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* GoBut = nullptr;
    QPushButton* AbortBut = nullptr;

public slots:
    void GoClick();
    void AbortClick();

signals:
    // The run ended (aborted, stuck or failed); the status text says why.
    void Finished();

private:
    enum class Step {
        Idle,
        WaitHardwareTrigger,
        WaitMinimumDelay,
        WaitRandomDelay,
        WaitRecorded,
        PrepareSave,
        Saving,
        SaveDone
    };

    void BuildGroup(QWidget* parent);
    void ChooseSavePath();
    void StartCycle();
    void Tick();
    void Trigger();
    void StartSave();
    // The operator's save range cut to the camera's recording, as the camera's save range.
    void ApplySaveRange(TVIRKCamera& camera) const;
    void EndRun(const QString& status);
    void ShowStatus(const QString& text);
    // The camera the run works on while it is still open; null once it was closed.
    TVIRKCamera* Camera() const;
    void WaitFor(Step step, int milliseconds);

    TVIRKMain& main_;
    QGroupBox* group_ = nullptr;
    QTimer* autoTimer_ = nullptr; // the one-shot AutoTimer: delays and the watchdog
    QTimer* pollTimer_ = nullptr; // status and save progress polls
    Step step_ = Step::Idle;
    bool abort_ = false;
    bool timerExpired_ = false;
    int cycle_ = 0;
    TBaseCamera* camera_ = nullptr; // checked against the open items before every use
    std::function<int32_t(int32_t bound)> draw_;
};
