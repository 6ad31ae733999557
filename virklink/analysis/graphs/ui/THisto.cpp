/*
 * Shows a camera's 256-bin histograms as filled area charts in a small window that stays on top.
 * The constructor creates one area series per data set, all hidden, and a reusable 256-point
 * buffer. ShowHistograms shows the chosen sets, refills each through the buffer with one
 * replace(), and moves the y axis only when the counts leave its band. Points reads back what a
 * visible set holds, and closing only hides the window so it can be shown again.
 */
#include "virklink/analysis/graphs/ui/THisto.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QCloseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

THisto::THisto(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Histogram"));
    resize(420, 260);
    chart_ = new QChart;
    chart_->setTheme(QChart::ChartThemeDark);
    chart_->legend()->hide();
    chart_->setMargins(QMargins(2, 2, 2, 2));
    auto* x = new QValueAxis;
    x->setRange(0, 255);
    x->setLabelFormat(QStringLiteral("%d"));
    y_ = new QValueAxis;
    y_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    const std::array<QColor, 4> colours = {QColor(Qt::white), QColor(Qt::red), QColor(Qt::green),
                                           QColor(Qt::blue)};
    // Index k is the data set: 0 luminance in white, then red, green and blue, the order
    // ShowHistograms and Points also use; luminance is less transparent because it is never shown
    // together with the colours, which overlap.
    for (std::size_t k = 0; k < 4; ++k) {
        upper_[k] = new QLineSeries(this);
        areas_[k] = new QAreaSeries(upper_[k]);
        QColor fill = colours[k];
        fill.setAlpha(k == 0 ? 200 : 120);
        areas_[k]->setBrush(fill);
        areas_[k]->setPen(QPen(colours[k], 1));
        chart_->addSeries(areas_[k]);
        areas_[k]->attachAxis(x);
        areas_[k]->attachAxis(y_);
        areas_[k]->setVisible(false);
    }
    view_ = new QChartView(chart_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // ShowHistograms writes indices 0 to 255 of this buffer in place, so it must hold 256 points
    // before the first call.
    buffer_.resize(256);
}

void THisto::ShowHistograms(const Counts& red, const Counts& green, const Counts& blue,
                            const Counts& luminance, int selection) {
    if (!isVisible())
        return;
    const std::array<const Counts*, 4> sets = {&luminance, &red, &green, &blue};
    std::array<bool, 4> shown{};
    // Selection 4 shows the three colours, 0 to 3 shows that one set, and any other number falls
    // back to luminance.
    if (selection == RedGreenBlue)
        shown = {false, true, true, true};
    else if (selection >= Luminance && selection <= Blue)
        shown[static_cast<std::size_t>(selection)] = true;
    else
        shown[0] = true;
    // Starting at 1 gives a scale of at least 2 when every count is zero; the first call always
    // sets the range because yMax_ starts at 0.
    int32_t highest = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        if (areas_[k]->isVisible() != shown[k])
            areas_[k]->setVisible(shown[k]);
        if (!shown[k])
            continue;
        const Counts& c = *sets[k];
        for (int i = 0; i < 256; ++i) {
            buffer_[i] = QPointF(i, c[static_cast<std::size_t>(i)]);
            highest = std::max(highest, c[static_cast<std::size_t>(i)]);
        }
        upper_[k]->replace(buffer_);
    }
    // The scale moves in 1-2-5 steps and only when the counts outgrow it or fall below a
    // third of it: a new axis range lays the chart out again, which would cost more than the
    // counts themselves at every live frame.
    if (highest > yMax_ || highest * 3 < yMax_) {
        // Steps through 1, 2, 5, 10, 20, 50, 100 until 10% headroom fits: a highest count of 130
        // needs 143 and gives 200, and the range then stays until a count passes 200 or every
        // count falls to 66 or below.
        double nice = 1.0;
        while (nice < highest * 1.1)
            nice *= (std::fmod(std::log10(nice), 1.0) < 0.2   ? 2.0
                     : std::fmod(std::log10(nice), 1.0) < 0.5 ? 2.5
                                                              : 2.0);
        yMax_ = nice;
        y_->setRange(0, yMax_);
    }
    ++updates_;
}

QList<QPointF> THisto::Points(int k) const {
    if (k < 0 || k > 3 || !areas_[static_cast<std::size_t>(k)]->isVisible())
        return {};
    return upper_[static_cast<std::size_t>(k)]->points();
}

// Ignoring the close keeps the window and its series alive, so the histogram hook can show it
// again.
void THisto::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}
