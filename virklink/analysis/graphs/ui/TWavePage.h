#pragma once
// The "Wave Inserter" page of the main window and the graph windows it opens.
//
// The page sets the waveform inserter of a VIRK camera up ("WI Mode", "Analog Range",
// "Apply", "&Reset"), shows the chosen analog channel live on a scope and the sixteen digital
// inputs on lamps, and plots the recorded analog channels of the marked range in TABgraph
// windows. It keeps the open graph windows and moves their time cursors whenever the main
// window shows a frame (TVIRKMain::FrameShown). It also owns the live histogram window
// (the main window's ShowHistogram hook) and feeds it after every live frame while visible.
//
// It plugs into the main window like the record workflow: created once in app/main.cpp, a
// child of the main window, it chains the ShowItemSettings and ShowHistogram hooks.
//
// Threading: GUI thread only.

#include "virklink/mainwindow/TDigitalInputLamps.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TABgraph;
class TBaseCamera;
class THisto;
class TVIRKMain;

// The live scope: one line on a 0..100 scale scrolling to the left, with a base line.
class TWaveScope : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPoints = 200;
    explicit TWaveScope(QWidget* parent = nullptr);
    void Clear();
    void SetRunning(bool on) { running_ = on; }
    bool Running() const { return running_; }
    // Adds a value (0..100) when running.
    void SetLine(int value);
    void SetBaseLine(int value);
    int BaseLine() const { return baseLine_; }
    // The newest value, -1 when none.
    int Last() const { return values_.empty() ? -1 : values_.back(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> values_;
    int baseLine_ = 1;
    bool running_ = false;
};

class TWavePage : public QWidget, public TDigitalInputLamps {
    Q_OBJECT
public:
    // Puts the page into the main window's page control and installs the hooks.
    explicit TWavePage(TVIRKMain& main);
    ~TWavePage() override;

    // ---- the page's controls, under the names of the operators' notes ----------------------
    QGroupBox* Settings = nullptr;
    QComboBox* WIModeCombo = nullptr;
    QComboBox* AnalogRangeCombo = nullptr;
    QComboBox* DigitalStateCombo = nullptr;
    QComboBox* ApplyToCombo = nullptr;
    QComboBox* SamplesCombo = nullptr;
    QPushButton* ApplyBut = nullptr;
    QPushButton* ResetBut = nullptr;
    QToolButton* LiveMonitorBut = nullptr;
    std::array<QToolButton*, 4> LiveChannelBut{};
    std::array<QPushButton*, 4> PlotBut{};
    QCheckBox* SubSampledCheck = nullptr;
    TWaveScope* JvSimScope1 = nullptr;
    std::array<QLabel*, 16> DigitalLamps{};

    // ---- the tables of the page ---------------------------------------------------------------
    // Channel count and range code of the entries of "WI Mode" and "Analog Range".
    static int32_t ChannelsOfMode(int index);
    static int32_t RangeOfIndex(int index);
    // The samples-per-frame list of a channel count.
    static std::vector<int32_t> SamplesListFor(int32_t channels);
    // The series a live channel button (1..4) or a plot button (1..4) shows for a channel count.
    static int SeriesOfLiveButton(int button, int32_t channels);
    static int SeriesOfPlotButton(int button, int32_t channels);
    // The scope value of a raw 12-bit sample.
    static int ScopeValue(uint16_t raw);

    // ---- commands -----------------------------------------------------------------------------
    void ApplyClick();
    void ResetClick();
    // Plot button n (1..4): loads the series when needed and opens a graph window; the window,
    // or null when nothing could be plotted (a message says why).
    TABgraph* PlotClick(int n);
    void LiveMonitorClick(bool down);
    void SubSampledClick();

    // ---- what the page shows ----------------------------------------------------------------
    bool LampOn(int bit) const;
    void ShowDigitalInputs(uint16_t word) override { ShowLamps(word); }
    int LiveSeries() const { return liveSeries_; }
    std::vector<TABgraph*> Graphs() const;
    THisto* Histogram() const { return histo_; }
    // True while the page is one of the main window's visible tabs.
    bool PageShown() const;

    // Per live frame of `item` (the live thread's frame-shown callback).
    void LiveFrame(TBaseCamera& item);
    // A frame of `item` was shown (playback): graph cursors and digital lamps.
    void FrameShown(TBaseCamera& item, int32_t frame);

private:
    void BuildPage();
    void ModeChanged(int index);
    void ShowLamps(uint16_t word);
    void ShowButtonsFor(int32_t channels);
    void ItemChanged(TBaseCamera* item);
    void Tell(const QString& text);

    TVIRKMain& main_;
    std::vector<QPointer<TABgraph>> graphs_;
    THisto* histo_ = nullptr;
    int liveSeries_ = 0;
    uint16_t lamps_ = 0;
};
