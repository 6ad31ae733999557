/*
 * Drives the wave inserter page of the main window: its settings are written to a VIRK camera and
 * read back from the current item, its scope and sixteen lamps follow live frames, and its plot
 * buttons load the marked range's wave data into new graph windows. The page sits hidden in the
 * main window's tab control until ItemChanged shows it for a suitable item. Shown frames move the
 * time cursor of every graph the page opened, and graphs are held by guarded pointers so a closed
 * one drops out.
 */
#include "virklink/analysis/graphs/ui/TWavePage.h"

#include "virklink/analysis/graphs/TABChannel.h"
#include "virklink/analysis/graphs/ui/TABgraph.h"
#include "virklink/analysis/graphs/ui/THisto.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/settings/LogHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Index i of the mode combo maps to the channel count kModeChannels[i], 0 being OFF, and index i
// of the range combo to kRangeCodes[i]; ResetClick runs both lookups in reverse.
constexpr std::array<int32_t, 4> kModeChannels = {0, 1, 2, 4};
constexpr std::array<int32_t, 6> kRangeCodes = {5, 10, 20, 25, 50, 100};

// Codes above 24 are the bipolar ranges: the scope's base line sits in the middle.
int BaseLineFor(int32_t rangeCode) {
    // On the scope's 0 to 100 scale, the three ± entries of the range combo get a base line of 50
    // and the others 1.
    return rangeCode > 24 ? 50 : 1;
}

// Null shows no page; a VIRK camera always does, and a KYF file only when its model code parses as
// a number below 14, so a non-numeric code hides the page.
bool ShowsPageFor(const TBaseCamera* item) {
    if (item == nullptr)
        return false;
    const TItemKind kind = ItemKindOf(*item);
    if (kind == TItemKind::VirkCamera)
        return true;
    if (kind != TItemKind::KyfFile)
        return false;
    bool ok = false;
    const int code = item->Identity.ModelCode.toInt(&ok);
    return ok && code < 14;
}

} // namespace

// ---- scope --------------------------------------------------------------------------------------

TWaveScope::TWaveScope(QWidget* parent) : QWidget(parent) {
    setMinimumSize(220, 110);
    setObjectName(QStringLiteral("JvSimScope1"));
}

void TWaveScope::Clear() {
    values_.clear();
    update();
}

void TWaveScope::SetLine(int value) {
    // Values arriving while the scope is stopped are dropped, not queued.
    if (!running_)
        return;
    values_.push_back(std::clamp(value, 0, 100));
    // Keeps only the newest kPoints values, dropping the oldest, so the trace scrolls left.
    if (values_.size() > static_cast<std::size_t>(kPoints))
        values_.erase(values_.begin());
    update();
}

void TWaveScope::SetBaseLine(int value) {
    baseLine_ = std::clamp(value, 0, 100);
    update();
}

void TWaveScope::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const double w = width() - 1, h = height() - 1;
    // Maps 0 to the bottom edge and 100 to the top edge.
    auto yOf = [h](int v) { return h - v * h / 100.0; };
    p.setPen(QColor(0, 90, 0));
    for (int k = 1; k < 10; ++k) {
        p.drawLine(QPointF(w * k / 10, 0), QPointF(w * k / 10, h));
        p.drawLine(QPointF(0, h * k / 10), QPointF(w, h * k / 10));
    }
    p.setPen(QColor(0, 160, 255));
    p.drawLine(QPointF(0, yOf(baseLine_)), QPointF(w, yOf(baseLine_)));
    p.setPen(QPen(QColor(0, 255, 0), 1));
    const std::size_t n = values_.size();
    for (std::size_t i = 1; i < n; ++i) {
        // The newest value sits at the right edge and each older one w/(kPoints-1) further left,
        // so a full buffer spans the width exactly and a shorter one starts part way across.
        const double x0 = w - (n - i) * w / (kPoints - 1), x1 = w - (n - 1 - i) * w / (kPoints - 1);
        p.drawLine(QPointF(x0, yOf(values_[i - 1])), QPointF(x1, yOf(values_[i])));
    }
}

