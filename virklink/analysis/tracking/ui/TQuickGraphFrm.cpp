/*
 * Shows one x against y line chart in its own window kept above others, rebuilt from scratch on
 * each Plot call. Plot drops the previous series and axes, splits the points into separate series
 * at each missing value, fits both axes to the present points, then shows and raises the window.
 * SegmentCount reports how many series the last Plot produced.
 */
#include "virklink/analysis/tracking/ui/TQuickGraphFrm.h"

#include "virklink/analysis/tracking/TrackResults.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

// Qt::Window makes it a top-level window even with a parent.
TQuickGraphFrm::TQuickGraphFrm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Graph Form"));
    chart_ = new QChart;
    chart_->legend()->hide();
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(640, 420);
}

void TQuickGraphFrm::Plot(const std::vector<float>& x, const std::vector<float>& y, const QString& title,
                          const QString& xLabel, const QString& yLabel, const QString& caption) {
    chart_->removeAllSeries();
    // removeAxis hands the axis back to the caller.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    auto* axisX = new QValueAxis;
    auto* axisY = new QValueAxis;
    axisX->setTitleText(xLabel);
    axisY->setTitleText(yLabel);
    chart_->addAxis(axisX, Qt::AlignBottom);
    chart_->addAxis(axisY, Qt::AlignLeft);
    // Qt Charts has no null value: each run of present points is a series of its own.
    double minX = 0, maxX = 1, minY = 0, maxY = 1;
    bool any = false;
    QLineSeries* run = nullptr;
    // Points beyond the shorter vector are not plotted.
    const size_t n = std::min(x.size(), y.size());
    for (size_t k = 0; k < n; ++k) {
        // A missing value ends the current series: y values 1, missing, 3, 4 give two series, one
        // of one point and one of two.
        if (!tracking::Present(x[k]) || !tracking::Present(y[k])) {
            run = nullptr;
            continue;
        }
        if (run == nullptr) {
            run = new QLineSeries;
            chart_->addSeries(run);
            run->attachAxis(axisX);
            run->attachAxis(axisY);
        }
        run->append(x[k], y[k]);
        // The first present point sets both ends of each range; with none, the axes stay 0 to 1.
        minX = any ? std::min<double>(minX, x[k]) : x[k];
        maxX = any ? std::max<double>(maxX, x[k]) : x[k];
        minY = any ? std::min<double>(minY, y[k]) : y[k];
        maxY = any ? std::max<double>(maxY, y[k]) : y[k];
        any = true;
    }
    // A single point at (5, 2) gives ranges of 5 to 6 and 2 to 3.
    if (maxX <= minX)
        maxX = minX + 1;
    if (maxY <= minY)
        maxY = minY + 1;
    axisX->setRange(minX, maxX);
    axisY->setRange(minY, maxY);
    chart_->setTitle(title);
    setWindowTitle(caption);
    show();
    raise();
}

int TQuickGraphFrm::SegmentCount() const {
    return static_cast<int>(chart_->series().size());
}
