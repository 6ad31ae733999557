/*
 * Runs the virkctl executable as a child process for tests and captures its exit code, stdout and
 * stderr. TestEnvironment makes a private temporary folder, sets the environment variables every
 * later child inherits, and stores its root in g_runFolder. runVirkctl and startVirkctl write
 * their output files under that root, so a TestEnvironment must exist before either is called.
 * SimCameras starts cameras through runVirkctl and records each camera's pid with its start time,
 * so its destructor can tell a camera that outlived `sim stop` from an unrelated process that
 * reused the pid.
 */
#include "tests/virkctl/VirkctlRun.h"

#include "tools/virkctl/SimProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child sees the variables TestEnvironment set with setenv.
extern char** environ;

namespace virkctl::test {

namespace fs = std::filesystem;

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(180);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// argv points into the strings held by `all`, so `all` must stay alive until posix_spawn returns.
// stdin is /dev/null so the child never waits for input, and O_TRUNC makes each run overwrite the
// previous run's output.
pid_t spawn(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) {
    std::vector<std::string> all = {VIRKCTL_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, VIRKCTL_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

fs::path g_runFolder; // where runVirkctl keeps stdout and stderr; set by TestEnvironment

} // namespace

nlohmann::json RunResult::json() const {
    // With exceptions off, bad text yields a discarded value instead of a throw; the failure is
    // recorded and that value is still returned.
    const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << out;
    return parsed;
}

bool RunResult::oneLineError() const {
    // True only when the first newline is the last character: "bad\n" is true, while "a\nb\n",
    // "bad" and "" are false.
    return !err.empty() && err.back() == '\n' && err.find('\n') == err.size() - 1;
}

TestEnvironment::TestEnvironment() {
    // mkdtemp replaces the XXXXXX in place, so afterwards `pattern` holds the created folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / "virkctl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    root_ = pattern;
    fs::create_directories(simDir());
    fs::permissions(simDir(), fs::perms::owner_all);
    fs::create_directories(stateDir());
    ::setenv("VIRK_SIM_DIR", simDir().c_str(), 1);
    ::setenv("VIRK_TRANSPORT", "sim", 1);
    ::setenv("VIRK_BRISA", BRISA_EXECUTABLE, 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ / "user-state").c_str(), 1);
    // The most recently constructed environment decides where every later run writes its output.
    g_runFolder = root_;
}

TestEnvironment::~TestEnvironment() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, error);
}

RunResult runVirkctl(const std::vector<std::string>& args) {
    const fs::path outFile = g_runFolder / "run.out";
    const fs::path errFile = g_runFolder / "run.err";
    RunResult result;
    const pid_t pid = spawn(args, outFile, errFile);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << VIRKCTL_EXECUTABLE;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    int status = 0;
    // Polls with WNOHANG every 10 ms so the deadline can be checked; a blocking wait could hang
    // the test forever.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "virkctl did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A death by signal maps to 128 plus the signal number, so a SIGKILL after the time-out gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

pid_t startVirkctl(const std::vector<std::string>& args, const fs::path& errFile) {
    // stdout goes to a separate file, so a runVirkctl call made meanwhile does not truncate it.
    return spawn(args, g_runFolder / "background.out", errFile);
}

int waitVirkctl(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SimCameras::SimCameras(const TestEnvironment& environment, int count, int model) : environment_(environment) {
    const RunResult run =
        runVirkctl({"sim", "start", "--count", std::to_string(count), "--model", std::to_string(model),
                    "--dir", environment.stateDir().string(), "--json"});
    // The start result is parsed and pids are recorded only on exit 0.
    started_ = run.exitCode == 0;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (started_) {
        startResult_ = run.json();
        for (const auto& camera : startResult_["started"]) {
            const int pid = camera["pid"].get<int>();
            processes_.emplace_back(pid, virkctl::processStartTime(pid));
        }
    }
}

SimCameras::~SimCameras() {
    runVirkctl({"sim", "stop", "--dir", environment_.stateDir().string()});
    // Should stop have failed, no camera process may outlive the test.
    for (const auto& [pid, startTime] : processes_) {
        // A start time that still matches means the same camera process is alive, not a new
        // process that reused the pid. Entries with a non-positive start time are skipped.
        if (startTime > 0 && virkctl::processStartTime(pid) == startTime) {
            ADD_FAILURE() << "camera pid " << pid << " still runs after 'sim stop'";
            ::kill(pid, SIGKILL);
        }
    }
}

} // namespace virkctl::test
