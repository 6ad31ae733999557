// Download throughput and command round trip of the driver over the simulated link, each
// against a reference measured in the same run on the same camera:
//   - SaveToFile (500 frames of 1280 x 1024 into a KYF file) against the bare link reading the
//     same frames with ReadFrames and no file, and against writing the same bytes with the KYF
//     writer alone;
//   - a driver command (GetGain) against the same command on the bare link.
// Goal: a driver command takes at most 1.2 x the bare link command measured in the same run (on an
// idle machine both are dominated by thread wake-ups). The ratios are printed after the table.
// Peak memory is reported as a counter.
#include "bench/support/BenchSummary.h"
#include "common/kyf/KyfWriter.h"
#include "common/link/DataStream.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"
#include "vidhost/CKyDrv.h"
#include "vidhost/SimTransport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

using namespace vidhost;
using kestryl::link::LinkCommand;

namespace {

// Every camera benchmark counts its bytes from this number, and the constructor rejects a
// recording whose frame range does not span exactly this many frames.
constexpr std::int32_t kFrames = 500;
constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 1024;
// main passes this value as an at-most goal: 41.2 us against 37.0 us gives a ratio of 1.11, which
// prints "ok", while a ratio of 1.25 prints "MISSES GOAL".
constexpr double kCommandRoundTripGoal = 1.2; // x the bare link command

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB. RUSAGE_SELF reports the peak
// of the whole process so far, so the figure also includes the memory of benchmarks that ran
// earlier.
double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One 1280 x 1024 camera with a recorded 500-frame segment. Either the driver or the bare link
// client holds the camera's connection at a time.
struct Bench {
    // The options are built by an immediately invoked lambda so that the member can be initialized
    // in place, before the constructor body starts the camera.
    kestryl::test::BrisaProcess camera{[] {
        kestryl::test::BrisaProcess::Options options;
        options.model = 1280;
        return options;
    }()};
    // After useDriver or useRaw, at most one of these two is non-null, because each of those
    // methods resets the other before it connects.
    std::unique_ptr<CKyDrv> driver;
    std::unique_ptr<kestryl::test::LinkTestClient> raw;
    std::filesystem::path folder;       // on the disk
    // If the /dev/shm directory cannot be made, this falls back to the disk folder, and the Arg(1)
    // runs then write to disk.
    std::filesystem::path memoryFolder; // in memory (tmpfs), where the disk does not limit
    std::int32_t segment = 0;
    std::int32_t first = 0;
    std::int32_t frameSize = 0;
    // A non-empty error makes every benchmark that checks it skip, instead of measuring against a
    // camera that is not ready or a recording that is incomplete.
    std::string error;

