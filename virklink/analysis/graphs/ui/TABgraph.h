#pragma once
// The time-history graph window: one or more channels (TABChannel, owned here) against time on
// a chart with a legend panel per channel, a time cursor the main window keeps in step with the
// frame shown, a list view of the samples, channel moves between windows by dragging, the axis
// and scaling dialogs, printing, PNG/SVG/PDF export, the clipboard image and the T/HIS export.
//
// Drawing: the chart never holds a channel's whole series. Whenever the visible time range or
// the plot width changes, each channel is decimated to the first/min/max/last sample of every
// pixel column (Decimation.h), so a window with millions of samples redraws in milliseconds.
// Gaps (the -1.0 marker, or samples beyond a shorter channel) split a channel into runs, each a
// line series of the channel's colour.
//
// Every question to the operator (file, font, rename, axis and scaling dialogs) is a window
// opened with open(); the answer arrives as a signal, so the GUI thread never waits. Messages
// are shown without waiting for the operator.
//
// Threading: GUI thread only.

#include "virklink/analysis/graphs/GraphLayout.h"
#include "virklink/analysis/graphs/TABChannel.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractTableModel;
class QChart;
class QChartView;
class QFrame;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QValueAxis;
class QVBoxLayout;
class TGraphChartView;
class TLegendPanel;
class TTrashCan;

class TABgraph : public QWidget {
    Q_OBJECT
public:
    enum class TCursorStyle { VerticalLine, CrossHair, Rectangle };
    enum class TAxisId { X, LeftY, RightY };

    explicit TABgraph(QWidget* parent = nullptr);
    ~TABgraph() override;

    // ---- what the main window does --------------------------------------------------------
    // Takes ownership; a channel without a colour gets the next one of the table.
    void AddChannel(std::unique_ptr<TABChannel> channel);
    // The time cursor at `seconds` (the frame shown / frame rate).
    void SetTimeCursor(double seconds);

    // ---- what the window holds ------------------------------------------------------------
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    const TABChannel& Channel(int i) const { return *channels_[static_cast<std::size_t>(i)]; }
    bool IsSelected(int i) const;
    void SetSelected(int i, bool selected);
    int32_t LargestSampleCount() const { return largestCount_; }
    // The sample index the cursor is at for channel i (negative before its start).
    int64_t CursorIndex(int i) const;
    double CursorTime() const { return cursorTime_; }
    TCursorStyle CursorStyle() const { return cursorStyle_; }
    void SetCursorStyle(TCursorStyle style);
    // The legend read-outs of channel i.
    QString LegendY(int i) const;
    QString LegendX(int i) const;
    QChart* Chart() const { return chart_; }
    QChartView* ChartView() const;
    QValueAxis* Axis(TAxisId axis) const;
    QTableView* ListView() const { return list_; }
    QString ListTitle() const;
    QTabWidget* Pages() const { return pages_; }
    int Decimals() const { return decimals_; }
    // The chart's lines of channel i (one per run between gaps) as drawn now.
    std::vector<std::vector<QPointF>> DrawnRuns(int i) const;

    // ---- commands (tool buttons and the pop-up menu) ----------------------------------------
    void SetZoomEnabled(bool on);
    bool ZoomEnabled() const { return zoom_; }
    void SetZoomScrolling(bool on) { zoomScrolling_ = on; }
    // Zooms to the time range [from, to] (the chart's rubber band does the same).
    void ZoomTo(double from, double to);
    void UndoZoom();
    void InvertSelected();
    void Rename(const QString& title);
    void RemoveSelected();
    // Copies every selected channel of `source` into this window; dropping a window onto
    // itself is refused with a message.
    void DropFrom(TABgraph& source);
    // The axis dialog's answer: the label, and either a manual range or automatic scaling.
    void SetAxis(TAxisId axis, const QString& label, bool manual, double min, double max);
    // The scaling dialog's answer for channel i.
    void ScaleChannel(int i, const QString& timeUnit, double timeFactor, const QString& valueUnit,
                      double valueFactor);
    // The chart as PNG (any size) or SVG, or PDF, chosen by the file suffix; false with
    // `error` on failure.
    bool SaveImage(const QString& path, QSize size, QString* error = nullptr);
    QImage RenderImage(QSize size);
    void CopyImageToClipboard();

    // The dialogs, opened without waiting.
    void OpenExportGraphDialog();
    void OpenPrintDialog();
    void OpenListFontDialog();
    void OpenRenameDialog();
    void OpenScaleDialogs();
    void OpenAxisDialog(TAxisId axis);
    // Every channel in turn: a save dialog, then its T/HIS file.
    void ExportTHis();

    // Redraws the channels for the visible range (called on every zoom and resize).
    void RedrawSeries();

signals:
    // The window is closing; it is freed right after.
    void Closing(TABgraph* window);
    // A message was shown to the operator (also logged).
    void MessageShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TGraphChartView;
    friend class TTrashCan;
    friend class TLegendPanel;

    void BuildWindow();
    void Rebuild();
    void RebuildChart();
    void RebuildLegend();
    void RebuildList();
    void UpdateCursorGraphics();
    void UpdateReadouts();
    void ShowMessage(bool error, const QString& text);
    void ShowPopupMenu(const QPoint& globalPos);
    void ExportNext(std::size_t index);
    void FullRanges(double& x0, double& x1, double& left0, double& left1, double& right0,
                    double& right1) const;

    std::vector<std::unique_ptr<TABChannel>> channels_;
    std::vector<bool> selected_;
    std::vector<TLegendPanel*> legend_;
    int32_t largestCount_ = 0;
    int decimals_ = 2;
    bool zoom_ = false;
    bool zoomScrolling_ = false;
    bool redrawing_ = false;
    double cursorTime_ = 0.0;
    TCursorStyle cursorStyle_ = TCursorStyle::VerticalLine;
    TAxisLayout axes_;
    struct ManualRange {
        bool manual = false;
        double min = 0, max = 0;
    };
    ManualRange manual_[3];

    QTabWidget* pages_ = nullptr;
    QChart* chart_ = nullptr;
    TGraphChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisLeft_ = nullptr;
    QValueAxis* axisRight_ = nullptr;
    std::vector<std::vector<class QLineSeries*>> series_; // per channel, one per run
    std::vector<class QLineSeries*> referenceLines_;
    QGraphicsLineItem* cursorLine_ = nullptr;
    QGraphicsLineItem* cursorCross_ = nullptr;
    QGraphicsRectItem* cursorRect_ = nullptr;
    QVBoxLayout* legendLayout_ = nullptr;
    TTrashCan* trash_ = nullptr;
    QLabel* listTitle_ = nullptr;
    QTableView* list_ = nullptr;
    QAbstractTableModel* listModel_ = nullptr;
    QToolButton* zoomButton_ = nullptr;
    QToolButton* scrollButton_ = nullptr;
};
