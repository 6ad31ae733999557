#pragma once
// The Auto Tracking window: the tracking points of the current recording (placing, moving,
// confirming, deleting), the frame-by-frame tracking run driven by a timer on the GUI thread
// (one frame per timer shot, so the window and the Stop button stay live), and the "Results"
// page with the quick graph and the CSV and spreadsheet exports.
//
// Threading: GUI thread only.

#include "virklink/analysis/tracking/TTrackingSession.h"
#include "virklink/analysis/tracking/TrackResults.h"
#include "virklink/analysis/tracking/ui/TQuickGraphFrm.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseCamera;
class TQRZShape;
class TVIRKMain;

class TAutoTrackForm : public QWidget {
    Q_OBJECT
public:
    explicit TAutoTrackForm(TVIRKMain& main, QWidget* parent = nullptr);
    ~TAutoTrackForm() override;

    // The points of the current item (nullptr without one).
    tracking::TTrackingSession* Session();
    int CurrentPoint() const { return currentPoint_; }
    int ShownFrame() const;
    // Shows `frame` of the current item on the main image (as the playback would).
    bool ShowFrame(int frame);
    // Where a frame position lies on the main image control, and back.
    QPointF ToScreen(double x, double y) const;
    QPointF ToImage(const QPointF& screen) const;
    TQRZShape* Marker(int index) const;
    TQuickGraphFrm* Graph() const { return graph_; }
    // The message panel's lines.
    QString PanelText() const;
    // Exports of the current point to `path` (what the save dialogs call); "" or the error.
    QString ExportCsv(const QString& path);
    QString ExportXlsx(const QString& path);
    // The result settings of the current item.
    tracking::ResultSettings CurrentResultSettings() const;

    // Controls, under the names the operators' notes use.
    QTabWidget* Pages = nullptr;
    QTreeWidget* PointList = nullptr;
    QToolButton* PlaceButtons[4] = {}; // Quadrant, Light Spot, Dark Spot, Correlation
    QToolButton* TargetButtons[3] = {};
    QPushButton* ConfirmBut = nullptr;
    QPushButton* UndoBut = nullptr;
    QPushButton* DeletePointBut = nullptr;
    QPushButton* DeleteDataBut = nullptr;
    QPushButton* SettingsBut = nullptr;
    QPushButton* AutoTrackBut = nullptr;
    QFrame* MessagePanel = nullptr;
    QLabel* MessageLine = nullptr;
    QLabel* FrameLine = nullptr;
    QLabel* PercentLine = nullptr;
    QLabel* ScoreLine = nullptr;
    QProgressBar* Progress = nullptr;
    // Results page.
    QPushButton* ResultButtons[5] = {}; // Position, Displacement, Velocity, Acceleration, RPM
    QPushButton* CsvBut = nullptr;
    QPushButton* ExcelBut = nullptr;
    QToolButton* OriginBut = nullptr;
    QToolButton* AxisButtons[3] = {}; // X, Y against time, Y against X
    QRadioButton* YUpBut = nullptr;
    QRadioButton* YDownBut = nullptr;
    QLabel* OriginBox = nullptr;

    // Actions (the buttons call them; tests too).
    void ClickImage(const QPointF& imagePosition);
    void Confirm();
    void Undo();
    void DeletePoint();       // asks first
    void DeleteTrackedData(); // asks first
    void Settings();          // the point settings window
    void SetAutoTrack(bool on);
    void PlotResult(int kind); // 1 position .. 5 RPM

signals:
    // A run paused for the user, finished or stopped (tests and the status line follow it).
    void RunStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class FrameSource;
    struct Markers;

    void BuildPointsPage(QWidget* page);
    void BuildResultsPage(QWidget* page);
    void CurrentItemChanged(TBaseCamera* item);
    void ItemClosing(TBaseCamera* item);
    void FrameShown(TBaseCamera* item, int32_t frame);
    void ChoosePlacingTool(int tool, bool on);
    void RebuildList();
    void RefreshStatuses();
    void RedrawMarkers();
    void SelectionChanged();
    void MarkerDragStarted(int index);
    void MarkerDragMoved(int index);
    void MarkerDragEnded(int index, bool back);
    void RunStep();
    void ShowPanel(int code, const QString& message);
    void RunEnded();
    void SetResultsEnabled(bool on);
    void ExportWithDialog(bool csv);
    void Ask(const QString& text, const std::function<void()>& yes, const std::function<void()>& no = {});
    void Tell(const QString& text, bool error = false);

    TVIRKMain& main_;
    TBaseCamera* camera_ = nullptr;
    std::map<TBaseCamera*, std::unique_ptr<tracking::TTrackingSession>> sessions_;
    std::unique_ptr<FrameSource> source_;
    std::vector<std::unique_ptr<Markers>> markers_;
    int currentPoint_ = -1;
    int placingTool_ = -1;
    int axisMode_ = 0;
    QTimer stepTimer_;
    bool inStep_ = false;
    QPointer<TQuickGraphFrm> graph_;
    QPointer<QWidget> view_; // the main image control
};