    // Runs once, inside the first call to bench(). The driver records a segment of kFrames frames:
    // it sets the AOI and rate, creates and arms the segment, waits, triggers, and then polls the
    // status for up to 60 s.
    Bench() {
        folder = std::filesystem::temp_directory_path() / ("vidhost-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // Both folder names carry the process id, so two runs at the same time do not share files.
        memoryFolder = std::filesystem::path("/dev/shm") / ("vidhost-bench-" + std::to_string(::getpid()));
        std::error_code ignored;
        // With the error_code overload, false is returned both on failure and when the directory
        // already exists, and in either case the disk folder is used.
        if (!std::filesystem::create_directories(memoryFolder, ignored)) {
            memoryFolder = folder;
        }
        // On an early return the driver stays null and the segment fields stay 0, and the error
        // keeps all camera benchmarks from touching them.
        if (!camera.start()) {
            error = "camera did not start";
            return;
        }
        useDriver();
        std::int32_t status = 0;
        // The bounds passed are 1023 and 1279, the inclusive last row and column of the frame,
        // which makes the frame size checked below possible.
        driver->VIRK_SetAoi(0, 0, 0, 0, kHeight - 1, kWidth - 1, &status);
        driver->VIRK_SetFps(0, 0, 1000, &status);
        driver->VIRK_CreateSegment(0, kFrames, &segment);
        driver->VIRK_SetTriggerValP(0, segment, 50, &status);
        driver->VIRK_EnterArmState(0, segment, &status);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        driver->VIRK_Trigger(0, &status);
        const bool recorded = kestryl::test::BrisaProcess::waitUntil(
            [&] {
                std::int32_t state = 0;
                driver->VIRK_GetStatus(0, segment, &state);
                // The recording counts as finished only when the segment status reads 4. If it
                // never does, waitUntil gives up after 60 s and recorded is false.
                return state == 4;
            },
            std::chrono::seconds(60));
        std::int32_t last = 0;
        driver->VIRK_GetFrameRange(0, segment, &first, &last, &status);
        driver->VIRK_GetFrameSize(0, segment, &frameSize);
        // An example of the expected values: last - first + 1 must be 500, and frameSize must be
        // 1280 x 1024 + 384 = 1311104 bytes. Any other outcome marks the recording as failed.
        if (!recorded || last - first + 1 != kFrames || frameSize != kWidth * kHeight + 384) {
            error = "recording failed";
        }
    }
    // The connections are released before the folders are removed. The error_code overload keeps a
    // failure on the memory folder, which may be the same path as the disk folder, from throwing
    // out of the destructor.
    ~Bench() {
        driver.reset();
        raw.reset();
        std::filesystem::remove_all(folder);
        std::error_code ignored;
        std::filesystem::remove_all(memoryFolder, ignored);
    }

    // This does nothing if the driver already exists. Otherwise it drops the bare client first,
    // because only one of them may hold the camera's connection, and then it retries Connect for
    // up to 20 s until the status is 0.
    void useDriver() {
        if (driver) {
            return;
        }
        raw.reset();
        std::vector<std::unique_ptr<ITransport>> transports;
        transports.push_back(std::make_unique<SimTransport>(camera.simDir()));
        driver = std::make_unique<CKyDrv>(std::move(transports));
        driver->VIRK_InitSys();
        std::int32_t status = -1;
        kestryl::test::BrisaProcess::waitUntil(
            [&] {
                driver->VIRK_Connect(0, &status);
                return status == 0;
            },
            std::chrono::seconds(20));
    }

    // This mirrors useDriver: it destroys the driver before opening the bare link client on the
    // camera's socket.
    void useRaw() {
        if (raw) {
            return;
        }
        driver.reset();
        raw = std::make_unique<kestryl::test::LinkTestClient>();
        raw->open(camera.socketPath());
        raw->command(LinkCommand::Connect);
    }
};

// This is a function-local static, so the camera starts and the recording is made outside any
// timing loop, in whichever benchmark runs first. Every benchmark then shares that one camera.
Bench& bench() {
    static Bench instance;
    return instance;
}

void BM_SaveToFile(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.useDriver();
    // With argument 0 the file goes in the disk folder; with argument 1 it goes in the memory
    // folder.
    const std::string path = ((state.range(0) == 0 ? b.folder : b.memoryFolder) / "bench.kyf").string();
    for (auto _ : state) {
        std::int32_t status = -1;
        b.driver->VIRK_SaveToFile(0, b.segment, b.first, b.first + kFrames - 1, path.c_str(), &status);
        std::int32_t done = 0;
        std::int32_t percent = 0;
        // The loop stops when the save finishes or aborts, or when the start call did not return
        // status 0. Polling every 1 ms adds up to about a millisecond of slack to each iteration.
        while (done != SAVE_DONE && done != SAVE_ABORTED && status == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            b.driver->VIRK_GetSaveFileStatus(0, 1, &done, &percent, nullptr);
        }
        if (done != SAVE_DONE) {
            state.SkipWithError("download failed");
            return;
        }
    }
    // With one iteration this is 500 x 1311104 = 655552000 bytes. The library turns it into the
    // bytes_per_second counter that main reads.
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrames} * b.frameSize);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_RawLinkReadFrames(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.useRaw();
    // The buffer holds eight slots, one for each frame of the largest batch that is requested
    // below.
    const std::size_t slot = kestryl::link::dataStreamWireSize(static_cast<std::size_t>(b.frameSize));
    std::vector<std::uint8_t> buffer(slot * 8);
    for (auto _ : state) {
        for (std::int32_t frame = b.first; frame < b.first + kFrames; frame += 8) {
            // The last batch is shorter: 500 = 62 x 8 + 4, so the final request asks for 4 frames
            // starting at first + 496.
            const std::int32_t batch = std::min(8, b.first + kFrames - frame);
            const auto reply = b.raw->command(LinkCommand::ReadFrames, {b.segment, frame, batch, 0, 0});
            std::size_t got = 0;
            // A batch counts only if the command succeeds with status 1006 and readData then fills
            // exactly batch slots within the 100000 timeout. Otherwise the benchmark is skipped.
            if (!reply.ok() || reply.status() != 1006 ||
                b.raw->client().readData({buffer.data(), slot * static_cast<std::size_t>(batch)}, got,
                                         100'000) != kestryl::simlink::SimStatus::Ok) {
                state.SkipWithError("raw read failed");
                return;
            }
        }
    }
    // The byte count is the same as in BM_SaveToFile, so the ratio printed by main compares the
    // same payload.
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrames} * b.frameSize);
}

