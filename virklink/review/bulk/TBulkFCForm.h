#pragma once
// The bulk conversion window "Format Conversion": several open items converted in one run, each
// with its own range, format, file name and folder, through the export engine. The sources are
// the open KYF file items and, while "Include Cameras" is ticked, the open 512 VIRK cameras.
//
// A run converts the ticked rows in order. Each export runs on a worker thread of this window
// (the item is not touched by anything else meanwhile: the window keeps Close disabled and
// stops the export when the item is closed); its progress and preview reach the window as
// queued calls. "Cancel" stops after the item in progress, "Cancel NOW" stops that item too
// (the frames written so far stay on disk).
//
// Threading: GUI thread, except the export itself (see above).

#include "virklink/review/bulk/BulkConversionRows.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseCamera;
class TVIRKMain;
namespace review {
struct ExportResult;
}

class TBulkFCForm : public QDialog {
    Q_OBJECT
public:
    enum Column {
        colName = 0,
        colKyfStart,
        colKyfEnd,
        colConStart,
        colConEnd,
        colFormat,
        colFilename,
        colSaveIn,
        colStatus,
        colCount
    };

    explicit TBulkFCForm(TVIRKMain& main, QWidget* parent = nullptr);
    ~TBulkFCForm() override;

    bool Running() const { return running_; }
    // Row 0 is the collective row; row i + 1 belongs to Sources()[i].
    const std::vector<bulk::Row>& Rows() const { return rows_; }
    const std::vector<TBaseCamera*>& Sources() const { return sources_; }
    // The frame rate written into the AVI files (the main window's play rate).
    int PlayRate() const { return playRate_; }

    // What a click on a cell does (the range, format, name and folder windows).
    void CellClicked(int row, int column);

    QCheckBox* IncludeCamerasCheck = nullptr;
    QTreeWidget* ConvListView = nullptr;
    QLabel* PreviewImage = nullptr;
    QLabel* ProgressLabel = nullptr;
    QProgressBar* FileProgress = nullptr;
    QProgressBar* OverallProgress = nullptr;
    QPushButton* StartBut = nullptr;
    QPushButton* CancelBut = nullptr;
    QPushButton* CancelNowBut = nullptr;
    QPushButton* CloseBut = nullptr;

public slots:
    void StartClick();
    void CancelClick();
    void CancelNowClick();

signals:
    // The run ended (every row done, or cancelled); "Bulk Conversion Completed" is shown.
    void RunFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildRows();
    void ShowRow(int row);
    void ShowAllRows();
    void ItemClosing(TBaseCamera* item);

    void RangeWindow(int row);
    void FormatWindow();
    void FileNameWindow(int row);
    void FolderWindow(int row);

    // The run: the next ticked row from `row` on, the overwrite question, the export.
    void ConvertFrom(int row);
    void StartExport(int row);
    void ExportDone(int row, const review::ExportResult& result);
    void RowDone(int row, const QString& status);
    void EndRun();
    void StopWorker();

    TVIRKMain& main_;
    std::vector<bulk::Row> rows_;
    std::vector<TBaseCamera*> sources_;
    int playRate_ = 25;
    bool running_ = false;
    bool cancelAfterItem_ = false;
    std::atomic<bool> cancelNow_{false};
    int done_ = 0;
    std::thread worker_;
};