// ---- page ---------------------------------------------------------------------------------------

int32_t TWavePage::ChannelsOfMode(int index) {
    // Any index outside the combo gives 0 channels, the OFF mode.
    return index >= 0 && index < 4 ? kModeChannels[static_cast<std::size_t>(index)] : 0;
}

int32_t TWavePage::RangeOfIndex(int index) {
    // Any index outside the combo falls back to the first range code.
    return index >= 0 && index < 6 ? kRangeCodes[static_cast<std::size_t>(index)] : 5;
}

// The samples-per-frame choices for a channel count, largest first; the largest times the channel
// count is 40 in each case, and OFF or any other count gets the single choice 0.
std::vector<int32_t> TWavePage::SamplesListFor(int32_t channels) {
    switch (channels) {
    case 1:
        return {40, 32, 24, 16, 8, 1};
    case 2:
        return {20, 16, 12, 8, 4, 1};
    case 4:
        return {10, 8, 6, 4, 2, 1};
    default:
        return {0};
    }
}

// Maps a live channel button to the sample set it reads: with two channels only buttons 1 and 3
// are shown and 3 reads set 2, while with four channels buttons 2 and 3 read sets 2 and 1.
int TWavePage::SeriesOfLiveButton(int button, int32_t channels) {
    switch (button) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return channels == 2 ? 2 : 1;
    default:
        return 3;
    }
}

// Differs from the live mapping only for button 2 under two channels, a button ShowButtonsFor
// hides.
int TWavePage::SeriesOfPlotButton(int button, int32_t channels) {
    switch (button) {
    case 1:
        return 0;
    case 2:
        return channels == 2 ? 1 : 2;
    case 3:
        return channels == 2 ? 2 : 1;
    default:
        return 3;
    }
}

int TWavePage::ScopeValue(uint16_t raw) {
    // Scales a 12-bit reading onto the scope's 0 to 100: 2048 gives 50 and 4095 gives 100; a
    // larger reading exceeds 100 and is clamped by SetLine.
    return static_cast<int>(std::lround(raw / 4095.0 * 100.0));
}

TWavePage::TWavePage(TVIRKMain& main) : QWidget(&main), main_(main) {
    setObjectName(QStringLiteral("WaveInserterPage"));
    BuildPage();
    // The histogram window is parented to the main window rather than the page, so it floats above
    // the main window whichever tab is shown.
    histo_ = new THisto(&main_);

    QTabWidget* pages = main_.PageControl();
    pages->addTab(this, QStringLiteral("Wave Inserter"));
    // The tab starts hidden; the ItemChanged call at the end decides whether it shows.
    pages->setTabVisible(pages->indexOf(this), false);

    TWindowHooks& hooks = main_.Hooks;
    // Captures the hook already installed and calls it first, so earlier reactions to showing item
    // settings still run before the page reloads from the item.
    hooks.ShowItemSettings = [this, previous = hooks.ShowItemSettings] {
        if (previous)
            previous();
        ResetClick();
    };
    hooks.ShowHistogram = [this] {
        histo_->show();
        histo_->raise();
    };
    connect(&main_, &TVIRKMain::CurrentItemChanged, this, &TWavePage::ItemChanged);
    connect(&main_, &TVIRKMain::LiveFrameShown, this, [this](TBaseCamera* camera) {
        if (camera != nullptr)
            LiveFrame(*camera);
    });
    connect(&main_, &TVIRKMain::FrameShown, this, [this](TBaseCamera* item, int32_t frame) {
        if (item != nullptr)
            FrameShown(*item, frame);
    });
    ItemChanged(main_.CurrentItem());
}

// The graphs are children of the main window, so the page deletes the ones still open; a closed
// graph's pointer is null and deleting it does nothing.
TWavePage::~TWavePage() {
    for (const QPointer<TABgraph>& g : graphs_)
        delete g.data();
}

