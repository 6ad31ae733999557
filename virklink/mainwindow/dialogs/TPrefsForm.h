#pragma once
// The preferences window. Every control starts from the settings record; OK copies the
// controls back into the record and saves it, Cancel leaves the record untouched. The default
// camera settings and image quality groups sit outside the visible area as they always have,
// but are loaded and written back like the rest.
//
// Threading: GUI thread only.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TDebugForm;
class TVIRKRegistry;

class TPrefsForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrefsForm(TVIRKRegistry& registry, QWidget* parent = nullptr);

    // Shown or hidden by DebugON after OK; may be null.
    void SetDebugForm(TDebugForm* form) { debugForm_ = form; }

    // Gain list position <-> camera gain code ("-6 db" 4, "0 db" 6, "6 db" 5, "12 db" 1).
    static int32_t GainCodeForIndex(int index);
    static int GainIndexForCode(int32_t code);
    // Record duration limit of an extended recording tier (E64XRTA).
    static int RecordDurationLimit(int32_t tier);

    void accept() override;

signals:
    // The record has been updated and saved; the main window re-applies camera settings.
    void Applied();

private:
    void BuildGeneralPage(QTabWidget* tabs);
    void BuildScPage(QTabWidget* tabs);
    void BuildGeniePage(QTabWidget* tabs);
    void BuildCcPage(QTabWidget* tabs);
    void BuildDebugPage(QTabWidget* tabs);
    void BuildHiddenGroups();
    void LoadFromRecord();
    void ApplyToRecord();
    void RebuildShutterList(int32_t keepShutterUs);
    int32_t SelectedFps() const;
    int32_t SelectedShutterUs() const;
    void ChooseFolder(QLineEdit* edit, const QString& title, bool addSlash);
    void ChooseScratchFile();
    void SetBackgroundColour(int32_t colour);

    TVIRKRegistry& registry_;
    TDebugForm* debugForm_ = nullptr;
    int32_t backColour_ = 0;

    // General
    QCheckBox* autoConnect_ = nullptr;
    QCheckBox* bulkCam_ = nullptr;
    QComboBox* showInfo_ = nullptr;
    QComboBox* transparent_ = nullptr;
    QPushButton* backColourButton_ = nullptr;
    QSpinBox* playSpeed_ = nullptr;
    QSpinBox* fontSize_ = nullptr;
    QRadioButton* lowLight_[3] = {};
    QCheckBox* useDefinedRange_ = nullptr;
    QSpinBox* downStart_ = nullptr;
    QSpinBox* downEnd_ = nullptr;
    QLineEdit* openPath_ = nullptr;
    QLineEdit* savePath_ = nullptr;
    // Kestryl SC
    QComboBox* liveVideoOut_ = nullptr;
    QCheckBox* allCamDown_ = nullptr;
    QComboBox* syncIn_ = nullptr;
    QComboBox* syncOut_ = nullptr;
    // Genie
    QCheckBox* includeE_ = nullptr;
    QGroupBox* extendedGroup_ = nullptr;
    QCheckBox* extendedRecord_ = nullptr;
    QSpinBox* recordDuration_ = nullptr;
    QLineEdit* scratchFile_ = nullptr;
    QSpinBox* screenUpdate_ = nullptr;
    QGroupBox* streamGroup_ = nullptr;
    QCheckBox* kyfStream_ = nullptr;
    QLineEdit* kyfStreamFile_ = nullptr;
    // Kestryl CC
    QCheckBox* includeCC_ = nullptr;
    // Debugging
    QCheckBox* debugWindow_ = nullptr;
    QCheckBox* debugFile_ = nullptr;
    QCheckBox* overwriteLog_ = nullptr;
    QLineEdit* debugPath_ = nullptr;
    QCheckBox* temperatureLog_ = nullptr;
    QComboBox* forceColour_ = nullptr;
    QCheckBox* liveArm_ = nullptr;
    QCheckBox* ignoreUpscaling_ = nullptr;
    QCheckBox* downgrade1280_ = nullptr;
    QComboBox* testImage_ = nullptr;
    // Default camera settings
    QCheckBox* overrideCamera_ = nullptr;
    QComboBox* defaultFps_ = nullptr;
    QComboBox* defaultShutter_ = nullptr;
    QComboBox* defaultTrigger_ = nullptr;
    QComboBox* defaultGain_ = nullptr;
    QComboBox* defaultShift_ = nullptr;
    // Image quality
    QComboBox* whiteBalance_ = nullptr;
    QComboBox* chroma_ = nullptr;
    QComboBox* gamma_ = nullptr;
    QComboBox* enhance_ = nullptr;
};
