// `virkctl sim`: cameras start in the background, are listed, and `stop` ends exactly the
// processes it started.
#include "common/simlink/SimDir.h"
#include "tests/virkctl/VirkctlRun.h"
#include "tools/virkctl/SimProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

// posix_spawn takes the environment explicitly, so the sleep child gets this process's own.
extern char** environ;

namespace virkctl::test {
namespace {

namespace fs = std::filesystem;

TEST(VirkctlSim, StartListStopEndsItsCameras) {
    TestEnvironment environment;
    const std::string dir = environment.stateDir().string();
    // The state and simulator folders come from a fresh environment, so the test sees only the
    // cameras it starts.
    const RunResult start = runVirkctl({"sim", "start", "--count", "2", "--dir", dir, "--json"});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    const nlohmann::json started = start.json()["started"];
    ASSERT_EQ(started.size(), 2u);
    std::vector<std::pair<int, long long>> processes;
    for (const auto& camera : started) {
        const int pid = camera["pid"].get<int>();
        // A process is identified by pid plus start time, so later checks can tell an ended
        // process from a reused pid.
        processes.emplace_back(pid, processStartTime(pid));
        // A value above zero is taken to mean the process is running.
        EXPECT_GT(processes.back().second, 0) << "camera process " << pid << " is not running";
        EXPECT_TRUE(fs::is_directory(dir + "/" + camera["name"].get<std::string>()));
    }
    // Each started camera leaves one socket in the simulator folder.
    EXPECT_EQ(kestryl::simlink::listCameraSockets(environment.simDir()).size(), 2u);

    const RunResult list = runVirkctl({"sim", "list", "--dir", dir, "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const nlohmann::json listed = list.json()["cameras"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0]["running"].get<bool>());
    EXPECT_TRUE(listed[1]["running"].get<bool>());

    // The driver sees both, in name order.
    const RunResult cameras = runVirkctl({"list", "--json"});
    ASSERT_EQ(cameras.exitCode, 0) << cameras.err;
    EXPECT_EQ(cameras.json()["cameras"].size(), 2u);

    const RunResult stop = runVirkctl({"sim", "stop", "--dir", dir, "--json"});
    ASSERT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_EQ(stop.json()["stopped"].size(), 2u);
    // After stop, each start time must differ, either because the process is gone or because the
    // pid now belongs to another process.
    for (const auto& [pid, startTime] : processes) {
        EXPECT_NE(processStartTime(pid), startTime) << "camera " << pid << " still runs";
        // A camera that survived stop is killed here, so a failing test leaves no process running.
        if (startTime > 0 && processStartTime(pid) == startTime) {
            ::kill(pid, SIGKILL);
        }
    }
    EXPECT_TRUE(kestryl::simlink::listCameraSockets(environment.simDir()).empty());
    EXPECT_EQ(runVirkctl({"sim", "list", "--dir", dir, "--json"}).json()["cameras"].size(), 0u);
}

// A recorded pid that now belongs to another process (its start time differs) is left alone.
TEST(VirkctlSim, StopNeverSignalsAPidThatWasReused) {
    TestEnvironment environment;
    const fs::path dir = environment.stateDir();
    // posix_spawn takes non-const argument strings, hence writable arrays instead of literals.
    char sleepProgram[] = "/bin/sleep";
    char seconds[] = "120";
    char* argv[] = {sleepProgram, seconds, nullptr};
    pid_t other = -1;
    ASSERT_EQ(posix_spawn(&other, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    const long long otherStart = processStartTime(other);
    ASSERT_GT(otherStart, 0);
    {
        // The record holds the sleep process's pid with a start time one off. To virkctl, that pid
        // then belongs to some other process.
        std::ofstream pidFile(dir / "virkctl-sim.json");
        pidFile << nlohmann::json{{"cameras",
                                   {{{"pid", other},
                                     {"start_time", otherStart + 1},
                                     {"name", "cam0"},
                                     {"model", 512},
                                     {"sim_dir", environment.simDir().string()},
                                     {"state_dir", (dir / "cam0").string()}}}}}
                       .dump();
    }
    const RunResult list = runVirkctl({"sim", "list", "--dir", dir.string(), "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The start-time mismatch alone makes list report the camera as not running.
    EXPECT_FALSE(list.json()["cameras"][0]["running"].get<bool>());

    const RunResult stop = runVirkctl({"sim", "stop", "--dir", dir.string(), "--json"});
    EXPECT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_EQ(stop.json()["stopped"].size(), 0u);
    EXPECT_EQ(stop.json()["already_ended"].size(), 1u);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still alive. A signalled child would
    // instead be reaped and return its pid.
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the unrelated process was signalled";
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}

// A camera keeps its state folder: a recording made before a stop is downloaded after a start.
TEST(VirkctlSim, RecordingSurvivesStopAndStart) {
    TestEnvironment environment;
    const std::string dir = environment.stateDir().string();
    int segment = 0;
    {
        SimCameras cameras(environment, 1);
        ASSERT_TRUE(cameras.started());
        const RunResult record = runVirkctl({"record", "0", "--frames", "12", "--json"});
        ASSERT_EQ(record.exitCode, 0) << record.err;
        segment = record.json()["segment"].get<int>();
    }
    SimCameras cameras(environment, 1);
    ASSERT_TRUE(cameras.started());
    // The restarted camera gets the same state folder, which is where the recording was kept.
    EXPECT_EQ(cameras.startResult()["started"][0]["state_dir"], dir + "/cam0");
    const std::string kyf = environment.file("after-restart.kyf").string();
    const RunResult download =
        runVirkctl({"download", "0", "--segment", std::to_string(segment), "--out", kyf, "--json"});
    ASSERT_EQ(download.exitCode, 0) << download.err;
    // All 12 frames recorded before the restart come back in the download.
    EXPECT_EQ(download.json()["frames_written"], 12);
}

TEST(VirkctlSim, RefusesBadOptionsWithOneLine) {
    TestEnvironment environment;
    const std::string dir = environment.stateDir().string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // An unknown model, a zero count and a missing simulator program are each refused.
    const Case cases[] = {
        {{"sim", "start", "--model", "640", "--dir", dir}, "--model must be 512 or 1280"},
        {{"sim", "start", "--count", "0", "--dir", dir}, "--count must be 1 to 32"},
        {{"sim", "start", "--dir", dir, "--brisa", "/nonexistent/brisa"}, "cannot start"},
    };
    for (const Case& c : cases) {
        const RunResult run = runVirkctl(c.args);
        EXPECT_NE(run.exitCode, 0) << c.message;
        EXPECT_TRUE(run.oneLineError()) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // No refused start may leave a camera socket behind.
    EXPECT_TRUE(kestryl::simlink::listCameraSockets(environment.simDir()).empty());
}

} // namespace
} // namespace virkctl::test
