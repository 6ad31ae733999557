// Runs the virkctl binary for tests and keeps what it printed. Every test environment is
// private: a temporary folder holds the camera sockets, the cameras' state and the files.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace virkctl::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    nlohmann::json json() const; // stdout parsed; a test failure when it is not JSON
    // stderr holds exactly one line.
    bool oneLineError() const;
};

// A temporary folder with sim/ (camera sockets) and state/ (camera state), set as the
// environment of every virkctl started afterwards (VIRK_SIM_DIR, VIRK_TRANSPORT=sim,
// VIRK_BRISA, XDG_DATA_HOME, XDG_STATE_HOME). Removed in the destructor.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path simDir() const { return root_ / "sim"; }
    std::filesystem::path stateDir() const { return root_ / "state"; }
    std::filesystem::path file(const std::string& name) const { return root_ / name; }

private:
    std::filesystem::path root_;
};

// Runs virkctl with `args` and waits for it (generous time-out; the process is killed by pid
// after it).
RunResult runVirkctl(const std::vector<std::string>& args);

// Starts virkctl in the background with stderr going to `errFile`; returns its pid.
pid_t startVirkctl(const std::vector<std::string>& args, const std::filesystem::path& errFile);
// Waits for a background virkctl; its exit code.
int waitVirkctl(pid_t pid);

// Starts `count` simulated cameras with `virkctl sim start` in the environment's state folder;
// asserts that it worked. Stops them (and, should `sim stop` fail, kills the pids it
// recorded) when destroyed.
class SimCameras {
public:
    SimCameras(const TestEnvironment& environment, int count, int model = 512);
    ~SimCameras();
    SimCameras(const SimCameras&) = delete;
    SimCameras& operator=(const SimCameras&) = delete;

    bool started() const { return started_; }
    const nlohmann::json& startResult() const { return startResult_; }

private:
    const TestEnvironment& environment_;
    nlohmann::json startResult_;
    std::vector<std::pair<int, long long>> processes_; // pid and start time of each camera
    bool started_ = false;
};

} // namespace virkctl::test
