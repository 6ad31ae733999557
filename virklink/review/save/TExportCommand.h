#pragma once
// "Format Conversion": the current item's frames (a camera holding a recording, or an opened
// file) exported as video or images. The save dialog chooses folder, name, type and range; the
// export engine runs on a worker thread while the progress window "Saving..." shows the frames
// and offers "Abort". Nothing here waits on the GUI thread.
//
// The item is not touched by the window while its export runs (the progress window is modal);
// when the item is closed meanwhile, the export is stopped first and the frames written so far
// stay on disk.
//
// Threading: GUI thread; the export engine on one worker thread at a time.

#include "virklink/review/export/ExportFrames.h"

#include "virklink/review/save/TSvForm.h"
#include "virklink/review/save/Tsavingform.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class TBaseCamera;
class TVIRKMain;

class TExportCommand : public QObject {
    Q_OBJECT
public:
    explicit TExportCommand(TVIRKMain& main);
    ~TExportCommand() override;

    // The command: opens the save dialog for the current item.
    void Run();
    bool Running() const { return worker_.joinable(); }
    // The dialog or progress window of the command now open, if any.
    TSvForm* Dialog() const { return dialog_; }
    Tsavingform* Progress() const { return progress_; }

signals:
    // The export ended: the engine's result (files written, error, aborted).
    void Finished(const review::ExportResult& result);

private:
    void DialogAccepted(TSvForm* form);
    void Start(const review::ExportRequest& request);
    void WorkerDone(const review::ExportResult& result);
    void ItemClosing(TBaseCamera* item);
    void StopWorker();

    TVIRKMain& main_;
    QPointer<TSvForm> dialog_;
    QPointer<Tsavingform> progress_;
    TBaseCamera* item_ = nullptr;
    std::thread worker_;
    std::atomic<bool> abort_{false};
};
