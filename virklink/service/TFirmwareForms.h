#pragma once
// The two firmware update windows of a VIRK camera.
//
// Tfupform ("Firmware Upgrade", manual, behind the service code): one row per part; its button
// asks for a file, the file is checked (FirmwareFileProblem) and the row's warning confirmed,
// then the image is sent and the camera's progress events followed.
//
// TAFWForm ("Auto Firmware Update", at connect when the camera's versions differ from
// "virk.ini"): every OK press runs the step the window is at: 0 searching the files named in
// "virk.ini" (section "FIRMWARE", files in the "system" folder beside it), 1 confirming them
// against the camera's versions, 2 the power question, 3 CPU (never searched), 4 IMG, 5 MEM,
// 6 PXA, 7 completed. Negative steps are errors: -1/-2/-3 a PXA/MEM/IMG file missing, -4 the
// camera reported a failed write, -5 the power question refused.
//
// Neither window blocks: pauses are timers, and a send follows the camera's progress with the
// event loop running (TVIRKCamera::UpdateFirmware). The camera given must outlive the window or
// be announced gone with CameraGone().
//
// Threading: GUI thread only.

#include "virklink/service/FirmwareTargets.h"
#include "virklink/settings/FirmwareReferenceVersions.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <cstdint>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TVIRKCamera;

class Tfupform : public QDialog {
    Q_OBJECT
public:
    explicit Tfupform(TVIRKCamera& camera, QWidget* parent = nullptr);

    bool SomethingSent() const { return sent_; }
    bool Sending() const { return sending_; }
    QPushButton* PartButton(TFirmwarePart part) const { return buttons_[static_cast<std::size_t>(part)]; }
    QLabel* WaitLabel() const { return wait_; }

    // The row's button: the file dialog, then FileChosen.
    void PartButtonClick(TFirmwarePart part);
    // A file chosen for `part`: checked, the row's warning asked, then sent.
    void FileChosen(TFirmwarePart part, const QString& path);
    void CameraGone() { camera_ = nullptr; }

signals:
    // After a send: whether the camera took the image.
    void SendFinished(TFirmwarePart part, bool ok);
    // A file refused before anything was sent, with the reason shown.
    void FileRefused(TFirmwarePart part, const QString& reason);

protected:
    void reject() override;

private:
    void Send(TFirmwarePart part, const QString& path);

    TVIRKCamera* camera_;
    std::array<QPushButton*, 4> buttons_{};
    QPushButton* ok_ = nullptr;
    QLabel* wait_ = nullptr;
    QProgressBar* busy_ = nullptr;
    bool sent_ = false;
    bool sending_ = false;
};

class TAFWForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFileSearchPauseMs = 250;
    static constexpr int kFpgaWaitMs = 120000;
    static constexpr int kPxaWaitMs = 5000;

    // `iniPath`: the "virk.ini" whose section "FIRMWARE" names the files.
    TAFWForm(TVIRKCamera& camera, const TFirmwareReferenceVersions& required, const QString& iniPath,
             QWidget* parent = nullptr);

    int Step() const { return step_; }
    bool Completed() const { return completed_; }
    QStringList Messages() const;
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QTableWidget* VersionTable() const { return table_; }
    // The file found for a part, "NA" when none.
    QString FileFor(TFirmwarePart part) const { return files_[static_cast<std::size_t>(part)]; }
    void CameraGone() { camera_ = nullptr; }

    void OkClick();

signals:
    // The step an OK press ran has ended (OK and Cancel usable again).
    void StepFinished(int step);

protected:
    void reject() override;

private:
    void Say(const QString& text);
    void Begin();
    void End();
    void Searching();
    void SearchPart(int index);
    void Confirming();
    void WritePart(TFirmwarePart part, int next);
    int32_t CameraVersion(TFirmwarePart part) const;
    int32_t RequiredVersion(TFirmwarePart part) const;

    TVIRKCamera* camera_;
    TFirmwareReferenceVersions required_;
    QString iniPath_;
    int step_ = 0;
    bool completed_ = false;
    bool running_ = false;
    std::array<QString, 4> files_{QStringLiteral("NA"), QStringLiteral("NA"), QStringLiteral("NA"),
                                  QStringLiteral("NA")};
    QTableWidget* table_ = nullptr;
    QListWidget* list_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
