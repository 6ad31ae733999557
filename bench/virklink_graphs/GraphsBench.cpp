// The time-history window with long channels and the live histogram, painted off-screen.
//
//   BM_RedrawOnZoom        a TABgraph of 4 channels x 1,000,000 samples, 1000 x 600: zoom to a
//                          new time range (decimation and series update) and paint the chart
//   BM_PolylineAllSamples  the reference: the same 4 channels drawn sample by sample with one
//                          QPainter polyline each into an image of the chart's size
//   BM_HistogramUpdate     THisto visible: the 256 luminance counts handed over and painted
//
// Goals, checked in the summary: a redraw on zoom under 50 ms; the live histogram under 2 % of
// one core at the 40 ms live period. Costs are CPU time of the process per step; the wall time
// of the redraw is printed beside it.
#include "bench/support/BenchSummary.h"
#include "virklink/analysis/graphs/ui/TABgraph.h"
#include "virklink/analysis/graphs/ui/THisto.h"

#include <QtCharts/QChartView>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr int kChannels = 4;
constexpr int kSamples = 1000000;
constexpr double kInterval = 1e-5; // 10 s of 100 kHz samples
constexpr double kRedrawBudgetSeconds = 0.050;
constexpr double kLivePeriodSeconds = 0.040;
constexpr double kHistogramShareGoal = 0.02;

// CPU seconds of this process (every thread): on a shared machine the wall time of a step
// includes waiting for a core, the CPU time is what the step costs.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sets the "cpu" counter to the CPU seconds per iteration since `start`.
void CountCpu(benchmark::State& state, double start) {
    state.counters["cpu"] =
        (CpuSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

std::unique_ptr<TABChannel> LongChannel(int c) {
    auto channel = std::make_unique<TABChannel>();
    channel->Name = QStringLiteral("cam1 : Analog Channel %1").arg(c + 1);
    channel->ValueUnit = QStringLiteral("Volts");
    channel->TimeUnit = QStringLiteral("Time [s]");
    channel->SampleInterval = kInterval;
    channel->SampleCount = kSamples;
    channel->Times.resize(kSamples);
    channel->Values.resize(kSamples);
    uint32_t noise = 0x12345u + static_cast<uint32_t>(c);
    for (int i = 0; i < kSamples; ++i) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        channel->Times[static_cast<std::size_t>(i)] = static_cast<float>(i * kInterval);
        channel->Values[static_cast<std::size_t>(i)] =
            static_cast<float>(2.5 * std::sin(i * 2e-4 + c) + (noise % 1000) * 1e-4);
    }
    return channel;
}

TABgraph& Graph() {
    static TABgraph* graph = [] {
        auto* g = new TABgraph;
        for (int c = 0; c < kChannels; ++c)
            g->AddChannel(LongChannel(c));
        g->ChartView()->setFixedSize(1000, 600);
        g->show();
        QApplication::processEvents();
        return g;
    }();
    return *graph;
}

void BM_RedrawOnZoom(benchmark::State& state) {
    TABgraph& graph = Graph();
    QChartView* view = graph.ChartView();
    // Zoom levels from the whole 10 s down to 1 ms, moving through the record.
    const double spans[] = {10.0, 5.0, 1.0, 0.2, 0.05, 0.001};
    int step = 0;
    const double cpu = CpuSeconds();
    for (auto _ : state) {
        const double span = spans[step % 6];
        const double from = std::fmod(step * 0.37, 10.0 - span);
        graph.ZoomTo(from, from + span);
        view->viewport()->repaint();
        ++step;
    }
    CountCpu(state, cpu);
    graph.UndoZoom();
}

void BM_PolylineAllSamples(benchmark::State& state) {
    TABgraph& graph = Graph();
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    std::vector<QPointF> points(kSamples);
    const double cpu = CpuSeconds();
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        for (int c = 0; c < kChannels; ++c) {
            const TABChannel& ch = graph.Channel(c);
            for (int i = 0; i < kSamples; ++i)
                points[static_cast<std::size_t>(i)] =
                    QPointF(ch.Times[static_cast<std::size_t>(i)] * 100.0,
                            300.0 - ch.Values[static_cast<std::size_t>(i)] * 100.0);
            painter.setPen(QPen(ch.Colour, 1));
            painter.drawPolyline(points.data(), kSamples);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    CountCpu(state, cpu);
}

void BM_HistogramUpdate(benchmark::State& state) {
    THisto histo;
    histo.show();
    QApplication::processEvents();
    THisto::Counts lum{}, other{};
    int frame = 0;
    const double cpu = CpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i)
            lum[static_cast<std::size_t>(i)] = (i * 37 + frame * 11) % 5000;
        histo.ShowHistograms(other, other, other, lum);
        histo.View()->viewport()->repaint();
        ++frame;
    }
    CountCpu(state, cpu);
}

} // namespace

BENCHMARK(BM_RedrawOnZoom)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PolylineAllSamples)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HistogramUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    const auto cpu = [&](const char* name) { return reporter.counter(name, "cpu"); };
    kb::printRatio("redraw on zoom (4 x 1,000,000 samples), CPU", cpu("BM_RedrawOnZoom"),
                   "drawing every sample", cpu("BM_PolylineAllSamples"), 1000.0, "ms");
    kb::printRatio("redraw on zoom, CPU", cpu("BM_RedrawOnZoom"), "budget", kRedrawBudgetSeconds, 1000.0,
                   "ms", kb::RatioGoal{1.0, true});
    kb::printRatio("redraw on zoom, wall time (includes waiting for a core)",
                   reporter.realSeconds("BM_RedrawOnZoom"), "budget", kRedrawBudgetSeconds, 1000.0, "ms",
                   kb::RatioGoal{1.0, true});
    kb::printRatio("live histogram per live frame, CPU", cpu("BM_HistogramUpdate"), "live period",
                   kLivePeriodSeconds, 1000.0, "ms", kb::RatioGoal{kHistogramShareGoal, true});
    benchmark::Shutdown();
    return 0;
}