void BM_KyfWriterOnly(benchmark::State& state) {
    Bench& b = bench();
    // Each frame is filled with a constant byte and has the camera frame's size, so the writer
    // handles as many bytes as the download does.
    const std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth * kHeight + 384), 0x5A);
    const std::string path = ((state.range(0) == 0 ? b.folder : b.memoryFolder) / "writer.kyf").string();
    for (auto _ : state) {
        // A fresh writer in every iteration means each iteration creates, fills and closes a whole
        // file of 500 chunks.
        kestryl::kyf::KyfWriter writer;
        writer.create(path);
        writer.writeFileHeader();
        for (std::int32_t i = 0; i < kFrames; ++i) {
            writer.writeChunk(kestryl::kyf::ChunkType::Frame, frame);
        }
        if (!writer.close()) {
            state.SkipWithError(writer.error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrames} *
                            static_cast<std::int64_t>(frame.size()));
}

void BM_DriverCommandRoundTrip(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.useDriver();
    std::int32_t gain = 0;
    for (auto _ : state) {
        b.driver->VIRK_GetGain(0, 0, &gain);
        benchmark::DoNotOptimize(gain);
    }
}

void BM_RawLinkCommandRoundTrip(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.useRaw();
    for (auto _ : state) {
        auto reply = b.raw->command(LinkCommand::GetGain);
        benchmark::DoNotOptimize(reply);
    }
}

// UseRealTime is needed because the work runs on other threads while this thread sleeps or waits,
// so CPU time would undercount it. MinTime(2.0) gives at least two seconds of runs.
BENCHMARK(BM_RawLinkReadFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Argument 0: the file on the disk (/tmp); 1: the file in memory (/dev/shm).
BENCHMARK(BM_KyfWriterOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SaveToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// These two are declared in this order, and each one switches the camera's connection over with
// useRaw or useDriver before its loop starts.
BENCHMARK(BM_RawLinkCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DriverCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// The custom reporter still prints the usual table and also keeps each benchmark's result, so the
// ratios can be printed after the table.
int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    benchmark::Initialize(&argc, argv);
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // SetBytesProcessed is what produces bytes_per_second. A benchmark that failed or was filtered
    // out has no entry, and printRatio then reports it as not measured.
    const auto throughput = [&](const char* name) { return reporter.counter(name, "bytes_per_second"); };
    std::printf("\n");
    // The scale of 1e-6 turns bytes per second into MB/s for printing only; the ratio is taken on
    // the unscaled figures.
    kb::printRatio("SaveToFile (memory)", throughput("BM_SaveToFile/1"), "bare link ReadFrames",
                   throughput("BM_RawLinkReadFrames"), 1e-6, "MB/s");
    kb::printRatio("SaveToFile (disk)", throughput("BM_SaveToFile/0"), "bare link ReadFrames",
                   throughput("BM_RawLinkReadFrames"), 1e-6, "MB/s");
    kb::printRatio("SaveToFile (disk)", throughput("BM_SaveToFile/0"), "KYF writer alone (disk)",
                   throughput("BM_KyfWriterOnly/0"), 1e-6, "MB/s");
    // Times are stored in seconds per iteration, and the scale of 1e6 prints them in microseconds.
    kb::printRatio("driver command round trip", reporter.realSeconds("BM_DriverCommandRoundTrip"),
                   "raw link command", reporter.realSeconds("BM_RawLinkCommandRoundTrip"), 1e6, "us",
                   kb::RatioGoal{kCommandRoundTripGoal, true});
    benchmark::Shutdown();
    return 0;
}