void TWavePage::BuildPage() {
    auto* layout = new QVBoxLayout(this);

    Settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto* form = new QFormLayout(Settings);
    WIModeCombo = new QComboBox(Settings);
    WIModeCombo->addItems({QStringLiteral("OFF"), QStringLiteral("1 Channel Analog - 4 Digital Bits"),
                           QStringLiteral("2 Channel Analog - 8 Digital Bits"),
                           QStringLiteral("4 Channel Analog - 16 Digital Bits")});
    AnalogRangeCombo = new QComboBox(Settings);
    AnalogRangeCombo->addItems({QStringLiteral("0 -- 5 v"), QStringLiteral("0 -- 10 v"),
                                QStringLiteral("0 -- 20 v"), QStringLiteral("\u00b1 2.5 v"),
                                QStringLiteral("\u00b1 5.0 v"), QStringLiteral("\u00b1 10.0 v")});
    DigitalStateCombo = new QComboBox(Settings);
    DigitalStateCombo->addItems({QStringLiteral("Normally High"), QStringLiteral("Normally Low")});
    ApplyToCombo = new QComboBox(Settings);
    ApplyToCombo->addItems({QStringLiteral("Current Camera"), QStringLiteral("All Cameras")});
    // Apply-to and the samples list are shown disabled; the samples combo only displays what the
    // camera reports.
    ApplyToCombo->setEnabled(false);
    SamplesCombo = new QComboBox(Settings);
    SamplesCombo->setEnabled(false);
    form->addRow(QStringLiteral("WI Mode"), WIModeCombo);
    form->addRow(QStringLiteral("Analog Range"), AnalogRangeCombo);
    form->addRow(QStringLiteral("Digital State"), DigitalStateCombo);
    form->addRow(QStringLiteral("Apply Changes to..."), ApplyToCombo);
    form->addRow(QStringLiteral("Samples Per Frame"), SamplesCombo);
    auto* buttons = new QHBoxLayout;
    ApplyBut = new QPushButton(QStringLiteral("Apply"), Settings);
    ResetBut = new QPushButton(QStringLiteral("&Reset"), Settings);
    buttons->addWidget(ApplyBut);
    buttons->addWidget(ResetBut);
    form->addRow(buttons);
    layout->addWidget(Settings);

    auto* live = new QHBoxLayout;
    LiveMonitorBut = new QToolButton(this);
    LiveMonitorBut->setText(QStringLiteral("Live Monitor "));
    LiveMonitorBut->setCheckable(true);
    live->addWidget(LiveMonitorBut);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The ids 1 to 4 given here are what idClicked passes to SeriesOfLiveButton, and the exclusive
    // group keeps one button checked.
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QToolButton(this);
        b->setText(QString::number(n));
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("LiveChannel%1").arg(n));
        group->addButton(b, n);
        live->addWidget(b);
        LiveChannelBut[static_cast<std::size_t>(n - 1)] = b;
    }
    LiveChannelBut[0]->setChecked(true);
    live->addStretch();
    layout->addLayout(live);
    JvSimScope1 = new TWaveScope(this);
    layout->addWidget(JvSimScope1, 1);

    auto* lampsBox = new QGroupBox(QStringLiteral("Digital Inputs"), this);
    auto* lampGrid = new QGridLayout(lampsBox);
    for (int bit = 0; bit < 16; ++bit) {
        auto* lamp = new QLabel(QString::number(bit), lampsBox);
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFixedSize(22, 18);
        lamp->setAutoFillBackground(true);
        // Bits 0 to 7 fill the first row and bits 8 to 15 the second.
        lampGrid->addWidget(lamp, bit / 8, bit % 8);
        DigitalLamps[static_cast<std::size_t>(bit)] = lamp;
    }
    layout->addWidget(lampsBox);
    ShowLamps(0);

    auto* plots = new QHBoxLayout;
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QPushButton(QStringLiteral("Plot %1").arg(n), this);
        b->setObjectName(QStringLiteral("Plot%1").arg(n));
        plots->addWidget(b);
        PlotBut[static_cast<std::size_t>(n - 1)] = b;
        // Each plot button passes its number 1 to 4; the graph PlotClick returns is not used here.
        connect(b, &QPushButton::clicked, this, [this, n] { PlotClick(n); });
    }
    SubSampledCheck = new QCheckBox(QStringLiteral("Sub Sampled"), this);
    plots->addWidget(SubSampledCheck);
    layout->addLayout(plots);
    layout->addStretch();

    connect(WIModeCombo, &QComboBox::currentIndexChanged, this, &TWavePage::ModeChanged);
    connect(ApplyBut, &QPushButton::clicked, this, &TWavePage::ApplyClick);
    connect(ResetBut, &QPushButton::clicked, this, &TWavePage::ResetClick);
    connect(LiveMonitorBut, &QToolButton::toggled, this, &TWavePage::LiveMonitorClick);
    connect(SubSampledCheck, &QCheckBox::clicked, this, &TWavePage::SubSampledClick);
    connect(group, &QButtonGroup::idClicked, this, [this](int button) {
        const TBaseCamera* item = main_.CurrentItem();
        // With no current item, four channels are assumed.
        liveSeries_ = SeriesOfLiveButton(button, item != nullptr ? item->Waveform.WaveChannels : 4);
    });
    // Called directly because addItems had already moved the mode combo to index 0 before the
    // signal was connected, which would leave the samples list empty.
    ModeChanged(0);
    ShowButtonsFor(0);
}

