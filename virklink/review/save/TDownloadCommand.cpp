/*
 * Runs the download command: a save dialog asks for a .kyf name and a frame range. The current
 * camera, or every VIRK camera, is then downloaded one after another through a single
 * TCameraDownload. Run opens the dialog without blocking; DialogAccepted copies the choice and may
 * ask about overwriting; Begin builds the job list; StartCamera starts one job. CameraFinished
 * takes each outcome, opens a saved file as an item and schedules the next job after
 * kBetweenCamerasMs. serial_ changes on each Begin and Finish so a timer left from an earlier run
 * does nothing. ItemClosing clears the jobs of a closed camera so they are skipped.
 */
#include "virklink/review/save/TDownloadCommand.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/file/TAVIFILECAM.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/review/download/DownloadNames.h"
#include "virklink/review/save/TSvForm.h"
#include "virklink/review/save/Tsavingform.h"
#include "virklink/settings/Globals.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Two spellings of one file compare equal through the canonical path. That path is empty for a
// file that does not exist, so the absolute path is used then.
QString SamePathKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Asks a Yes/No question without waiting; `yes` runs when the operator answers Yes.
void AskYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& text, QObject* context,
              std::function<void()> yes) {
    QMessageBox* ask = ShowOperatorMessage(parent, icon, text);
    ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Tied to `context`, so the answer is dropped if that object is gone. No, or closing the box,
    // does nothing.
    QObject::connect(ask, &QMessageBox::finished, context, [ask, yes = std::move(yes)](int) {
        if (ask->clickedButton() == ask->button(QMessageBox::Yes))
            yes();
    });
}

} // namespace

TDownloadCommand::TDownloadCommand(TVIRKMain& main)
    : QObject(&main), main_(main), camera_(new TCameraDownload(this)) {
    connect(&main_, &TVIRKMain::ItemClosing, this, &TDownloadCommand::ItemClosing);
    connect(camera_, &TCameraDownload::Finished, this, &TDownloadCommand::CameraFinished);
}

