/*
 * Runs the bulk conversion window: a table with the collective row 0 and one row per file item,
 * plus one per TVIRK512 camera when the box is ticked. The rows are edited through small windows
 * and then exported one at a time on a worker thread. rows_ and sources_ run in parallel, offset
 * by one: rows_[i] belongs to sources_[i - 1]. A run goes StartClick, ConvertFrom (skip unticked
 * rows, ask about overwriting), StartExport (thread), ExportDone back on the GUI thread, then
 * RowDone, which schedules the next ConvertFrom until EndRun. The worker reaches widgets only
 * through queued calls.
 */
#include "virklink/review/bulk/TBulkFCForm.h"

#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/virk/TVIRKModels.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/review/bulk/TBulkDialogs.h"
#include "virklink/review/export/ExportFrames.h"
#include "virklink/review/save/TCodecSettingsForm.h"
#include "virklink/settings/Globals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// One width per column, indexed by the col constants.
constexpr int kColumnWidths[TBulkFCForm::colCount] = {150, 60, 60, 60, 60, 65, 150, 90, 60};
const char* const kColumnTitles[TBulkFCForm::colCount] = {
    "Name", "KYF Start", "KYF End", "Con Start", "Conv End", "Save FMT", "Filename", "Save In", "Status"};
constexpr int kPreviewWidth = 240;

// RowDone compares statuses against these texts, so the same objects must be used when setting
// them.
const QString kPending = QStringLiteral("Pending");
const QString kWorking = QStringLiteral("Working..");
const QString kCompleted = QStringLiteral("Completed");
const QString kSkipped = QStringLiteral("Skipped");
const QString kCancelled = QStringLiteral("Cancelled");

// A name typed for a file: one file-name part, so the file stays in the row's folder.
QString FileNamePart(QString text) {
    // Example: "../x/y" becomes ".._x_y", then "__x_y".
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    return text.trimmed();
}

// A file item always qualifies; a camera only with the box ticked and only as a TVIRK512.
bool IsBulkSource(TBaseCamera* item, bool includeCameras) {
    if (dynamic_cast<TVIRKFILECAM*>(item) != nullptr)
        return true;
    // 1280 cameras are never offered.
    return includeCameras && dynamic_cast<TVIRK512*>(item) != nullptr;
}

} // namespace

TBulkFCForm::TBulkFCForm(TVIRKMain& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("TBulkFCForm"));
    setWindowTitle(QStringLiteral("Format Conversion"));
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);

    IncludeCamerasCheck = new QCheckBox(QStringLiteral("Include Cameras"), this);
    IncludeCamerasCheck->setObjectName(QStringLiteral("IncludeCamerasCheck"));
    IncludeCamerasCheck->setChecked(VIRKRegistry().BulkCam == 1);
    layout->addWidget(IncludeCamerasCheck);

    ConvListView = new QTreeWidget(this);
    ConvListView->setObjectName(QStringLiteral("ConvListView"));
    ConvListView->setRootIsDecorated(false);
    ConvListView->setColumnCount(colCount);
    QStringList titles;
    for (const char* title : kColumnTitles)
        titles << QLatin1String(title);
    ConvListView->setHeaderLabels(titles);
    for (int column = 0; column < colCount; ++column)
        ConvListView->setColumnWidth(column, kColumnWidths[column]);
    ConvListView->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    layout->addWidget(ConvListView, 1);

    auto* progressRow = new QHBoxLayout;
    PreviewImage = new QLabel(this);
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    // A 4:3 preview of 240 by 180.
    PreviewImage->setFixedSize(kPreviewWidth, kPreviewWidth * 3 / 4);
    PreviewImage->setFrameShape(QFrame::Box);
    PreviewImage->setAlignment(Qt::AlignCenter);
    progressRow->addWidget(PreviewImage);
    auto* bars = new QVBoxLayout;
    ProgressLabel = new QLabel(QStringLiteral("Conversion Progress : "), this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    FileProgress = new QProgressBar(this);
    FileProgress->setObjectName(QStringLiteral("FileProgress"));
    OverallProgress = new QProgressBar(this);
    OverallProgress->setObjectName(QStringLiteral("OverallProgress"));
    bars->addWidget(ProgressLabel);
    bars->addWidget(FileProgress);
    bars->addWidget(OverallProgress);
    bars->addStretch(1);
    progressRow->addLayout(bars, 1);
    layout->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    StartBut = new QPushButton(QStringLiteral("Start"), this);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelNowBut = new QPushButton(QStringLiteral("Cancel NOW"), this);
    CloseBut = new QPushButton(QStringLiteral("Close"), this);
    StartBut->setObjectName(QStringLiteral("StartBut"));
    CancelBut->setObjectName(QStringLiteral("CancelBut"));
    CancelNowBut->setObjectName(QStringLiteral("CancelNowBut"));
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    buttons->addStretch(1);
    for (QPushButton* button : {StartBut, CancelBut, CancelNowBut, CloseBut})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // The main window's play rate is the rate of the AVI files.
    const auto* playRate = main_.findChild<QSpinBox*>(QStringLiteral("Playratespin"));
    // At least 1, even if the spin shows 0; DefPlayS is used when the main window has no such
    // spin.
    playRate_ = std::max(1, playRate != nullptr ? playRate->value() : VIRKRegistry().DefPlayS);

    // A rebuild clears rows_ and sources_, which a run indexes, so the list is rebuilt only while
    // idle.
    connect(IncludeCamerasCheck, &QCheckBox::toggled, this, [this] {
        if (!running_)
            BuildRows();
    });
    connect(ConvListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        CellClicked(ConvListView->indexOfTopLevelItem(item), column);
    });
    // itemChanged fires for any change to a cell, but only the check box in the name column is
    // copied back to the row.
    connect(ConvListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        const int row = ConvListView->indexOfTopLevelItem(item);
        if (column == colName && row >= 0 && row < static_cast<int>(rows_.size()))
            rows_[row].checked = item->checkState(colName) == Qt::Checked;
    });
    connect(StartBut, &QPushButton::clicked, this, &TBulkFCForm::StartClick);
    connect(CancelBut, &QPushButton::clicked, this, &TBulkFCForm::CancelClick);
    connect(CancelNowBut, &QPushButton::clicked, this, &TBulkFCForm::CancelNowClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::close);
    connect(&main_, &TVIRKMain::ItemClosing, this, &TBulkFCForm::ItemClosing);
    BuildRows();
}

