// Simulated capture: CPU time a brisa process spends while it records 512 x 512 frames at
// 10,000 frames per second for 2 s (goal: below 0.2 CPU seconds per recorded second), against
// the same process sitting idle for the same time; and DMA read-out of 1280 x 1024 frames over
// the simulated link (goal: at least 1 GB/s), against the processor path (1001) that sends the
// reference frame without rendering anything.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "brisa/board/sim/sensor/SimScene.h"
#include "common/link/CommandPacket.h"
#include "common/link/LinkCommand.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"

using kestryl::link::LinkCommand;
using kestryl::test::BrisaProcess;
using kestryl::test::LinkTestClient;

namespace {

// User + system CPU seconds of a process so far.
double cpuSeconds(pid_t pid) {
    // Reads the kernel's per-process stat line for the given pid.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name in parentheses can itself hold spaces, so parsing starts after the last ')'
    // and the space after it; the first field read is then field 3 of the stat line, which is why
    // i starts at 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks; the loop stops after 15, so the
    // rest of the line is never parsed.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // Ticks become seconds by dividing by the tick rate: at 100 ticks per second, utime 150 and
    // stime 50 give 2.0 s. The result moves in whole ticks, so a short interval can read as 0.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

struct Camera {
    explicit Camera(int model) {
        BrisaProcess::Options options;
        options.model = model;
        process = std::make_unique<BrisaProcess>(options);
        // ok is true only when the process started, the link opened and Connect replied with
        // status 0; the && chain skips the later steps once one fails, and every benchmark checks
        // ok before using the camera.
        ok = process->start() && client.open(process->socketPath()) == kestryl::simlink::SimStatus::Ok &&
             client.command(LinkCommand::Connect).status() == 0;
    }
    // Returns only the reply's status, which the benchmarks also use as the number of a created
    // segment.
    int32_t cmd(LinkCommand c, kestryl::link::ShortParams p = {}) { return client.command(c, p).status(); }
    bool waitForRecording(int seg) {
        // Polls GetStatus for the segment until its status reads 4, with a limit of 60 s; the
        // callers treat a false result as a recording that never completed.
        return BrisaProcess::waitUntil([&] { return cmd(LinkCommand::GetStatus, {seg}) == 4; },
                                       std::chrono::seconds(60));
    }
    std::unique_ptr<BrisaProcess> process;
    LinkTestClient client;
    bool ok = false;
};

// Length of both the idle and the armed window; the CPU counters divide by it.
constexpr double kRecordSeconds = 2.0;

void BM_Capture10kFps512(benchmark::State& state) {
    Camera camera(512);
    if (!camera.ok) {
        state.SkipWithError("camera did not start");
        return;
    }
    // The camera is configured once, before the timed loop; only the segment created here is armed
    // and triggered.
    camera.cmd(LinkCommand::SetShutter, {0, 50});
    camera.cmd(LinkCommand::SetFps, {0, 10000});
    camera.cmd(LinkCommand::SetTriggerValP, {0, 100});
    const int seg = camera.cmd(LinkCommand::CreateSegment, {15000});
    // A non-positive reply counts as failure, since the segment number is passed to every later
    // command.
    if (seg <= 0) {
        state.SkipWithError("no segment");
        return;
    }
    for (auto _ : state) {
        // Reference: the same process idle for the same time.
        const double idleStart = cpuSeconds(camera.process->pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(kRecordSeconds));
        const double idle = cpuSeconds(camera.process->pid()) - idleStart;

        const double start = cpuSeconds(camera.process->pid());
        // CPU time is counted from arming. It covers the armed window, the trigger and the wait
        // for the recording to complete, but is divided by kRecordSeconds alone.
        camera.cmd(LinkCommand::EnterArmState, {seg});
        std::this_thread::sleep_for(std::chrono::duration<double>(kRecordSeconds));
        // Trigger goes out through send rather than cmd, so no reply status is read for it here.
        camera.client.send(LinkCommand::Trigger);
        if (!camera.waitForRecording(seg)) {
            state.SkipWithError("recording did not complete");
            return;
        }
        const double used = cpuSeconds(camera.process->pid()) - start;
        state.counters["cpu_s_per_recorded_s"] = used / kRecordSeconds;
        state.counters["idle_cpu_s_per_s"] = idle / kRecordSeconds;
        // With used 0.3 s and idle 0.02 s, the counters read 0.15, 0.01 and 15; an idle reading of
        // 0 gives a ratio of 0 instead of a division by zero.
        state.counters["ratio_to_idle"] = idle > 0 ? used / idle : 0;
    }
}
// A single iteration, since each one already sleeps for twice kRecordSeconds.
BENCHMARK(BM_Capture10kFps512)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ReadoutCamera {
    // Setup runs once, in the constructor: a 1280 camera, one segment, armed and triggered at
    // once, then a wait for the recording. recorded stays false if any step fails, including when
    // the camera did not start.
    ReadoutCamera() : camera(1280) {
        if (!camera.ok)
            return;
        seg = camera.cmd(LinkCommand::CreateSegment, {64});
        camera.cmd(LinkCommand::EnterArmState, {seg});
        camera.client.send(LinkCommand::Trigger);
        recorded = seg > 0 && camera.waitForRecording(seg);
    }
    Camera camera;
    int seg = 0;
    bool recorded = false;
};

ReadoutCamera& readoutCamera() {
    // A function-local static, so the process and its recording are set up on first use and then
    // shared by every read-out benchmark until the program exits.
    static ReadoutCamera camera;
    return camera;
}

// 1280 x 1024 = 1,310,720 pixel bytes plus 384, so each frame is credited with 1,311,104 bytes.
constexpr size_t kFrameBytes = 1280 * 1024 + 384;

// On a shared machine the wall-clock rate mostly shows how much of a core the camera got; the
// rate per CPU second of the camera process is what its read-out path costs.
void reportCameraCpu(benchmark::State& state, double cameraCpuSeconds, double bytesPerIteration) {
    // Example: 1000 iterations of 1,311,104 bytes make 1311.1 MB. With 0.5 camera CPU seconds,
    // that gives 0.38 ms per MB and about 2622 MB per CPU second.
    const double bytes = double(state.iterations()) * bytesPerIteration;
    state.counters["camera_cpu_ms_per_MB"] = cameraCpuSeconds * 1e3 / (bytes / 1e6);
    // Guarded so that a camera using no measurable CPU time reports 0 rather than infinity.
    state.counters["MB_per_camera_cpu_s"] = cameraCpuSeconds > 0 ? bytes / 1e6 / cameraCpuSeconds : 0;
}

void BM_DmaReadout1280(benchmark::State& state) {
    ReadoutCamera& c = readoutCamera();
    if (!c.recorded) {
        state.SkipWithError("no recording");
        return;
    }
    int frame = 0;
    // Camera CPU is sampled around the whole loop, not per iteration, because its resolution is
    // one clock tick.
    const double cpuStart = cpuSeconds(c.camera.process->pid());
    for (auto _ : state) {
        // Cycles through frame indices 0 to 31, so consecutive reads ask for different frames; the
        // number of bytes read comes from the reply's third result.
        const auto reply = c.camera.client.command(LinkCommand::GetImage, {c.seg, frame % 32, 0, 0});
        const auto data = c.camera.client.readData(size_t(reply.result(2)));
        benchmark::DoNotOptimize(data.data());
        ++frame;
    }
    // Each iteration is credited with kFrameBytes, the figure that main's GB/s line compares with
    // the goal.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
    reportCameraCpu(state, cpuSeconds(c.camera.process->pid()) - cpuStart, double(kFrameBytes));
}
BENCHMARK(BM_DmaReadout1280)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_DmaReadoutBatch1280(benchmark::State& state) {
    ReadoutCamera& c = readoutCamera();
    if (!c.recorded) {
        state.SkipWithError("no recording");
        return;
    }
    constexpr int kBatch = 16;
    // Each frame fills a whole number of 512-byte blocks in the batch: (1,311,104 + 511) / 512 *
    // 512 = 1,311,232, so 16 frames read 20,979,712 bytes.
    const size_t padded = (kFrameBytes + 511) / 512 * 512;
    const double cpuStart = cpuSeconds(c.camera.process->pid());
    for (auto _ : state) {
        // The ReadFrames reply is not inspected; the size read next is computed from kBatch and
        // the padded frame size.
        c.camera.client.command(LinkCommand::ReadFrames, {c.seg, 0, kBatch});
        const auto data = c.camera.client.readData(kBatch * padded);
        benchmark::DoNotOptimize(data.data());
    }
    // Only unpadded frame bytes are credited, so the 128 padding bytes per frame do not raise the
    // throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(kFrameBytes));
    reportCameraCpu(state, cpuSeconds(c.camera.process->pid()) - cpuStart, double(kBatch * kFrameBytes));
}
BENCHMARK(BM_DmaReadoutBatch1280)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reference: the processor path sends the full-sensor reference frame without rendering.
void BM_PioReference1280(benchmark::State& state) {
    ReadoutCamera& c = readoutCamera();
    if (!c.recorded) {
        state.SkipWithError("no recording");
        return;
    }
    const double cpuStart = cpuSeconds(c.camera.process->pid());
    for (auto _ : state) {
        // As in the DMA case, the number of bytes read comes from the reply's third result.
        const auto reply = c.camera.client.command(LinkCommand::GetImage, {-1, 0, 0, 0});
        const auto data = c.camera.client.readData(size_t(reply.result(2)));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
    reportCameraCpu(state, cpuSeconds(c.camera.process->pid()) - cpuStart, double(kFrameBytes));
}
BENCHMARK(BM_PioReference1280)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The sensor's share of a read-out: rendering one 1280 x 1024 frame in the 512-byte steps the
// DMA engine uses, against copying the same bytes (memcpy) as the reference.
void BM_RenderFrame1280(benchmark::State& state) {
    brisa::sim::SceneFrame f;
    f.sensorWidth = 1280;
    f.sensorHeight = 1024;
    // Bottom and right are the last row and column, so the window covers the whole 1280 x 1024
    // sensor.
    f.bottom = 1023;
    f.right = 1279;
    std::vector<uint8_t> pixels(f.pixelCount());
    for (auto _ : state) {
        // Each 512-byte piece is written at its own offset into the frame buffer.
        for (size_t at = 0; at < pixels.size(); at += 512)
            brisa::sim::renderScenePixels(f, at, 512, pixels.data() + at);
        benchmark::DoNotOptimize(pixels.data());
        // Frame number and time advance by one frame at 10,000 fps (1 / 10,000 s = 100 µs) in each
        // iteration.
        ++f.frameNumber;
        f.timeMicros += 100;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_RenderFrame1280)->Unit(benchmark::kMillisecond);

void BM_CopyFrame1280(benchmark::State& state) {
    std::vector<uint8_t> source(1280 * 1024, 7), target(1280 * 1024);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory makes the copied bytes count as observed, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_CopyFrame1280)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    benchmark::Initialize(&argc, argv);
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const auto captureCpu = reporter.counter("BM_Capture10kFps512", "cpu_s_per_recorded_s");
    kb::printRatio("capture at 10,000 fps", captureCpu, "idle",
                   reporter.counter("BM_Capture10kFps512", "idle_cpu_s_per_s"), 1.0, "CPU s per s");
    // captureCpu is tested before it is dereferenced, so the goal line is printed only when the
    // counter is present.
    if (captureCpu) {
        std::printf("capture at 10,000 fps %.3f CPU s per recorded s (goal < 0.2) %s\n", *captureCpu,
                    *captureCpu < 0.2 ? "ok" : "MISSES GOAL");
    }
    // bytes_per_second is the counter that SetBytesProcessed produces; the 1e-9 scale below turns
    // it into GB/s.
    const auto throughput = [&](const char* name) { return reporter.counter(name, "bytes_per_second"); };
    const auto dma = throughput("BM_DmaReadout1280");
    kb::printRatio("DMA read-out", dma, "processor path reference", throughput("BM_PioReference1280"), 1e-9,
                   "GB/s");
    kb::printRatio("DMA batch read-out", throughput("BM_DmaReadoutBatch1280"), "processor path reference",
                   throughput("BM_PioReference1280"), 1e-9, "GB/s");
    if (dma) {
        std::printf("DMA read-out %.2f GB/s (goal >= 1) %s\n", *dma / 1e9,
                    *dma >= 1e9 ? "ok" : "MISSES GOAL");
    }
    kb::printRatio("frame rendering", throughput("BM_RenderFrame1280"), "memcpy",
                   throughput("BM_CopyFrame1280"), 1e-9, "GB/s");
    benchmark::Shutdown();
    return 0;
}
