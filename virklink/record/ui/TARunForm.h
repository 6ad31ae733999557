#pragma once
// "Auto Run Settings": where and what the automatic save writes after a recording (folder, frame
// range, file name, all segments) and whether Auto Run is active. "Apply" stores the values in
// the settings record and saves it; the window does not block and stays open until closed.
//
// Threading: GUI thread only.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TVIRKRegistry;

class TARunForm : public QDialog {
    Q_OBJECT
public:
    // `defaultName` is the file name shown when the settings hold none (the current camera's
    // nickname, or "Kestryl").
    TARunForm(TVIRKRegistry& registry, const QString& defaultName, QWidget* parent = nullptr);

    QLineEdit* SavePath() const { return savePath_; }
    QSpinBox* SaveStart() const { return saveStart_; }
    QSpinBox* SaveEnd() const { return saveEnd_; }
    QLineEdit* SaveName() const { return saveName_; }
    QCheckBox* AllSegments() const { return allSegments_; }
    QCheckBox* Active() const { return active_; }

    // Stores the values and saves the settings.
    void Apply();

signals:
    void Applied();

private:
    void ChooseFolder();

    TVIRKRegistry& registry_;
    QLineEdit* savePath_ = nullptr;
    QSpinBox* saveStart_ = nullptr;
    QSpinBox* saveEnd_ = nullptr;
    QLineEdit* saveName_ = nullptr;
    QCheckBox* allSegments_ = nullptr;
    QCheckBox* active_ = nullptr;
};