TBulkFCForm::~TBulkFCForm() {
    // Joins the worker so that the pointer to cancelNow_ it holds stays valid until the export
    // returns; its queued result then finds self null and does nothing.
    StopWorker();
}

// ---- rows -------------------------------------------------------------------------------------------

void TBulkFCForm::BuildRows() {
    const QString folder = bulk::WithSeparator(VIRKRegistry().savepath);
    rows_.clear();
    sources_.clear();
    bulk::Row collective;
    collective.name = QStringLiteral("COLLECTIVE");
    // Row 0 is never exported, since ConvertFrom starts at 1; this name is only shown.
    collective.fileName = QStringLiteral("~~");
    collective.folder = folder;
    rows_.push_back(collective);
    for (TBaseCamera* item : main_.Items()) {
        if (!IsBulkSource(item, IncludeCamerasCheck->isChecked()))
            continue;
        const SegmentState& s = item->Segment;
        // File items lose their four-character extension in the file name; camera rows keep the
        // nickname.
        rows_.push_back(bulk::ItemRow(item->Identity.Nickname, dynamic_cast<TVIRKFILECAM*>(item) != nullptr,
                                      s.FirstFrame, s.LastFrame, s.SaveStart, s.SaveEnd, folder));
        sources_.push_back(item);
    }
    ConvListView->clear();
    // One empty tree item per row, filled by ShowAllRows; tree row i shows rows_[i].
    for (size_t i = 0; i < rows_.size(); ++i)
        new QTreeWidgetItem(ConvListView);
    ShowAllRows();
}

void TBulkFCForm::ShowRow(int row) {
    QTreeWidgetItem* cells = ConvListView->topLevelItem(row);
    if (cells == nullptr)
        return;
    const bulk::Row& r = rows_[row];
    // Blocks itemChanged, so that setting the check state here does not loop back into the handler
    // that copies it to the row.
    const QSignalBlocker quiet(ConvListView);
    cells->setCheckState(colName, r.checked ? Qt::Checked : Qt::Unchecked);
    cells->setText(colName, r.name);
    // The collective row has no recorded range.
    if (row == 0) {
        cells->setText(colKyfStart, QStringLiteral("~"));
        cells->setText(colKyfEnd, QStringLiteral("~"));
    } else {
        cells->setText(colKyfStart, QString::number(r.firstFrame));
        cells->setText(colKyfEnd, QString::number(r.lastFrame));
    }
    cells->setText(colConStart, QString::number(r.start));
    cells->setText(colConEnd, QString::number(r.end));
    cells->setText(colFormat, bulk::FormatText(r.format));
    cells->setText(colFilename, r.fileName);
    cells->setText(colSaveIn, r.folder);
    cells->setText(colStatus, r.status);
}