void TDownloadCommand::Run() {
    // Only one dialog or one download runs at a time; a second Run while one is active is ignored.
    if (running_ || dialog_ != nullptr)
        return;
    auto* camera = dynamic_cast<TAnyCamera*>(main_.CurrentItem());
    if (camera == nullptr)
        return; // files are exported, not downloaded
    if (auto* virk = dynamic_cast<TVIRKCamera*>(camera))
        virk->SaveAborted = false;
    const TVIRKRegistry& registry = VIRKRegistry();
    const SegmentState& segment = camera->Segment;
    auto* form = new TSvForm(&main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(QStringLiteral("Download Image Data..."));
    form->SetTypeList(QStringLiteral("Kestryl File (*.kyf)|*.kyf"));
    form->CompressionGroup->setVisible(false);
    form->MonoCheck->setVisible(false);
    const bool defined = registry.DefDown == 1;
    form->SetRange(segment.FirstFrame, segment.LastFrame, defined ? registry.DefDownSF : segment.SaveStart,
                   defined ? registry.DefDownEF : segment.SaveEnd);
    // The stored save folder is used only if it is set and still exists; otherwise the home folder
    // is used.
    form->SetFolder(!registry.savepath.isEmpty() && QDir(registry.savepath).exists() ? registry.savepath
                                                                                     : QDir::homePath());
    form->SetFileName(camera->Identity.Nickname);
    // Segment 0 is the whole memory: two recording segments make three entries.
    const bool severalSegments = camera->Sizes.SegmentCount >= 3;
    form->AllSegmentsCheck->setChecked(false);
    form->AllSegmentsCheck->setVisible(severalSegments);
    // The all-cameras option is shown only when at least one camera is open.
    form->AllCamerasCheck->setVisible(!main_.Cameras().empty());
    form->AllCamerasCheck->setChecked(registry.AllCamDown == 1);
    // The dialog goes when closed; the choice is read when it is accepted.
    connect(form, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    connect(form, &QDialog::accepted, this, [this, form] { DialogAccepted(form); });
    dialog_ = form;
    form->open();
}

void TDownloadCommand::DialogAccepted(TSvForm* form) {
    // The dialog did not block, so the current item is checked again. If it is no longer a camera,
    // the choice is dropped.
    if (form == nullptr || dynamic_cast<TAnyCamera*>(main_.CurrentItem()) == nullptr)
        return;
    name_ = form->Path();
    start_ = form->Start();
    end_ = form->End();
    allSegments_ = form->AllSegments();
    allCameras_ = form->AllCameras();
    const QString target = name_ + QStringLiteral(".kyf");
    // Only a single-camera download asks about overwriting. With all cameras, each file is named
    // per camera by AllCamerasFileName.
    if (!allCameras_ && QFileInfo::exists(target)) {
        AskYesNo(&main_, QMessageBox::Question,
                 QStringLiteral("File : ") + target + QStringLiteral("\n\r") +
                     QStringLiteral("Already Exists! Overwrite?"),
                 this, [this, target] {
                     // Checked when Yes is answered: a file that is open as an item is refused
                     // rather than overwritten.
                     if (IsOpenAsItem(target)) {
                         main_.TellOperator(TMessageKind::Error,
                                            QStringLiteral("Unable to Overwrite File - File is Open!"));
                         return;
                     }
                     Begin();
                 });
        return;
    }
    Begin();
}

void TDownloadCommand::Begin() {
    jobs_.clear();
    if (allCameras_) {
        // Only VIRK cameras take part in an all-cameras download; other items are skipped.
        for (TBaseCamera* item : main_.Cameras())
            if (auto* virk = dynamic_cast<TVIRKCamera*>(item))
                jobs_.push_back({virk, review::AllCamerasFileName(name_ + QStringLiteral(".kyf"),
                                                                  virk->Identity.Nickname)});
    } else if (auto* camera = dynamic_cast<TAnyCamera*>(main_.CurrentItem())) {
        jobs_.push_back({camera, name_ + QStringLiteral(".kyf")});
    }
    // With nothing to download, running_ stays false, so Run can be used again.
    if (jobs_.empty())
        return;
    running_ = true;
    // A new serial makes any timer still pending from an earlier run ignore itself.
    ++serial_;
    files_.clear();
    job_ = 0;
    StartCamera();
}

void TDownloadCommand::StartCamera() {
    while (job_ < jobs_.size() && jobs_[job_].camera == nullptr)
        ++job_; // closed while waiting its turn
    if (job_ >= jobs_.size()) {
        Finish();
        return;
    }
    TAnyCamera& camera = *jobs_[job_].camera;
    const std::vector<TBaseCamera*> items = main_.Items();
    const auto row = std::find(items.begin(), items.end(), &camera);
    // The camera being downloaded is selected in the item list so the window shows it.
    if (row != items.end() && main_.CurrentItem() != &camera)
        main_.SelectRow(static_cast<int>(row - items.begin()));

    TCameraDownload::Request request;
    request.camera = &camera;
    request.path = jobs_[job_].path;
    request.start = start_;
    request.end = end_;
    request.allSegments = allSegments_;
    TCameraDownload::Display display;
    // Each save opens a fresh progress window and closes any earlier one. Its abort request stops
    // this TCameraDownload.
    display.saveBegins = [this](const QString& file) {
        CloseProgress();
        auto* form = new TDownProg(&main_);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->SetStatus(QStringLiteral("Saving ...") + file);
        form->SetProgress(0, 100);
        connect(form, &Tsavingform::AbortRequested, camera_, &TCameraDownload::Abort);
        progress_ = form;
        form->open();
    };
    display.progress = [this](int percent, const QString& status, int pass) {
        if (progress_ == nullptr)
            return;
        // Even passes show the title with ">>", odd passes without it.
        progress_->setWindowTitle(pass % 2 == 0 ? QStringLiteral("Downloading >>")
                                                : QStringLiteral("Downloading "));
        progress_->SetProgress(percent, 100);
        progress_->SetStatus(status);
    };
    display.status = [this](const QString& status) {
        if (progress_ != nullptr)
            progress_->SetStatus(status);
    };
    display.saveEnds = [this] { CloseProgress(); };
    display.error = [this](const QString& text) { main_.TellOperator(TMessageKind::Error, text); };
    display.segmentSelected = [this](TAnyCamera& selected) {
        // The segment list is rebuilt only when the selected camera is the one on screen.
        if (&selected == main_.CurrentItem() && main_.Hooks.RebuildSegmentList)
            main_.Hooks.RebuildSegmentList();
    };
    camera_->Start(request, std::move(display));
}

void TDownloadCommand::CameraFinished(TCameraDownload::Outcome outcome) {
    // An outcome arriving while no run is active is ignored.
    if (!running_)
        return;
    // Files are gathered across all jobs of the run.
    files_ << camera_->Files();
    TAnyCamera* camera = jobs_[job_].camera;
    switch (outcome) {
    // Refusal and abort end the whole run; the remaining cameras are not downloaded.
    case TCameraDownload::Outcome::Refused:
        Finish();
        return;
    case TCameraDownload::Outcome::Aborted:
        main_.TellOperator(TMessageKind::Information, QStringLiteral("Download Aborted"));
        Finish();
        return;
    case TCameraDownload::Outcome::CameraGone:
        main_.TellOperator(TMessageKind::Error,
                           QStringLiteral("Download stopped: the camera was closed while saving ") +
                               jobs_[job_].path);
        // A camera closed mid-save ends only its own job, and the run goes on.
        break;
    case TCameraDownload::Outcome::Saved: {
        const QStringList& written = camera_->Files();
        // The last file written is checked, or the job's path if none was reported. If the file is
        // missing, the run ends and the operator is offered a restart from the dialog.
        const QString path = written.isEmpty() ? jobs_[job_].path : written.last();
        if (!QFileInfo::exists(path)) {
            Finish();
            QMessageBox* ask = ShowOperatorMessage(&main_, QMessageBox::Critical,
                                                   QStringLiteral("Error During Download :  Retry?"));
            ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            connect(ask, &QMessageBox::finished, this, [this, ask](int) {
                if (ask->clickedButton() == ask->button(QMessageBox::Yes))
                    Run();
            });
            return;
        }
        // The camera may have closed during the save; in that case the file is not opened.
        if (camera != nullptr)
            OpenAsFileItem(*camera, path);
        break;
    }
    }
    ++job_;
    if (job_ >= jobs_.size()) {
        Finish();
        return;
    }
    // The next camera starts after kBetweenCamerasMs. The captured serial and running_ stop the
    // call if the run has ended or restarted meanwhile.
    QTimer::singleShot(kBetweenCamerasMs, this, [this, serial = serial_] {
        if (serial == serial_ && running_)
            StartCamera();
    });
}

void TDownloadCommand::Finish() {
    // Ends a run: the progress window closes, and the serial changes so pending timers do nothing.
    // The main window's segment list, controls and download range are refreshed before Finished is
    // emitted.
    CloseProgress();
    running_ = false;
    ++serial_;
    jobs_.clear();
    if (main_.Hooks.RebuildSegmentList)
        main_.Hooks.RebuildSegmentList();
    main_.UpdateControlState();
    if (main_.Hooks.ResetDownloadRange)
        main_.Hooks.ResetDownloadRange();
    emit Finished();
}

void TDownloadCommand::CloseProgress() {
    if (progress_ != nullptr) {
        // The window is hidden at once, and deleteLater defers the deletion to the event loop.
        progress_->hide();
        progress_->deleteLater();
    }
    progress_ = nullptr;
}

void TDownloadCommand::ItemClosing(TBaseCamera* item) {
    if (!running_)
        return;
    bool current = false;
    // Every job for the closing camera is cleared, including later ones, so StartCamera skips
    // them.
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (jobs_[i].camera == item) {
            current |= i == job_;
            jobs_[i].camera = nullptr;
        }
    }
    // Ends the camera's part at once; CameraFinished goes on with the next camera.
    if (current)
        camera_->Forget(camera_->Camera());
}

bool TDownloadCommand::IsOpenAsItem(const QString& path) const {
    // Only .kyf and AVI file items have paths to compare, and both sides go through SamePathKey.
    const QString key = SamePathKey(path);
    for (TBaseCamera* item : main_.Items()) {
        QString open;
        if (const auto* kyf = dynamic_cast<const TVIRKFILECAM*>(item))
            open = kyf->Path();
        else if (const auto* avi = dynamic_cast<const TAVIFILECAM*>(item))
            open = avi->Path();
        if (!open.isEmpty() && SamePathKey(open) == key)
            return true;
    }
    return false;
}

void TDownloadCommand::OpenAsFileItem(TAnyCamera& camera, const QString& path) {
    // The file takes the camera's settings. If its header does not parse, the operator is told and
    // no item is added.
    std::unique_ptr<TVIRKFILECAM> file = TVIRKFILECAM::CreateFromFile(path, camera.Settings);
    if (file->ParseHeader() != 0) {
        main_.TellOperator(TMessageKind::Error, QStringLiteral("Unable to open ") + path +
                                                    QStringLiteral(" : ") + file->LastError());
        return;
    }
    // The recording looks as it did on the camera.
    CameraDisplaySettings& display = file->Display;
    const CameraDisplaySettings& from = camera.Display;
    display.WhiteBalanceMode = from.WhiteBalanceMode;
    display.WbCustom = from.WbCustom;
    display.WbMeans = from.WbMeans;
    display.WbRefRed = from.WbRefRed;
    display.WbRefGreen = from.WbRefGreen;
    display.WbRefBlue = from.WbRefBlue;
    display.Chroma = from.Chroma;
    display.Gamma = from.Gamma;
    display.Enhance = from.Enhance;
    display.Rotation = from.Rotation;
    // Ownership of the file item passes to the main window.
    main_.AddFileItem(std::move(file));
}
