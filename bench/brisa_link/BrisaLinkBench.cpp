// Round trip of GetStatus to a real brisa process over the simulated link,
// against the same round trip to a bare echo server on the same link in this
// process (the reference: socket, framing and thread wake-up cost only, which
// dominate on an idle machine). Goal: median round trip to brisa at most
// 1.5 x the echo's, measured in the same run. Each benchmark reports median_us
// per call; the summary is printed after the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "common/link/CommandPacket.h"
#include "common/link/ReplyPacket.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkServer.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"

namespace {

using kestryl::link::LinkCommand;
using kestryl::simlink::SimStatus;

constexpr double kRoundTripGoal = 1.5; // x the echo server's round trip

void measureRoundTrips(benchmark::State& state, kestryl::test::LinkTestClient& client) {
    const auto packet = kestryl::link::CommandPacket::makeShort(LinkCommand::GetStatus, {.p1 = 1}).bytes();
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = client.exchange(packet);
        const auto end = std::chrono::steady_clock::now();
        if (!reply.ok()) {
            state.SkipWithError("no reply");
            return;
        }
        benchmark::DoNotOptimize(reply.bytes[8]);
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    if (!micros.empty()) {
        std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2),
                         micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
    }
}

// Reference: a server that answers every command packet at once.
void BM_EchoServerRoundTrip(benchmark::State& state) {
    kestryl::test::BrisaProcess folders; // only for its temporary sim folder
    std::filesystem::create_directories(folders.simDir());
    std::filesystem::permissions(folders.simDir(), std::filesystem::perms::owner_all);
    const auto socket = kestryl::simlink::socketPathFor(folders.simDir(), "echo");
    SimStatus status{};
    auto server = kestryl::simlink::SimLinkServer::listen(socket, {}, status);
    if (!server) {
        state.SkipWithError("cannot listen");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        kestryl::link::PacketBytes packet{};
        while (!stop.load()) {
            if (server->waitForCommandPacket(packet, 5) == SimStatus::Ok) {
                auto reply =
                    kestryl::link::ReplyPacket::answering(kestryl::link::CommandPacket::fromBytes(packet));
                reply.setStatus(0);
                server->writeReplyPacket(reply.bytes());
            }
        }
    });
    kestryl::test::LinkTestClient client;
    if (client.open(socket) == SimStatus::Ok) {
        measureRoundTrips(state, client);
    } else {
        state.SkipWithError("cannot connect");
    }
    client.close();
    stop.store(true);
    echo.join();
}
BENCHMARK(BM_EchoServerRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_BrisaGetStatusRoundTrip(benchmark::State& state) {
    kestryl::test::BrisaProcess camera;
    if (!camera.start()) {
        state.SkipWithError("brisa did not start");
        return;
    }
    kestryl::test::LinkTestClient client;
    if (client.open(camera.socketPath()) != SimStatus::Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    measureRoundTrips(state, client);
}
BENCHMARK(BM_BrisaGetStatusRoundTrip)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    namespace kb = kestryl::bench;
    benchmark::Initialize(&argc, argv);
    kb::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    kb::printRatio("brisa GetStatus round trip median",
                   reporter.counter("BM_BrisaGetStatusRoundTrip", "median_us"), "bare echo on the same link",
                   reporter.counter("BM_EchoServerRoundTrip", "median_us"), 1.0, "us",
                   kb::RatioGoal{kRoundTripGoal, true});
    benchmark::Shutdown();
    return 0;
}
