#pragma once
// "Camera Info": what a VIRK camera or a recording file stores about itself. The upper group
// shows identity, firmware versions, memory ("Mod Size" and size) and sync modes, with "Rename
// Camera", "Calibrate Black Frame" and "Reset Camera" for VIRK cameras. In engineering mode the
// lower panel shows the settings record ("EEPROM" grid) and the host data block ("User Data"
// grid); "Edit" makes the EEPROM values editable and offers "Save", "Load", "Restore" and
// "Write EEPROM". Every edited cell is checked before anything is written to the camera.
//
// Threading: GUI thread only. Questions open without blocking; the camera must outlive the
// window or be announced gone with CameraGone(). "Calibrate Black Frame" captures the
// reference on a worker thread while the wait window ("BF") plays; CameraGone() and the
// destructor wait for that capture (the camera call itself), nothing else does.

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <thread>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TBaseCamera;
class Tconform;
class TVIRKCamera;

class TCamInfoForm : public QDialog {
    Q_OBJECT
public:
    TCamInfoForm(TBaseCamera& item, bool engineeringMode, QWidget* parent = nullptr);
    ~TCamInfoForm() override;

    void CameraGone();
    // Shows the item's records again.
    void ShowRecords();

    // The value shown for an upper-group field by its caption ("PXA", "Mod Size", ...).
    QString FieldText(const QString& caption) const;
    QTableWidget* EepromGrid() const { return eeprom_; }
    QTableWidget* UserDataGrid() const { return userData_; }
    QWidget* ExtraPanel() const { return extrapannel_; }

    // The buttons, for the workflow and for tests.
    QPushButton* RenameButton() const { return rename_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* CalibrateButton() const { return calibrate_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* WriteButton() const { return write_; }

    void EditClick();
    // "Write EEPROM": true when every edited value was valid and the record was written.
    bool WriteEepromClick();
    void RestoreClick();
    // "Save" and "Load" with a chosen file (the buttons ask for it first).
    bool SaveTo(const QString& path);
    bool LoadFrom(const QString& path);
    void Rename(const QString& nickname);
    // The calibration after the two questions: the camera prepared, the wait window shown and
    // the capture started; the rest follows when the capture has ended.
    void CalibrateBlackFrame();
    bool Calibrating() const { return calibrating_; }

signals:
    // "Reset Camera": the workflow lays the camera out as one segment.
    void ResetCameraRequested(TVIRKCamera* camera);
    void NicknameChanged(TBaseCamera* item);
    // A message the window showed the operator (errors and completions).
    void Told(const QString& text);
    // The black frame wait window is up and the capture is about to start.
    void BlackFrameWaitShown(Tconform* wait);

protected:
    // The window stays while the reference is captured.
    void reject() override;

private:
    void Tell(int icon, const QString& text);
    void SaveClick();
    void LoadClick();
    void BlackFrameCaptured(int32_t status);
    // Waits for the capture thread (it has ended or ends with its camera call).
    void JoinCapture();
    void EndCalibrationUi();

    TBaseCamera* item_;
    TVIRKCamera* camera_; // null for a file item
    QStringList captions_;
    QList<QLineEdit*> fields_;
    QWidget* extrapannel_ = nullptr;
    QTableWidget* eeprom_ = nullptr;
    QTableWidget* userData_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool calibrating_ = false;
    int32_t calibrationSegment_ = 0;
    QPointer<Tconform> wait_;
    std::thread capture_;
};
