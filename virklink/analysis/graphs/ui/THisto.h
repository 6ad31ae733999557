#pragma once
// The live histogram window: an area chart of the 256 counts of the camera's luminance (or
// red, green, blue) histogram, refreshed after every live frame while it is visible. A tool
// window on top of the main window; closing it only hides it.
//
// Cost per live frame: the counts go into the existing area series with one replace() of 256
// points, the y scale changes only in coarse steps; nothing happens while the window is hidden.
//
// Threading: GUI thread only.

#include <QWidget>

#include <array>
#include <cstdint>

class QAreaSeries;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

class THisto : public QWidget {
    Q_OBJECT
public:
    // What the window shows: 0 luminance (what the application uses), 1 red, 2 green, 3 blue,
    // 4 red, green and blue together.
    enum Selection { Luminance = 0, Red, Green, Blue, RedGreenBlue };
    using Counts = std::array<int32_t, 256>;

    explicit THisto(QWidget* parent = nullptr);

    // The camera's four histograms; ignored while the window is hidden.
    void ShowHistograms(const Counts& red, const Counts& green, const Counts& blue, const Counts& luminance,
                        int selection = Luminance);
    // The points of data set k (0 white/luminance, 1 red, 2 green, 3 blue) as last shown.
    QList<QPointF> Points(int k) const;
    int Updates() const { return updates_; }
    QChartView* View() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* y_ = nullptr;
    std::array<QLineSeries*, 4> upper_{};
    std::array<QAreaSeries*, 4> areas_{};
    QList<QPointF> buffer_;
    int updates_ = 0;
    double yMax_ = 0.0; // the y axis's upper end
};