void TWavePage::ModeChanged(int index) {
    // Refills the samples list for the chosen mode and selects its largest entry; nothing reaches
    // the camera until Apply.
    SamplesCombo->clear();
    for (int32_t s : SamplesListFor(ChannelsOfMode(index)))
        SamplesCombo->addItem(QString::number(s));
    SamplesCombo->setCurrentIndex(0);
}

void TWavePage::ShowButtonsFor(int32_t channels) {
    // Which of the four buttons a channel count shows (live and plot alike).
    const std::array<bool, 4> shown = channels == 1   ? std::array<bool, 4>{true, false, false, false}
                                      : channels == 2 ? std::array<bool, 4>{true, false, true, false}
                                      : channels == 4 ? std::array<bool, 4>{true, true, true, true}
                                                      : std::array<bool, 4>{false, false, false, false};
    LiveMonitorBut->setVisible(channels != 0);
    for (std::size_t i = 0; i < 4; ++i) {
        LiveChannelBut[i]->setVisible(shown[i]);
        PlotBut[i]->setVisible(shown[i]);
    }
    // The live channel follows the checked button under the new count.
    for (int n = 1; n <= 4; ++n)
        if (LiveChannelBut[static_cast<std::size_t>(n - 1)]->isChecked())
            liveSeries_ = SeriesOfLiveButton(n, channels);
}

void TWavePage::ApplyClick() {
    // Only a VIRK camera takes settings; a file or no item returns without a message.
    auto* camera = dynamic_cast<TVIRKCamera*>(main_.CurrentItem());
    if (camera == nullptr)
        return;
    const int32_t channels = ChannelsOfMode(WIModeCombo->currentIndex());
    const int32_t range = RangeOfIndex(AnalogRangeCombo->currentIndex());
    // "Digital State" is shown but the camera always gets digital control 1.
    const int32_t samples = camera->SetWaveInserter(channels, 1, range, 1);
    // A negative result is a failure status; otherwise it is the samples per frame the camera
    // chose, which may be a number the list lacks.
    if (samples < 0) {
        Tell(QStringLiteral("The wave inserter could not be set (status ") + QString::number(samples) +
             QStringLiteral(")"));
        return;
    }
    camera->WriteHostData();
    // Reloading the page from the camera's state comes first, so the count returned by the camera
    // overrides the one ResetClick shows.
    ResetClick();
    SamplesCombo->setCurrentText(QString::number(samples));
    if (SamplesCombo->currentText() != QString::number(samples)) {
        SamplesCombo->insertItem(0, QString::number(samples));
        SamplesCombo->setCurrentIndex(0);
    }
}

