// Live view end to end on a 1280 x 1024 colour camera: a real simulated camera (brisa process),
// the driver library over the simulated link, the VIRK camera object (live frame read, display
// pipeline) and the real image view it hands its display image to, painted off-screen.
//
//   BM_FrameRead           the bare live frame read through the driver (GetFrameSize, GetImage)
//   BM_DisplayPipeline     the display pipeline alone (display image and info overlay), on a live
//                          frame already read
//   BM_LiveView            GetFrame(0) and the image handed to the view and painted, unthrottled
//   BM_LiveViewAt40ms      the live-video thread at its 40 ms period for a few seconds: the CPU
//                          time of this process (every thread) over the wall time, by getrusage
//
// Goals, checked in the summary after the table: at the 40 ms period live view costs at most
// 25 % of one core; unthrottled it reaches at least 0.8 x the rate of the slower of its two
// stages (the frame read and the display overlap).
#include "bench/support/BenchSummary.h"
#include "tests/support/BrisaProcess.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKModels.h"
#include "virklink/settings/TVIRKRegistry.h"
#include "virklink/widgets/TImageView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double kCpuShareGoal = 0.25; // of one core at the 40 ms period
constexpr double kOverlapGoal = 0.8;   // x the slower stage
constexpr int kPeriodRunSeconds = 4;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds another process has used so far (/proc/<pid>/stat), -1 when unknown.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The camera, the driver and the view, set up once for all benchmarks.
struct Session {
    kestryl::test::BrisaProcess brisa{[] {
        kestryl::test::BrisaProcess::Options options;
        options.model = 1280;
        return options;
    }()};
    std::unique_ptr<TCKyDrv> driver;
    std::unique_ptr<TVIRKCamera> camera;
    std::unique_ptr<TImageView> view;
    std::string error;

    Session() {
        if (!brisa.start()) {
            error = "the simulated camera did not start";
            return;
        }
        setenv("VIRK_SIM_DIR", brisa.simDir().c_str(), 1);
        setenv("VIRK_TRANSPORT", "sim", 1);
        driver = std::make_unique<TCKyDrv>();
        driver->VIRK_InitSys();
        int32_t status = -1;
        driver->VIRK_Connect(0, &status);
        if (status != 0) {
            error = "connect gave " + std::to_string(status);
            return;
        }
        // The settings of a new installation (overlay on, white balance, gamma and enhancement
        // off), forced to colour.
        CameraSettings settings =
            CameraSettings::FromRegistry(TVIRKRegistry::InstallationDefaults(QString()));
        settings.ForceCM = 1;
        camera = MakeVirkCamera(QStringLiteral("13"), settings, {});
        camera->Identity.CameraId = 0;
        camera->Driver = driver.get();
        camera->ReadSettings();
        camera->ReadHostData();
        // Live video shows the active segment's AOI: a recording segment, full sensor.
        if (camera->CreateSegment(100) <= 0 || camera->SetFps(500) != 0 ||
            camera->Acquisition.Aoi != TAoi{0, 0, 1279, 1023}) {
            error = "the camera did not take a full-sensor segment";
            return;
        }
        camera->EnterView();
        if (!kestryl::test::BrisaProcess::waitUntil([&] { return camera->GetStatus() == csView; },
                                                    std::chrono::seconds(20))) {
            error = "the camera did not enter VIEW";
            return;
        }
        view = std::make_unique<TImageView>();
        view->resize(1280, 1024);
        view->show();
        if (camera->GetFrame(0) != 0)
            error = "no live frame";
    }

    ~Session() {
        view.reset();
        camera.reset();
        driver.reset();
    }
};

Session* g_session = nullptr;

bool Ready(benchmark::State& state) {
    if (g_session == nullptr || !g_session->error.empty()) {
        state.SkipWithError(g_session ? g_session->error.c_str() : "no session");
        return false;
    }
    return true;
}