void TBulkFCForm::ShowAllRows() {
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        ShowRow(row);
}

void TBulkFCForm::ItemClosing(TBaseCamera* item) {
    const auto found = std::find(sources_.begin(), sources_.end(), item);
    if (found == sources_.end())
        return;
    // Plus one for the collective row ahead of the items.
    const int row = static_cast<int>(found - sources_.begin()) + 1;
    // During a run, Cancel NOW is raised and the thread joined only if an export thread exists;
    // while an overwrite question is pending there is none. The null entry makes StartExport and
    // the range store skip the item. The later queued ExportDone calls StopWorker again, which
    // then finds nothing to join.
    if (running_) {
        // The item goes right after this: its export lets go of it first, and the run ends.
        if (worker_.joinable()) {
            cancelNow_ = true;
            StopWorker();
        }
        *found = nullptr;
        rows_[row].status = kSkipped;
        ShowRow(row);
        return;
    }
    // While idle the list is rebuilt from the items: ranges survive, since they were stored into
    // the items, but file names, formats, folders and statuses return to their defaults.
    BuildRows();
}

// ---- cell windows -----------------------------------------------------------------------------------

void TBulkFCForm::CellClicked(int row, int column) {
    // No editing during a run, since each edit window changes rows the run is reading.
    if (running_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    switch (column) {
    case colConStart:
    case colConEnd:
        RangeWindow(row);
        break;
    case colFormat:
        // The format is chosen only on the collective row and applies to every row.
        if (row == 0)
            FormatWindow();
        break;
    case colFilename:
        // The collective row's file name cannot be changed.
        if (row > 0)
            FileNameWindow(row);
        break;
    case colSaveIn:
        FolderWindow(row);
        break;
    default:
        break;
    }
}

void TBulkFCForm::RangeWindow(int row) {
    const bulk::Row& r = rows_[row];
    const bool collective = row == 0;
    // The collective row is unbounded; an item row is limited to its recorded range.
    const int32_t lowest = collective ? std::numeric_limits<int>::min() : r.firstFrame;
    const int32_t highest = collective ? std::numeric_limits<int>::max() : r.lastFrame;
    auto* window = new TChangeSEFrame(r.name, r.start, r.end, lowest, highest, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::accepted, this, [this, row, window] {
        // Writes the row's range back into the item's segment, so it survives a rebuild. Null
        // (closed) items are skipped, and the main window's download range is reset when the item
        // is the current one.
        const auto store = [this](int i) {
            if (TBaseCamera* item = sources_[i - 1]) {
                item->Segment.SaveStart = rows_[i].start;
                item->Segment.SaveEnd = rows_[i].end;
                if (item == main_.CurrentItem() && main_.Hooks.ResetDownloadRange)
                    main_.Hooks.ResetDownloadRange();
            }
        };
        rows_[row].start = window->Start();
        rows_[row].end = window->End();
        if (row == 0) {
            for (int i = 1; i < static_cast<int>(rows_.size()); ++i) {
                // Example: 0..500 applied to an item recorded as 100..400 stores 100..400.
                bulk::ApplyCollectiveRange(rows_[i], window->Start(), window->End());
                store(i);
            }
        } else {
            store(row);
        }
        ShowAllRows();
    });
    window->open();
}

void TBulkFCForm::FormatWindow() {
    // All rows share one format, so row 0's format seeds the window.
    auto* window = new TBulkFrmtFrm(rows_[0].format, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::accepted, this, [this, window] {
        for (bulk::Row& row : rows_)
            row.format = window->FormatCode();
        ShowAllRows();
    });
    window->open();
}

void TBulkFCForm::FileNameWindow(int row) {
    auto* input = new QInputDialog(this);
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setWindowTitle(QStringLiteral("Change File Name"));
    input->setLabelText(QStringLiteral("New File Name"));
    input->setTextValue(rows_[row].fileName);
    // Emitted only on OK.
    connect(input, &QInputDialog::textValueSelected, this, [this, row](const QString& text) {
        const QString name = FileNamePart(text);
        // Text that is empty after cleaning keeps the old name; the bound check covers rows_
        // having shrunk through a rebuild while the window was open.
        if (!name.isEmpty() && row < static_cast<int>(rows_.size()))
            rows_[row].fileName = name;
        ShowRow(row);
    });
    input->open();
}

void TBulkFCForm::FolderWindow(int row) {
    const QString title = row == 0 ? QStringLiteral("Collective Save Path...")
                                   : rows_[row].name + QStringLiteral(" Save Path...");
    auto* chooser = new QFileDialog(this, title, rows_[row].folder);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(chooser, &QFileDialog::fileSelected, this, [this, row](const QString& chosen) {
        const QString folder = bulk::WithSeparator(chosen);
        if (row == 0) {
            // A collective folder overwrites every row's folder, including per-item choices made
            // before.
            for (bulk::Row& r : rows_)
                r.folder = folder;
        } else if (row < static_cast<int>(rows_.size())) {
            rows_[row].folder = folder;
        }
        ShowAllRows();
    });
    chooser->open();
}

// ---- the run -----------------------------------------------------------------------------------------

void TBulkFCForm::StartClick() {
    // Needs at least one item row besides the collective one.
    if (running_ || rows_.size() < 2)
        return;
    running_ = true;
    CloseBut->setEnabled(false);
    StartBut->setEnabled(false);
    // Both cancel flags are cleared for each new run.
    cancelAfterItem_ = false;
    cancelNow_ = false;
    PreviewImage->setScaledContents(true);
    rows_[0].status = kWorking;
    ShowRow(0);
    const int checked = static_cast<int>(
        std::count_if(rows_.begin() + 1, rows_.end(), [](const bulk::Row& r) { return r.checked; }));
    // At least 1, so the bar never gets an empty 0..0 range when nothing is ticked; done_ counts
    // every row that reaches RowDone.
    OverallProgress->setRange(0, std::max(checked, 1));
    OverallProgress->setValue(0);
    done_ = 0;
    ConvertFrom(1);
}

void TBulkFCForm::CancelClick() {
    if (running_)
        cancelAfterItem_ = true;
}

void TBulkFCForm::CancelNowClick() {
    if (running_)
        cancelNow_ = true;
}

void TBulkFCForm::ConvertFrom(int row) {
    // Unticked rows are skipped; reaching the end finishes the run.
    while (row < static_cast<int>(rows_.size()) && !rows_[row].checked)
        ++row;
    if (row >= static_cast<int>(rows_.size())) {
        EndRun();
        return;
    }
    rows_[row].status = kWorking;
    ShowRow(row);
    const QString target = bulk::TargetPath(rows_[row]);
    ProgressLabel->setText(QStringLiteral("Conversion Progress : ") + target);
    // Tests the file the export writes first, such as a sequence's first numbered image, rather
    // than the shown target path.
    if (!QFileInfo::exists(bulk::FirstWrittenFile(rows_[row]))) {
        StartExport(row);
        return;
    }
    // The question does not block; the run continues from its finished handler.
    QMessageBox* ask = ShowOperatorMessage(this, QMessageBox::Question,
                                           target + QStringLiteral(" Already Exists! Overwrite?"));
    ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    connect(ask, &QMessageBox::finished, this, [this, ask, row](int) {
        // Yes exports; No or closing the box skips, which also unticks the row.
        if (ask->clickedButton() == ask->button(QMessageBox::Yes))
            StartExport(row);
        else
            RowDone(row, kSkipped);
    });
}

void TBulkFCForm::StartExport(int row) {
    TBaseCamera* item = sources_[row - 1];
    const std::optional<review::ExportFormat> format = bulk::ExportFormatFor(rows_[row].format);
    // A closed item (nullptr) or a code with no export format is skipped.
    if (item == nullptr || !format) {
        RowDone(row, kSkipped);
        return;
    }
    const TVIRKRegistry& registry = VIRKRegistry();
    review::ExportRequest request;
    request.camera = item;
    // The path has no extension; the export adds its own.
    request.path = (rows_[row].folder + rows_[row].fileName).toStdString();
    request.format = *format;
    request.start = rows_[row].start;
    request.end = rows_[row].end;
    request.framesPerSecond = playRate_;
    request.codecFourCC = CodecFourCCText(registry.CodecFCC);
    request.codecQuality = registry.CodecQual;
    request.quiet = true;

    // Example: 100..350 gives 0..250 until the first progress report sets the range to the
    // export's own n.
    FileProgress->setRange(0, std::max(1, request.end - request.start));
    FileProgress->setValue(0);
    // The queued lambdas check this pointer, so a report arriving after the window is deleted does
    // nothing.
    QPointer<TBulkFCForm> self = this;
    review::ExportCallbacks callbacks;
    // Cancel NOW reaches the running export through this pointer; Cancel, which waits for the item
    // to finish, does not.
    callbacks.abort = &cancelNow_;
    // Called on the worker thread, so the widgets are updated through a queued call on the GUI
    // thread.
    callbacks.progress = [self](int k, int n, const std::string&) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, k, n] {
                if (self != nullptr) {
                    self->FileProgress->setRange(0, std::max(1, n));
                    self->FileProgress->setValue(k);
                }
            },
            Qt::QueuedConnection);
    };
    callbacks.showImage = [self](const QImage& image) {
        // A small copy made here: the item's own image changes with the next frame.
        QImage preview = image.scaledToWidth(kPreviewWidth, Qt::FastTransformation);
        QMetaObject::invokeMethod(
            self.data(),
            [self, preview = std::move(preview)] {
                if (self != nullptr)
                    self->PreviewImage->setPixmap(QPixmap::fromImage(preview));
            },
            Qt::QueuedConnection);
    };
    // worker_ must not be joinable when it is reassigned, since move-assigning over a joinable
    // std::thread calls std::terminate; ExportDone joins the previous thread before the next row
    // starts.
    worker_ = std::thread([self, row, request, callbacks] {
        const review::ExportResult result = review::ExportFrames(request, callbacks);
        // The result reaches the GUI thread queued; if the window has gone, it is dropped.
        QMetaObject::invokeMethod(
            self.data(),
            [self, row, result] {
                if (self != nullptr)
                    self->ExportDone(row, result);
            },
            Qt::QueuedConnection);
    });
}

