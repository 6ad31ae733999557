/*
 * Runs "Format Conversion" for the current item. Run opens a TSvForm; its accepted() leads to
 * DialogAccepted, which builds a review::ExportRequest, checks the disk space and calls Start.
 * Start opens a Tsavingform and runs review::ExportFrames on worker_, passing it a pointer to
 * abort_ and a progress callback that posts to the GUI thread. When the engine returns, WorkerDone
 * is queued to the GUI thread: it joins the thread, closes the progress window, tells the operator
 * and emits Finished. item_ holds the item from Run until WorkerDone, and both ItemClosing and the
 * destructor stop the worker through StopWorker.
 */
#include "virklink/review/save/TExportCommand.h"

#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/review/save/TCodecSettingsForm.h"
#include "virklink/review/save/TSvForm.h"
#include "virklink/review/save/Tsavingform.h"
#include "virklink/settings/Globals.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>

namespace {

// Description and pattern pairs, which TSvForm::SetTypeList reads as five types; DialogAccepted
// maps combo index 0..4 to ExportFormat 1..5.
const QString kTypeList =
    QStringLiteral("Video File|*.AVI|Tagged Image File Format|*.tif|Joint Photographics "
                   "Experts Group|*.jpg|Windows Bitmap|*.bmp|Multi-Page TIFF|*.tif");

// Any item that is not a camera qualifies; a camera qualifies only in state csRecd.
bool HoldsFrames(const TBaseCamera& item) {
    const TItemKind kind = ItemKindOf(item);
    return !IsCameraKind(kind) || item.Status.State == csRecd;
}

} // namespace

TExportCommand::TExportCommand(TVIRKMain& main) : QObject(&main), main_(main) {
    qRegisterMetaType<review::ExportResult>("review::ExportResult");
    connect(&main_, &TVIRKMain::ItemClosing, this, &TExportCommand::ItemClosing);
}

TExportCommand::~TExportCommand() {
    // Destroying a joinable std::thread calls std::terminate, so the engine is told to abort and
    // is waited for first.
    StopWorker();
}