void SetFpsCounter(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameRead(benchmark::State& state) {
    if (!Ready(state))
        return;
    TCKyDrv& driver = *g_session->driver;
    const int32_t segment = g_session->camera->Segment.SegmentId;
    std::vector<uint8_t> buffer(1280 * 1024 + 384);
    for (auto _ : state) {
        int32_t frameBytes = 0, status = 0;
        driver.VIRK_GetFrameSize(0, segment, &frameBytes);
        driver.VIRK_GetImage(0, segment, 0, buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        if (status != 1006) {
            state.SkipWithError("live frame not delivered");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    SetFpsCounter(state);
}

void BM_DisplayPipeline(benchmark::State& state) {
    if (!Ready(state))
        return;
    TVIRKCamera& camera = *g_session->camera;
    for (auto _ : state) {
        if (camera.BuildDisplayImage() != 0) {
            state.SkipWithError("pipeline refused the frame");
            break;
        }
        camera.DrawFrameOverlay();
        benchmark::DoNotOptimize(camera.Buffers.DisplayImage.constBits());
    }
    SetFpsCounter(state);
}

void BM_LiveView(benchmark::State& state) {
    if (!Ready(state))
        return;
    TVIRKCamera& camera = *g_session->camera;
    TImageView& view = *g_session->view;
    for (auto _ : state) {
        if (camera.GetFrame(0) != 0) {
            state.SkipWithError("live frame failed");
            break;
        }
        view.ShowImage(camera.Buffers.DisplayImage);
        QCoreApplication::processEvents(); // paints the view
    }
    SetFpsCounter(state);
}

void BM_LiveViewAt40ms(benchmark::State& state) {
    if (!Ready(state))
        return;
    TVIRKCamera& camera = *g_session->camera;
    for (auto _ : state) {
        TFrameGrabThread thread(g_session->view.get(), &camera, nullptr, {}, false);
        const double brisaBefore = ProcessCpuSeconds(g_session->brisa.pid());
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        thread.Resume();
        QEventLoop loop;
        QTimer::singleShot(kPeriodRunSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        thread.Stop();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = CpuSeconds() - cpuBefore;
        state.SetIterationTime(wall);
        state.counters["cpu_share"] = cpu / wall;
        state.counters["fps"] = thread.StepsRun() / wall;
        const double brisaAfter = ProcessCpuSeconds(g_session->brisa.pid());
        if (brisaBefore >= 0 && brisaAfter >= 0)
            state.counters["camera_cpu_share"] = (brisaAfter - brisaBefore) / wall;
        thread.wait();
    }
}

} // namespace

BENCHMARK(BM_FrameRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DisplayPipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LiveView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LiveViewAt40ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Session session;
    g_session = &session;
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_session = nullptr;

    const auto fps = [&](const char* name) { return reporter.counter(name, "fps"); };
    std::printf("\n");
    const auto read = fps("BM_FrameRead");
    const auto pipeline = fps("BM_DisplayPipeline");
    std::optional<double> slower;
    if (read && pipeline)
        slower = std::min(*read, *pipeline);
    kb::printRatio("live view unthrottled", fps("BM_LiveView"),
                   "slower stage (frame read or display pipeline)", slower, 1.0, "frames/s",
                   kb::RatioGoal{kOverlapGoal, false});
    if (read && pipeline)
        std::printf("stages one after the other would give %.3g frames/s\n",
                    1.0 / (1.0 / *read + 1.0 / *pipeline));
    kb::printRatio("live view at the 40 ms period, CPU", reporter.counter("BM_LiveViewAt40ms", "cpu_share"),
                   "one core", 1.0, 100.0, "%", kb::RatioGoal{kCpuShareGoal, true});
    if (const auto shown = reporter.counter("BM_LiveViewAt40ms", "fps"))
        std::printf("live view at the 40 ms period shows %.3g frames/s", *shown);
    if (const auto camera = reporter.counter("BM_LiveViewAt40ms", "camera_cpu_share"))
        std::printf("; the simulated camera process uses %.3g %% of one core besides", *camera * 100.0);
    std::printf("\n");
    benchmark::Shutdown();
    return 0;
}