void TWavePage::ResetClick() {
    const TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr)
        return;
    const WaveformState& w = item->Waveform;
    // A channel count not in the table shows OFF, while an unknown range code leaves the range
    // combo as it was.
    const auto mode = std::find(kModeChannels.begin(), kModeChannels.end(), w.WaveChannels);
    WIModeCombo->setCurrentIndex(
        mode == kModeChannels.end() ? 0 : static_cast<int>(mode - kModeChannels.begin()));
    const auto range = std::find(kRangeCodes.begin(), kRangeCodes.end(), w.WaveRange);
    if (range != kRangeCodes.end())
        AnalogRangeCombo->setCurrentIndex(static_cast<int>(range - kRangeCodes.begin()));
    const QString samples = QString::number(w.WaveSamplesPerFrame);
    // setCurrentText only selects an existing entry, so a count the list lacks is inserted at the
    // top and selected.
    SamplesCombo->setCurrentText(samples);
    if (SamplesCombo->currentText() != samples) {
        SamplesCombo->insertItem(0, samples);
        SamplesCombo->setCurrentIndex(0);
    }
    JvSimScope1->SetBaseLine(BaseLineFor(w.WaveRange));
    ShowButtonsFor(w.WaveChannels);
    // A long marked range is always plotted one sample per frame.
    const int32_t frames = item->Segment.SaveEnd - item->Segment.SaveStart + 1;
    const bool forced = frames > TBaseCamera::kRecordingLoadLimit;
    if (forced)
        SubSampledCheck->setChecked(true);
    SubSampledCheck->setEnabled(!forced);
}

void TWavePage::LiveMonitorClick(bool down) {
    // The trace is cleared both when monitoring starts and when it stops.
    JvSimScope1->Clear();
    JvSimScope1->SetRunning(down);
}

void TWavePage::SubSampledClick() {
    // Marks the loaded data stale so the next plot reloads it with the new sub-sampling choice.
    if (TBaseCamera* item = main_.CurrentItem())
        item->Waveform.WaveLoaded = false;
}

TABgraph* TWavePage::PlotClick(int n) {
    TBaseCamera* item = main_.CurrentItem();
    if (item == nullptr || n < 1 || n > 4)
        return nullptr;
    WaveformState& w = item->Waveform;
    // Data is loaded once and reused by every plot button until SubSampledClick marks it stale;
    // the check box is read only at load time.
    if (!w.WaveLoaded) {
        w.WaveSummary = SubSampledCheck->isChecked();
        const int32_t status = item->LoadWaveData();
        if (status != 0) {
            // Status -1 means the marked range holds no data; any other non-zero status is shown
            // with its number.
            Tell(status == -1 ? QStringLiteral("The marked range holds no wave inserter data")
                              : QStringLiteral("The wave inserter data could not be loaded (status ") +
                                    QString::number(status) + QStringLiteral(")"));
            return nullptr;
        }
    }
    const std::vector<float>& times = w.WaveSeries[WaveformState::wsTime];
    if (times.empty()) {
        Tell(QStringLiteral("The marked range holds no wave inserter data"));
        return nullptr;
    }
    // The samples per frame the series were loaded with: the camera may have used fewer than
    // the mode's most (fast frame rates), and the interval must match the times.
    const int32_t s = std::max(w.WaveSamplesPerFrame, 1);
    const double fps = item->Acquisition.Fps > 0 ? item->Acquisition.Fps : 500.0;
    const int series = SeriesOfPlotButton(n, w.WaveChannels);
    auto channel = std::make_unique<TABChannel>(times, w.WaveSeries[static_cast<std::size_t>(series)]);
    channel->Name = item->Identity.Nickname + QStringLiteral(" : Analog Channel ") + QString::number(n);
    // The suffix marks a channel that holds one sample per frame.
    if (s == 1)
        channel->Name += QStringLiteral(" {\u00a7}");
    channel->ValueUnit = QStringLiteral("Volts");
    channel->TimeUnit = QStringLiteral("Time [s]");
    channel->SampleInterval = 1.0 / (fps * s);
    channel->StartTime = times.front();
    channel->SampleCount = static_cast<int32_t>(times.size());
    // The colour follows the button number, so Plot 2 always draws in the table's second colour.
    channel->Colour = ChannelTableColour(n - 1);

    // The graph is parented to the main window; graphs_ holds a guarded pointer, and Closing
    // removes it together with any pointer already null.
    auto* graph = new TABgraph(&main_);
    graph->AddChannel(std::move(channel));
    graphs_.emplace_back(graph);
    connect(graph, &TABgraph::Closing, this, [this](TABgraph* closing) {
        std::erase_if(graphs_, [closing](const QPointer<TABgraph>& g) { return g.isNull() || g == closing; });
    });
    graph->show();
    // Every open graph, not only the new one, is moved to the current frame's time so all of them
    // stay in step.
    const double t = item->Segment.CurrentFrame / fps;
    for (TABgraph* g : Graphs())
        g->SetTimeCursor(t);
    return graph;
}