void TBulkFCForm::ExportDone(int row, const review::ExportResult& result) {
    // The export has returned, so this join is short and frees worker_ for the next row.
    StopWorker();
    // A non-empty error is reported to the operator, and the row is marked "Failed" but stays
    // ticked.
    if (!result.error.empty()) {
        main_.TellOperator(TMessageKind::Error, QString::fromStdString(result.error));
        RowDone(row, QStringLiteral("Failed"));
    } else {
        RowDone(row, result.aborted ? kCancelled : kCompleted);
    }
}

void TBulkFCForm::RowDone(int row, const QString& status) {
    // Ignored once the run has ended.
    if (!running_)
        return;
    rows_[row].status = status;
    // A finished or refused row is not converted again; a cancelled one stays ticked.
    if (status == kCompleted || status == kSkipped)
        rows_[row].checked = false;
    ShowRow(row);
    // Counts every finished row, including skipped, failed and cancelled ones.
    OverallProgress->setValue(++done_);
    // Either cancel flag ends the run after this row.
    if (cancelAfterItem_ || cancelNow_) {
        EndRun();
        return;
    }
    // Pending events (the operator's clicks, repaints) run before the next row starts.
    QTimer::singleShot(0, this, [this, row] { ConvertFrom(row + 1); });
}

void TBulkFCForm::EndRun() {
    // Only the collective row records whether the run was cancelled.
    const bool cancelled = cancelAfterItem_ || cancelNow_;
    rows_[0].status = cancelled ? kCancelled : kCompleted;
    ShowRow(0);
    ProgressLabel->setText(QStringLiteral("Conversion Progress : FINISHED"));
    // Both bars are filled at the end, even after a cancel.
    FileProgress->setValue(FileProgress->maximum());
    OverallProgress->setValue(OverallProgress->maximum());
    running_ = false;
    CloseBut->setEnabled(true);
    StartBut->setEnabled(true);
    main_.TellOperator(TMessageKind::Information, QStringLiteral("Bulk Conversion Completed"));
    emit RunFinished();
}

void TBulkFCForm::StopWorker() {
    // Blocks the GUI thread until the export returns; ItemClosing raises cancelNow_ before calling
    // this.
    if (worker_.joinable())
        worker_.join();
}

void TBulkFCForm::closeEvent(QCloseEvent* event) {
    // Closing is refused during a run, since the worker and the queued calls still use the window.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TBulkFCForm::reject() {
    // Escape goes through reject(), so it is refused during a run as well.
    if (!running_)
        QDialog::reject();
}
