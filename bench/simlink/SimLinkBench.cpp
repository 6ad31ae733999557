// Speed of the simulated USB link inside one process: a camera end on its own thread and a host
// client, compared with references measured in the same run:
//   - command round trip (GetStatus) against a bare 512-byte ping-pong on a socket pair, the
//     floor any socket link pays;
//   - full-frame data stream (1280 x 1024 + header) against memcpy of the same bytes.
// Goals: round trip median <= 50 us, stream >= 1 GB/s. The ratios are printed after the table.

#include "common/link/CommandPacket.h"
#include "common/link/DataStream.h"
#include "common/link/FrameHeader.h"
#include "common/link/LinkStatus.h"
#include "common/link/ReplyPacket.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkClient.h"
#include "common/simlink/SimLinkServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace kestryl;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 1280 * 1024 + link::kFrameHeaderSize;

// A camera end that answers GetStatus and streams one prepared frame for GetImage.
class BenchCamera {
public:
    BenchCamera() {
        std::string pattern = (std::filesystem::temp_directory_path() / "simlink-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        socketPath_ = simlink::socketPathFor(dir_, "bench");
        frame_.assign(link::dataStreamWireSize(kFrameBytes), 0);
        for (std::size_t i = 0; i < frame_.size(); ++i) {
            frame_[i] = static_cast<std::uint8_t>(i * 31);
        }
        thread_ = std::thread([this] { run(); });
        while (!ready_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BenchCamera() {
        stop_ = true;
        thread_.join();
        std::filesystem::remove_all(dir_);
    }
    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    void run() {
        simlink::SimStatus status = simlink::SimStatus::IoError;
        auto server = simlink::SimLinkServer::listen(socketPath_, {}, status);
        ready_ = true;
        if (!server) {
            return;
        }
        link::PacketBytes packet{};
        while (!stop_.load()) {
            if (server->waitForCommandPacket(packet, 20) != simlink::SimStatus::Ok) {
                continue;
            }
            const auto request = link::CommandPacket::fromBytes(packet);
            auto reply = link::ReplyPacket::answering(request);
            if (request.command() == link::LinkCommand::GetImage) {
                reply.setStatus(link::LINK_DATA_DMA);
                reply.setR2(static_cast<std::int32_t>(kFrameBytes));
                server->writeReplyPacket(reply.bytes());
                server->writeDataPackets(frame_);
            } else {
                reply.setStatus(0);
                server->writeReplyPacket(reply.bytes());
            }
        }
    }

    std::filesystem::path dir_;
    std::filesystem::path socketPath_;
    std::vector<std::uint8_t> frame_;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
};

double medianMicros(std::vector<double>& samples) {
    if (samples.empty()) {
        return 0;
    }
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

void BM_GetStatusRoundTrip(benchmark::State& state) {
    BenchCamera camera;
    simlink::SimLinkClient client;
    if (client.open(camera.socketPath()) != simlink::SimStatus::Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    const auto request = link::CommandPacket::makeShort(link::LinkCommand::GetStatus);
    link::PacketBytes reply{};
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        client.writeCommandPackets(request.bytes(), 1000);
        if (client.readReplyPacket(reply, 1000) != simlink::SimStatus::Ok) {
            state.SkipWithError("no reply");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["median_us"] = medianMicros(samples);
}
BENCHMARK(BM_GetStatusRoundTrip)->UseRealTime()->MinTime(1.0);

// Reference: 512 bytes there and back on a bare socket pair between two threads.
void BM_ReferenceSocketPairPingPong(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::thread echo([fd = fds[1]] {
        std::array<std::uint8_t, 512> buffer{};
        for (;;) {
            if (::recv(fd, buffer.data(), buffer.size(), MSG_WAITALL) != 512) {
                return;
            }
            ::send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL);
        }
    });
    std::array<std::uint8_t, 512> buffer{};
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        ::send(fds[0], buffer.data(), buffer.size(), MSG_NOSIGNAL);
        ::recv(fds[0], buffer.data(), buffer.size(), MSG_WAITALL);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::shutdown(fds[0], SHUT_RDWR);
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    state.counters["median_us"] = medianMicros(samples);
}
BENCHMARK(BM_ReferenceSocketPairPingPong)->UseRealTime()->MinTime(1.0);

void BM_FullFrameStream(benchmark::State& state) {
    BenchCamera camera;
    simlink::SimLinkClient client;
    if (client.open(camera.socketPath()) != simlink::SimStatus::Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    const auto request = link::CommandPacket::makeShort(link::LinkCommand::GetImage, {.p1 = 0, .p2 = 0});
    std::vector<std::uint8_t> staging(link::kStagingBufferSize);
    link::PacketBytes reply{};
    for (auto _ : state) {
        client.writeCommandPackets(request.bytes(), 1000);
        std::size_t got = 0;
        if (client.readReplyPacket(reply, 1000) != simlink::SimStatus::Ok ||
            client.readData(staging, got, 10'000) != simlink::SimStatus::Ok) {
            state.SkipWithError("stream failed");
            break;
        }
        benchmark::DoNotOptimize(staging.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(link::kStagingBufferSize));
}
BENCHMARK(BM_FullFrameStream)->UseRealTime()->MinTime(1.0);

// Reference: copying the same bytes once in memory.
void BM_ReferenceMemcpyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> source(link::kStagingBufferSize, 0x5A);
    std::vector<std::uint8_t> target(link::kStagingBufferSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(link::kStagingBufferSize));
}
BENCHMARK(BM_ReferenceMemcpyFrame)->UseRealTime()->MinTime(0.5);

// Keeps the figures the ratio lines need while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (auto it = run.counters.find("median_us"); it != run.counters.end()) {
                medianUs[name] = it->second.value;
            }
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
                bytesPerSecond[name] = it->second.value;
            }
        }
    }
    std::map<std::string, double> medianUs;
    std::map<std::string, double> bytesPerSecond;
};

double valueFor(const std::map<std::string, double>& values, const std::string& prefix) {
    for (const auto& [name, value] : values) {
        if (name.rfind(prefix, 0) == 0) {
            return value;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double roundTrip = valueFor(reporter.medianUs, "BM_GetStatusRoundTrip");
    const double pingPong = valueFor(reporter.medianUs, "BM_ReferenceSocketPairPingPong");
    const double stream = valueFor(reporter.bytesPerSecond, "BM_FullFrameStream");
    const double copy = valueFor(reporter.bytesPerSecond, "BM_ReferenceMemcpyFrame");
    if (roundTrip > 0 && pingPong > 0) {
        std::printf("GetStatus round trip median %.1f us (goal <= 50), %.2f x the bare socket pair ping-pong "
                    "(%.1f us)\n",
                    roundTrip, roundTrip / pingPong, pingPong);
    }
    if (stream > 0 && copy > 0) {
        std::printf("full-frame stream %.2f GB/s (goal >= 1), %.2f of memcpy speed (%.2f GB/s)\n",
                    stream / 1e9, stream / copy, copy / 1e9);
    }
    benchmark::Shutdown();
    return 0;
}
