#pragma once
// The quick graph of one result series of a tracking point: x against y with gaps where either
// is missing, a title and two axis labels. One window per Auto Tracking window, reused.
//
// Threading: GUI thread only.

#include <QWidget>

#include <vector>

class QChart;
class QChartView;

class TQuickGraphFrm : public QWidget {
    Q_OBJECT
public:
    explicit TQuickGraphFrm(QWidget* parent = nullptr);

    // Replaces the plot: points where x or y is the missing value break the line.
    void Plot(const std::vector<float>& x, const std::vector<float>& y, const QString& title,
              const QString& xLabel, const QString& yLabel, const QString& caption);
    QChart* Chart() const { return chart_; }
    // Pieces of line drawn (one per run of present points).
    int SegmentCount() const;

private:
    QChart* chart_;
    QChartView* view_;
};