std::vector<TABgraph*> TWavePage::Graphs() const {
    std::vector<TABgraph*> open;
    for (const QPointer<TABgraph>& g : graphs_)
        if (!g.isNull())
            open.push_back(g.data());
    return open;
}

bool TWavePage::PageShown() const {
    const QTabWidget* pages = main_.PageControl();
    // indexOf takes a non-const widget, hence the cast; the page is only looked up.
    return pages->isTabVisible(pages->indexOf(const_cast<TWavePage*>(this)));
}

bool TWavePage::LampOn(int bit) const {
    // Any bit outside 0 to 15 reads as off.
    return bit >= 0 && bit < 16 && ((lamps_ >> bit) & 1u) != 0;
}

void TWavePage::ShowLamps(uint16_t word) {
    // The word is stored first because LampOn reads it for each lamp below.
    lamps_ = word;
    for (int bit = 0; bit < 16; ++bit) {
        QLabel* lamp = DigitalLamps[static_cast<std::size_t>(bit)];
        QPalette p = lamp->palette();
        p.setColor(QPalette::Window, LampOn(bit) ? QColor(255, 40, 40) : QColor(70, 0, 0));
        p.setColor(QPalette::WindowText, Qt::white);
        lamp->setPalette(p);
    }
}

void TWavePage::LiveFrame(TBaseCamera& item) {
    // Scope and lamps follow the current item only, reading the first sample of the chosen set;
    // the lamps keep their last word while the inserter is off.
    if (&item == main_.CurrentItem()) {
        const WaveSampleSet& samples = item.Buffers.WaveSamples;
        JvSimScope1->SetLine(ScopeValue(samples.Channel[static_cast<std::size_t>(liveSeries_)][0]));
        if (item.Waveform.WaveChannels > 0)
            ShowLamps(samples.Digital[0]);
    }
    // The histogram takes the live frame of any camera, always as luminance, and ignores it while
    // its window is hidden.
    histo_->ShowHistograms(item.Buffers.HistRed, item.Buffers.HistGreen, item.Buffers.HistBlue,
                           item.Buffers.HistLum, THisto::Luminance);
}

void TWavePage::FrameShown(TBaseCamera& item, int32_t frame) {
    // Nothing is updated while the main window reports that it is closing.
    if (main_.Closing())
        return;
    const double fps = item.Acquisition.Fps > 0 ? item.Acquisition.Fps : 500.0;
    // Frame 250 at 500 frames per second puts every graph's cursor at 0.5 s, using the shown
    // item's frame rate for all graphs.
    const double t = frame / fps;
    for (TABgraph* g : Graphs())
        g->SetTimeCursor(t);
    if (&item == main_.CurrentItem() && item.Waveform.WaveChannels > 0)
        ShowLamps(item.Buffers.WaveSamples.Digital[0]);
}

void TWavePage::ItemChanged(TBaseCamera* item) {
    QTabWidget* pages = main_.PageControl();
    pages->setTabVisible(pages->indexOf(this), ShowsPageFor(item));
    // Only a VIRK camera can take new settings; a KYF file shows its page with the settings group
    // disabled.
    Settings->setEnabled(item != nullptr && ItemKindOf(*item) == TItemKind::VirkCamera);
    // With no item the controls keep their last values.
    if (item != nullptr)
        ResetClick();
}

void TWavePage::Tell(const QString& text) {
    // The message opens without waiting, deletes itself when closed and is also logged.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Wave Inserter"), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("WaveMessage"));
    box->open();
    Log(text);
}
