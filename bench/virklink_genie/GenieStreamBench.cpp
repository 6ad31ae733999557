// Genie streaming into a KYF file against Aravis's plain streaming loop, both on Aravis's fake
// GigE Vision camera on the loopback interface, 640 x 480 mono at 300 frames per second, in the
// same run. The reference does what Aravis's own throughput tool (arv-camera-test) does: a
// stream with its buffers, each completed buffer popped and pushed straight back, nothing
// written. Debian ships that tool without the program, so the loop is here.
//
// Figures: frames per second that reached the KYF file (or were received whole, for the
// reference) and the frames dropped. Goal: no dropped frame where the reference drops none, and
// at least 0.9 x its frame rate.
#include "bench/support/BenchSummary.h"
#include "common/kyf/KyfReader.h"
#include "tests/virklink_camera_genie/GenieTestSupport.h"

// Qt's "signals" keyword would rename a field of GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <arv.h>
#pragma pop_macro("signals")

#include <QGuiApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr int kFps = 300;
constexpr auto kRun = 5s;

kestryl::test::FakeCamera* g_camera = nullptr;

struct Counts {
    std::atomic<uint64_t> whole{0};
    std::atomic<uint64_t> failed{0};
};

void OnBuffer(ArvStream* stream, gpointer data) {
    auto* counts = static_cast<Counts*>(data);
    if (ArvBuffer* buffer = arv_stream_try_pop_buffer(stream)) {
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS)
            counts->whole.fetch_add(1);
        else
            counts->failed.fetch_add(1);
        arv_stream_push_buffer(stream, buffer);
    }
}

void BM_AravisStream(benchmark::State& state) {
    for (auto _ : state) {
        GError* error = nullptr;
        ArvCamera* camera = arv_camera_new("127.0.0.1", &error);
        if (camera == nullptr) {
            state.SkipWithError("no camera");
            g_clear_error(&error);
            return;
        }
        arv_camera_gv_auto_packet_size(camera, nullptr);
        arv_camera_set_region(camera, 192, 144, 640, 480, nullptr);
        arv_camera_set_pixel_format(camera, ARV_PIXEL_FORMAT_MONO_8, nullptr);
        arv_camera_set_frame_rate(camera, kFps, nullptr);
        ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
        const guint payload = arv_camera_get_payload(camera, nullptr);
        for (int i = 0; i < 50; ++i)
            arv_stream_push_buffer(stream, arv_buffer_new(payload, nullptr));
        Counts counts;
        g_signal_connect(stream, "new-buffer", G_CALLBACK(OnBuffer), &counts);
        arv_stream_set_emit_signals(stream, TRUE);
        arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, nullptr);
        arv_camera_start_acquisition(camera, nullptr);
        std::this_thread::sleep_for(1s); // settle
        const uint64_t whole0 = counts.whole, failed0 = counts.failed;
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kRun);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t whole = counts.whole - whole0, failed = counts.failed - failed0;
        arv_camera_stop_acquisition(camera, nullptr);
        arv_stream_set_emit_signals(stream, FALSE);
        guint64 completed = 0, failures = 0, underruns = 0;
        arv_stream_get_statistics(stream, &completed, &failures, &underruns);
        g_object_unref(stream);
        g_object_unref(camera);
        state.SetIterationTime(seconds);
        state.counters["fps"] = double(whole) / seconds;
        state.counters["dropped"] = double(failed);
        state.counters["underruns"] = double(underruns);
    }
}

void BM_GenieKyfStream(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        GenieSettings settings = kestryl::test::TestGenieSettings(dir.path(), 1, true);
        settings.E10264 = false; // an E1024: 640 x 480 is its AOI for 300 frames per second
        settings.GbufferCount = 100;
        settings.E64XRT = 600;
        auto camera = std::make_unique<TKYGenieCamera>(settings, CameraSettings{}, nullptr);
        if (!camera->Found() || camera->SetFps(kFps) != 0 || camera->Acquisition.Aoi.Width() != 640 ||
            camera->Acquisition.Aoi.Height() != 480) {
            state.SkipWithError("camera not set up");
            return;
        }
        camera->EnterArm();
        std::this_thread::sleep_for(1s); // settle, as the reference does
        const auto start = std::chrono::steady_clock::now();
        camera->SoftwareTrigger();
        std::this_thread::sleep_for(kRun);
        camera->ReturnToReady(); // the recording ends 100 frames later
        kestryl::test::WaitFor([&] { return camera->GetStatus() == csRecd; }, 30s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const QString file = camera->StreamFileName();
        const int32_t dropped = camera->DroppedFrames();
        camera.reset();
        kestryl::kyf::KyfReader reader;
        if (!reader.open(file.toStdString())) {
            state.SkipWithError("stream file unreadable");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["fps"] = double(reader.info().frameCount) / seconds;
        state.counters["dropped"] = double(dropped);
        state.counters["frames_in_file"] = double(reader.info().frameCount);
    }
}

BENCHMARK(BM_AravisStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_GenieKyfStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto camera = kestryl::test::StartFakeCamera();
    if (!camera) {
        std::fprintf(stderr, "the fake GigE Vision camera did not start on 127.0.0.1\n");
        return 1;
    }
    g_camera = camera.get();
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    kb::printRatio("Genie stream into KYF, 640 x 480 mono", reporter.counter("BM_GenieKyfStream", "fps"),
                   "Aravis stream loop", reporter.counter("BM_AravisStream", "fps"), 1.0, "frames/s",
                   kb::RatioGoal{0.9, false});
    const auto ours = reporter.counter("BM_GenieKyfStream", "dropped");
    const auto theirs = reporter.counter("BM_AravisStream", "dropped");
    if (ours && theirs)
        std::printf("dropped frames: Genie stream %.0f, Aravis stream loop %.0f%s\n", *ours, *theirs,
                    *theirs == 0 && *ours > 0 ? " MISSES GOAL" : " ok");
    benchmark::Shutdown();
    return 0;
}
