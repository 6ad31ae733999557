#pragma once
// "Download": a camera's recording (the marked range, every segment, or every camera) saved by
// the camera layer into KYF files (TCameraDownload, one camera at a time), then opened as file
// items. The steps run on timers with the event loop turning: the progress window "Downloading"
// shows the percent, the MB and the rate every 500 ms, and "Abort" stops the camera's save (the
// partial file is deleted).
//
// Threading: GUI thread only; nothing waits on it.

#include "virklink/review/download/TCameraDownload.h"

#include "virklink/review/save/TSvForm.h"
#include "virklink/review/save/Tsavingform.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

class TAnyCamera;
class TBaseCamera;
class TVIRKMain;

class TDownloadCommand : public QObject {
    Q_OBJECT
public:
    // The wait between two cameras, in ms.
    static constexpr int kBetweenCamerasMs = 250;

    explicit TDownloadCommand(TVIRKMain& main);

    // The command: opens the save dialog for the current camera.
    void Run();
    bool Running() const { return running_; }
    TSvForm* Dialog() const { return dialog_; }
    TDownProg* Progress() const { return progress_; }
    // The files written by the last run that finished (in order).
    const QStringList& Files() const { return files_; }

signals:
    // The command ended (after the file items were opened, or after an abort or failure).
    void Finished();

private:
    struct Job {
        TAnyCamera* camera = nullptr;
        QString path;
    };

    void DialogAccepted(TSvForm* form);
    void Begin();
    void StartCamera();
    void CameraFinished(TCameraDownload::Outcome outcome);
    void Finish();
    void CloseProgress();
    void ItemClosing(TBaseCamera* item);
    bool IsOpenAsItem(const QString& path) const;
    void OpenAsFileItem(TAnyCamera& camera, const QString& path);

    TVIRKMain& main_;
    TCameraDownload* camera_ = nullptr;
    QPointer<TSvForm> dialog_;
    QPointer<TDownProg> progress_;
    bool running_ = false;
    int serial_ = 0; // steps of an ended run do nothing

    // The choice of the dialog.
    QString name_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    bool allSegments_ = false;
    bool allCameras_ = false;

    std::vector<Job> jobs_;
    std::size_t job_ = 0;
    QStringList files_;
};
