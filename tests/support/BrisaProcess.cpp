/*
 * Starts the simulator executable as a child with posix_spawn, pointing it at a state folder and a
 * sim folder, and counts it ready once a Connect over its socket is answered. pid_ is the state
 * start, stop, kill9 and exited share: positive means a child not yet reaped, and each path that
 * reaps it sets pid_ to -1. Tests read and write plain files in the state folder (com1.log,
 * temperature, panel) to watch and steer the simulated board.
 */
#include "tests/support/BrisaProcess.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/LinkTestClient.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace kestryl::test {

namespace {

std::filesystem::path makeTemporaryRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisa-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

BrisaProcess::BrisaProcess() : BrisaProcess(Options{}) {}

BrisaProcess::BrisaProcess(Options options) : options_(std::move(options)) {
    // A root is made only when a folder is missing from the options; folders passed in are never
    // removed here.
    if (options_.simDir.empty() || options_.stateDir.empty()) {
        ownedRoot_ = makeTemporaryRoot();
    }
    simDir_ = options_.simDir.empty() ? ownedRoot_ / "sim" : options_.simDir;
    stateDir_ = options_.stateDir.empty() ? ownedRoot_ / "state" : options_.stateDir;
}

BrisaProcess::~BrisaProcess() {
    stop();
    if (!ownedRoot_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(ownedRoot_, error);
    }
}

std::filesystem::path BrisaProcess::socketPath() const {
    return simDir_ / (options_.name + ".sock");
}

// The condition is tested before the deadline, so it runs at least once even with a zero time-out.
bool BrisaProcess::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Ready means the reply's word 0 is 1 and word 1 echoes the Connect command id.
bool BrisaProcess::answers() {
    if (!std::filesystem::exists(socketPath())) {
        return false;
    }
    LinkTestClient client;
    if (client.open(socketPath(), 2000) != simlink::SimStatus::Ok) {
        return false;
    }
    const auto reply = client.command(link::LinkCommand::Connect, {}, 5000);
    return reply.ok() && reply.word(0) == 1 && reply.word(1) == link::toId(link::LinkCommand::Connect);
}

bool BrisaProcess::start(std::chrono::milliseconds timeout) {
    if (running()) {
        return true;
    }
    std::error_code error;
    // Errors are ignored here; a missing folder shows up as a failed start instead. The sim folder
    // is set to owner-only only when this call creates it.
    std::filesystem::create_directories(stateDir_, error);
    if (!std::filesystem::exists(simDir_)) {
        std::filesystem::create_directories(simDir_, error);
        std::filesystem::permissions(simDir_, std::filesystem::perms::owner_all, error);
    }

    std::vector<std::string> args = {BRISA_EXECUTABLE,   "--sim",          "--state",
                                     stateDir_.string(), "--model",        std::to_string(options_.model),
                                     "--sim-dir",        simDir_.string(), "--name",
                                     options_.name};
    if (!options_.serial.empty()) {
        args.insert(args.end(), {"--serial", options_.serial});
    }
    if (options_.logToStderr) {
        args.emplace_back("--log-stderr");
    }
    // argv points into the strings of args, which must outlive posix_spawn.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, BRISA_EXECUTABLE, nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    pid_ = pid;
    // Stops waiting when the child ended (exited() reaps it and clears pid_) or answers; the
    // running() check then tells the two apart.
    const bool ready = waitUntil([&] { return exited() ? true : answers(); }, timeout);
    if (!ready || !running()) {
        stop();
        return false;
    }
    return true;
}

// Only a successful reap of this pid counts; a pid_ of zero or less counts as already ended.
bool BrisaProcess::exited() {
    if (pid_ <= 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

// Gives the child 10 s after SIGTERM to be reaped through exited() before kill9.
void BrisaProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!waitUntil([&] { return exited(); }, std::chrono::seconds(10))) {
        kill9();
    }
}

// Blocks in waitpid until the killed child is reaped, so no zombie is left.
void BrisaProcess::kill9() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool BrisaProcess::restart(std::chrono::milliseconds timeout) {
    stop();
    return start(timeout);
}

// An absent log file gives an empty string.
std::string BrisaProcess::com1Log() const {
    std::ifstream in(stateDir_ / "com1.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Re-reads the whole log at each 10 ms poll.
bool BrisaProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return com1Log().find(text) != std::string::npos; }, timeout);
}

// Writing a side file and renaming it lets the simulator see the old or the new value, never a
// half-written one. Example: 47.0 is written as "47".
void BrisaProcess::setTemperature(double celsius) const {
    const auto temporary = stateDir_ / "temperature.tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << celsius << "\n";
    }
    std::error_code error;
    std::filesystem::rename(temporary, stateDir_ / "temperature", error);
}

// Scans words; each "lamp" is followed by a line number and a level, and the first whose number
// matches wins. Example: "lamp 2 5" gives lamp(2) = 5; a failed read ends the scan with -1.
int BrisaProcess::lamp(int line) const {
    std::ifstream in(stateDir_ / "panel");
    std::string word;
    int number = 0;
    int level = 0;
    while (in >> word) {
        if (word == "lamp" && (in >> number >> level) && number == line) {
            return level;
        }
    }
    return -1;
}

} // namespace kestryl::test