void TExportCommand::Run() {
    TBaseCamera* item = main_.CurrentItem();
    // One export at a time: the command is ignored while a worker runs or while this command's
    // dialog is still open.
    if (item == nullptr || Running() || dialog_ != nullptr)
        return;
    if (!HoldsFrames(*item)) {
        main_.TellOperator(TMessageKind::Information, QStringLiteral("Nothing to export: ") +
                                                          item->Identity.Nickname +
                                                          QStringLiteral(" holds no recording"));
        return;
    }
    item_ = item;
    const TVIRKRegistry& registry = VIRKRegistry();
    const SegmentState& segment = item->Segment;
    auto* form = new TSvForm(&main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(QStringLiteral("Save As (For Frames ") + QString::number(segment.SaveStart) +
                         QStringLiteral(" To ") + QString::number(segment.SaveEnd) + QStringLiteral(")"));
    form->SetTypeList(kTypeList);
    form->SetFileName(QFileInfo(item->Identity.Nickname).completeBaseName());
    form->SetRange(segment.FirstFrame, segment.LastFrame, segment.SaveStart, segment.SaveEnd);
    form->SetFolder(registry.savepath.isEmpty() || !QDir(registry.savepath).exists() ? QDir::homePath()
                                                                                     : registry.savepath);
    form->SetCodecText(registry.CodecName, registry.CodecQual);
    form->MonoCheck->setChecked(false);
    // The option is offered only for non-colour items; MonoAvi() reads false while the box is
    // hidden.
    form->MonoCheck->setVisible(!item->Identity.IsColour);
    form->AllSegmentsCheck->setVisible(false);
    connect(form->SettingsBut, &QPushButton::clicked, form, [form] {
        auto* codecs = new TCodecSettingsForm(VIRKRegistry(), form);
        codecs->setAttribute(Qt::WA_DeleteOnClose);
        // On accept the labels are read again from the registry, which is the same source
        // DialogAccepted reads.
        connect(codecs, &QDialog::accepted, form,
                [form] { form->SetCodecText(VIRKRegistry().CodecName, VIRKRegistry().CodecQual); });
        codecs->open();
    });
    // The dialog goes when closed; the choice is read when it is accepted.
    connect(form, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    connect(form, &QDialog::accepted, this, [this, form] { DialogAccepted(form); });
    dialog_ = form;
    form->open();
}

void TExportCommand::DialogAccepted(TSvForm* form) {
    if (form == nullptr || item_ == nullptr || main_.Items().empty())
        return;
    const TVIRKRegistry& registry = VIRKRegistry();
    review::ExportRequest request;
    request.camera = item_;
    request.path = form->Path().toStdString();
    request.format = static_cast<review::ExportFormat>(form->TypeIndex() + 1);
    request.start = form->Start();
    // A reversed range collapses to its start: Start 40 and End 30 give end 40, a span of 0
    // frames.
    request.end = std::max(form->End(), form->Start());
    request.framesPerSecond = std::max(1, VIRKRegistry().DefPlayS);
    request.codecFourCC = CodecFourCCText(registry.CodecFCC);
    request.codecQuality = registry.CodecQual;
    request.monoAvi = form->MonoAvi();
    request.quiet = false;

    // The space check: the operator may go on with less.
    const int bits = review::ExportBitCount(request.format, item_->Identity.IsColour, false, request.monoAvi);
    // The estimate uses the mosaic image's width and height, the span end - start, and the bit
    // count of the chosen format.
    const uint64_t needed =
        review::ExportSpaceNeeded(item_->Buffers.MosaicImage.width(), item_->Buffers.MosaicImage.height(),
                                  request.end - request.start, bits);
    const QStorageInfo storage(QFileInfo(form->Path()).absolutePath());
    if (storage.isValid() && static_cast<uint64_t>(storage.bytesAvailable()) < needed) {
        QMessageBox* ask =
            ShowOperatorMessage(&main_, QMessageBox::Question,
                                QStringLiteral("Possibly not enough Disk Space, Do you want to Continue?"));
        ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // The question does not block; the request is copied into the handler, and only Yes starts
        // the export.
        connect(ask, &QMessageBox::finished, this, [this, ask, request](int) {
            if (ask->clickedButton() == ask->button(QMessageBox::Yes))
                Start(request);
        });
        return;
    }
    Start(request);
}

void TExportCommand::Start(const review::ExportRequest& request) {
    if (item_ == nullptr || Running())
        return;
    abort_ = false;
    auto* form = new Tsavingform(&main_);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetProgress(0, request.end - request.start);
    // Abort only sets abort_, which the engine reads through callbacks.abort.
    connect(form, &Tsavingform::AbortRequested, this, [this] { abort_ = true; });
    progress_ = form;
    form->open();

    review::ExportCallbacks callbacks;
    callbacks.abort = &abort_;
    QPointer<Tsavingform> shown = form;
    // Runs on the worker thread; each update is queued to the GUI thread and dropped once the
    // window is gone.
    callbacks.progress = [shown](int k, int n, const std::string& status) {
        QMetaObject::invokeMethod(
            shown.data(),
            [shown, k, n, text = QString::fromStdString(status)] {
                if (shown != nullptr) {
                    shown->SetProgress(k, n);
                    shown->SetStatus(text);
                }
            },
            Qt::QueuedConnection);
    };
    // request and callbacks are copied into the thread; the result comes back through a queued
    // call, so WorkerDone runs on the GUI thread.
    worker_ = std::thread([this, request, callbacks] {
        const review::ExportResult result = review::ExportFrames(request, callbacks);
        QMetaObject::invokeMethod(
            this, [this, result] { WorkerDone(result); }, Qt::QueuedConnection);
    });
}

void TExportCommand::WorkerDone(const review::ExportResult& result) {
    // The thread is not joinable if StopWorker has already joined it; otherwise its work is done,
    // and after the join Running() is false again.
    if (worker_.joinable())
        worker_.join();
    item_ = nullptr;
    if (progress_ != nullptr) {
        progress_->hide();
        progress_->deleteLater();
    }
    progress_ = nullptr;
    // An error is reported first; an abort alone shows no message, and Finished is emitted in
    // every case.
    if (!result.error.empty())
        main_.TellOperator(TMessageKind::Error, QString::fromStdString(result.error));
    else if (!result.aborted)
        main_.TellOperator(TMessageKind::Information, QStringLiteral("Save Complete."));
    emit Finished(result);
}

void TExportCommand::ItemClosing(TBaseCamera* item) {
    if (item != item_)
        return;
    // Rejecting the dialog keeps DialogAccepted from starting an export of the item about to be
    // freed.
    if (dialog_ != nullptr)
        dialog_->reject();
    // The item is freed right after this: the export lets go of it first (at most one frame).
    StopWorker();
}

// Blocks the GUI thread until the engine returns; the queued WorkerDone still runs later and finds
// nothing to join.
void TExportCommand::StopWorker() {
    abort_ = true;
    if (worker_.joinable())
        worker_.join();
}
