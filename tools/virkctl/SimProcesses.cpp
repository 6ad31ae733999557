/*
 * Starts, stops and lists background `brisa --sim` processes and records them in a JSON pid file
 * under a state root. Every command that touches that file first takes RootLock, reads it with
 * readRecords and, when it changes it, replaces it whole with writeRecords. A record names its
 * process by pid together with the kernel start time, and isOurProcess checks both before any
 * signal is sent. simStart picks free names, spawns every camera before waiting for any socket,
 * and on any failure stops what it started and keeps only live entries. simStop ends each live
 * camera, first with SIGTERM and then SIGKILL, and deletes the pid file.
 */
#include "tools/virkctl/SimProcesses.h"

#include "common/simlink/SimDir.h"
#include "tools/virkctl/CliError.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so each brisa inherits virkctl's whole environment.
extern char** environ;

namespace virkctl {

namespace fs = std::filesystem;
namespace simlink = kestryl::simlink;

namespace {

constexpr const char* kPidFileName = "virkctl-sim.json";
// A separate file is locked because writeRecords replaces the pid file by rename, which would
// leave a lock held on the old file.
constexpr const char* kLockFileName = ".virkctl-sim.lock";
// A loaded machine can take long to start a camera; a camera that never answers is reported.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// How long simStop and a failed simStart wait after each signal for a camera to end before going
// on.
constexpr auto kStopGrace = std::chrono::seconds(10);
// Granularity of every waitUntil poll, so a wait can overrun its timeout by up to this much.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Holds an exclusive lock on the state root so two virkctl processes never edit the pid file
// at once.
class RootLock {
public:
    // The flock is blocking: the constructor waits until any other virkctl releases the lock. The
    // root is created first because the lock file lives inside it.
    explicit RootLock(const fs::path& root) {
        std::error_code error;
        fs::create_directories(root, error);
        fd_ = ::open((root / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            throw CliError("cannot lock the simulated-camera folder " + root.string());
        }
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
    ~RootLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

private:
    int fd_ = -1;
};

// One pid-file entry; pid and startTime together identify the process, and the defaults match
// those readRecords uses for missing keys.
struct SimRecord {
    int pid = 0;
    long long startTime = 0;
    std::string name;
    int model = 512;
    fs::path simDir;
    fs::path stateDir;
};

fs::path rootOrDefault(const fs::path& root) {
    return root.empty() ? defaultSimStateRoot() : root;
}

// A missing or unopenable pid file means no cameras. It is parsed without exceptions, so damage
// becomes a CliError rather than a guess, keys missing from an entry take the defaults, and
// entries whose pid is not positive are dropped.
std::vector<SimRecord> readRecords(const fs::path& root) {
    std::vector<SimRecord> records;
    std::ifstream in(root / kPidFileName);
    if (!in) {
        return records;
    }
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("cameras") || !json["cameras"].is_array()) {
        throw CliError("the pid file " + (root / kPidFileName).string() +
                       " is damaged; remove it after checking "
                       "which brisa processes still run");
    }
    for (const auto& item : json["cameras"]) {
        SimRecord record;
        record.pid = item.value("pid", 0);
        record.startTime = item.value("start_time", 0LL);
        record.name = item.value("name", "");
        record.model = item.value("model", 512);
        record.simDir = item.value("sim_dir", "");
        record.stateDir = item.value("state_dir", "");
        if (record.pid > 0) {
            records.push_back(record);
        }
    }
    return records;
}

// The JSON goes to a .tmp file that is then renamed over the pid file, so a reader never sees it
// half-written; an empty vector still writes a "cameras" array with no entries.
void writeRecords(const fs::path& root, const std::vector<SimRecord>& records) {
    nlohmann::json cameras = nlohmann::json::array();
    for (const SimRecord& r : records) {
        cameras.push_back({{"pid", r.pid},
                           {"start_time", r.startTime},
                           {"name", r.name},
                           {"model", r.model},
                           {"sim_dir", r.simDir.string()},
                           {"state_dir", r.stateDir.string()}});
    }
    const fs::path file = root / kPidFileName;
    const fs::path temporary = root / (std::string(kPidFileName) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << nlohmann::json{{"cameras", cameras}}.dump(2) << "\n";
        out.close();
        // Checked after close, because close flushes and a failed flush would otherwise go
        // unnoticed.
        if (!out) {
            throw CliError("cannot write the pid file " + file.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        throw CliError("cannot write the pid file " + file.string() + ": " + error.message());
    }
}

// A stored start time of 0 (missing key) never matches, an ended or zombie process yields -1, and
// a reused pid belongs to a process with a different start time, so each of these counts as not
// ours.
bool isOurProcess(const SimRecord& record) {
    return record.startTime > 0 && processStartTime(record.pid) == record.startTime;
}

// The socket path is recomputed from simDir and name rather than stored; `running` comes from the
// caller's liveness check.
nlohmann::ordered_json recordJson(const SimRecord& r, bool running) {
    return {{"name", r.name},
            {"pid", r.pid},
            {"model", r.model},
            {"running", running},
            {"socket", simlink::socketPathFor(r.simDir, r.name).string()},
            {"state_dir", r.stateDir.string()}};
}

// The condition is tested before the deadline on every round, so it is always tested at least once
// and a true result is returned even when it turns true late; false means the deadline passed with
// it still false.
bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

// Empty when the file is missing or has only blank lines; simStart uses it as the reason a brisa
// gave before ending.
std::string lastLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

// Starts one brisa in its own session (a Ctrl-C in the shell does not reach it), its output
// appended to brisa.out in its state folder. Returns the pid.
// Each simulated camera gets a fixed serial number from its index ("cam3" -> 4B000003), so it
// identifies itself like a real camera and keeps the same number across restarts.
std::string serialFor(const std::string& name) {
    // Every digit of the name is appended to one decimal index wherever it stands: "cam12" gives
    // 12, 0x4B000000 + 12 = 0x4B00000C, printed "4B00000C". A name with no digits gets index 0.
    unsigned index = 0;
    for (const char c : name) {
        if (c >= '0' && c <= '9') {
            index = index * 10 + static_cast<unsigned>(c - '0');
        }
    }
    char text[16];
    // Only the low 24 bits of the index are kept, so the sum never carries into the top byte.
    std::snprintf(text, sizeof text, "%08X", 0x4B000000u + (index & 0xFFFFFFu));
    return text;
}

// The strings stay in `args` until the spawn returns because argv only points into them; argv ends
// with nullptr as exec-style calls need.
pid_t spawnBrisa(const std::string& brisa, const SimRecord& record) {
    std::vector<std::string> args = {brisa,       "--sim",
                                     "--state",   record.stateDir.string(),
                                     "--model",   std::to_string(record.model),
                                     "--sim-dir", record.simDir.string(),
                                     "--name",    record.name,
                                     "--serial",  serialFor(record.name)};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const std::string outPath = (record.stateDir / "brisa.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, stdout appends to brisa.out and stderr is duplicated onto it, so both
    // streams of every run accumulate in one file.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // A name without a slash is searched on PATH by posix_spawnp; any other is used as a path.
    // Both return an error number rather than setting errno.
    const int error = brisa.find('/') == std::string::npos
                          ? posix_spawnp(&pid, brisa.c_str(), &actions, &attributes, argv.data(), environ)
                          : posix_spawn(&pid, brisa.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw CliError("cannot start '" + brisa + "': " + std::strerror(error));
    }
    return pid;
}

bool socketAnswers(const fs::path& simDir, const fs::path& socket) {
    const std::vector<fs::path> live = simlink::listCameraSockets(simDir);
    // Exact path comparison, so the socket must be spelled as socketPathFor makes it.
    return std::find(live.begin(), live.end(), socket) != live.end();
}

} // namespace

long long processStartTime(int pid) {
    if (pid <= 0) {
        return -1;
    }
    // Only the first line of the stat file is read; an unreadable file, such as one for a pid that
    // no longer exists, gives -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return -1;
    }
    // The command name (field 2) is in parentheses and may itself hold spaces and ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    // The text after the last ')' starts at field 3, the process state.
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    fields >> state;
    // Z (zombie) and X (dead) count as ended, so an unreaped child is reported gone.
    if (state == "Z" || state == "X") {
        return -1;
    }
    std::string field;
    for (int index = 4; index < 22; ++index) { // fields 4..21
        fields >> field;
    }
    // If the line is too short to reach field 22, the read fails and -1 is returned.
    long long startTime = -1;
    fields >> startTime;
    return fields ? startTime : -1;
}

fs::path defaultSimStateRoot() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path; empty or relative values fall back
    // to HOME.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return fs::path(dataHome) / "kestryl" / "sim";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        throw CliError("neither XDG_DATA_HOME nor HOME is set: pass --dir");
    }
    return fs::path(home) / ".local" / "share" / "kestryl" / "sim";
}

std::string findBrisa() {
    // An empty VIRK_BRISA is ignored; the folder beside virkctl comes from /proc/self/exe, and
    // only an executable file there is taken.
    if (const char* fromEnvironment = std::getenv("VIRK_BRISA");
        fromEnvironment != nullptr && fromEnvironment[0]) {
        return fromEnvironment;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "brisa";
        if (::access(beside.c_str(), X_OK) == 0) {
            return beside.string();
        }
    }
#ifdef VIRKCTL_BUILT_BRISA
    if (::access(VIRKCTL_BUILT_BRISA, X_OK) == 0) {
        return VIRKCTL_BUILT_BRISA;
    }
#endif
    // A bare name makes spawnBrisa search PATH.
    return "brisa";
}

nlohmann::ordered_json simStart(const SimStartOptions& options) {
    if (options.count < 1 || options.count > 32) {
        throw CliError("--count must be 1 to 32 (got " + std::to_string(options.count) + ")");
    }
    if (options.model != 512 && options.model != 1280) {
        throw CliError("--model must be 512 or 1280 (got " + std::to_string(options.model) + ")");
    }
    // Options, the sim folder and brisa are all resolved before the lock is taken, so bad input
    // fails without waiting on another virkctl.
    const fs::path root = rootOrDefault(options.stateRoot);
    const fs::path simDir = options.simDir.empty() ? simlink::defaultSimDir() : options.simDir;
    if (simlink::ensureSimDir(simDir) != simlink::SimStatus::Ok) {
        throw CliError("the simulated-camera folder " + simDir.string() +
                       " cannot be used (it must be a private folder of this user)");
    }
    const std::string brisa = options.brisa.empty() ? findBrisa() : options.brisa;

    // Held until return or throw, covering spawning and waiting, so two starts cannot pick the
    // same names.
    RootLock lock(root);
    std::vector<SimRecord> records = readRecords(root);
    // Forget cameras that have ended on their own so their names can be used again.
    std::erase_if(records, [](const SimRecord& r) { return !isOurProcess(r); });

    std::set<std::string> taken;
    for (const SimRecord& r : records) {
        taken.insert(r.name);
    }
    // All cameras boot at once (a simulated boot takes seconds); then each is waited for.
    std::vector<SimRecord> starting;
    // Names are tried from cam0 upwards, skipping recorded names and any whose socket already
    // answers. Example: with cam0 and cam2 running and count 2, cam1 and cam3 are started.
    for (int index = 0; static_cast<int>(starting.size()) < options.count; ++index) {
        SimRecord record;
        record.name = "cam" + std::to_string(index);
        record.model = options.model;
        record.simDir = simDir;
        record.stateDir = root / record.name;
        if (taken.count(record.name) != 0 ||
            socketAnswers(simDir, simlink::socketPathFor(simDir, record.name))) {
            continue; // a camera of that name already runs
        }
        std::error_code error;
        fs::create_directories(record.stateDir, error);
        if (error) {
            throw CliError("cannot create the state folder " + record.stateDir.string() + ": " +
                           error.message());
        }
        starting.push_back(record);
    }
    for (SimRecord& record : starting) {
        record.pid = spawnBrisa(brisa, record);
        // Read right after spawning; if brisa has already ended this is -1 and isOurProcess treats
        // it as gone.
        record.startTime = processStartTime(record.pid);
    }

    nlohmann::ordered_json started = nlohmann::ordered_json::array();
    std::string failure;
    for (const SimRecord& record : starting) {
        const fs::path socket = simlink::socketPathFor(simDir, record.name);
        bool ended = false;
        // Once a failure is set, the short-circuit skips waiting, so every later camera falls
        // through to SIGKILL. `ended` is true only when waitpid reaped the child, and an ended
        // child fails even though it satisfied the wait.
        const bool ready =
            failure.empty() && waitUntil(
                                   [&] {
                                       int status = 0;
                                       ended = ::waitpid(record.pid, &status, WNOHANG) == record.pid;
                                       return ended || socketAnswers(simDir, socket);
                                   },
                                   kStartTimeout);
        if (ready && !ended) {
            records.push_back(record);
            started.push_back(recordJson(record, true));
            continue;
        }
        // One camera that does not come up fails the command; the others are not left behind.
        if (!ended) {
            ::kill(record.pid, SIGKILL);
            ::waitpid(record.pid, nullptr, 0);
        }
        // Only the first failing camera's reason is reported, taken from the last line of its
        // brisa.out.
        if (failure.empty()) {
            const std::string why = lastLine(record.stateDir / "brisa.out");
            failure = "simulated camera " + record.name + " did not start" +
                      (why.empty() ? std::string() : ": " + why);
        }
    }
    // Cameras that came up before the failure were already added to records, so they get SIGTERM
    // and a grace period. Then dead entries are dropped, earlier cameras that still run are kept,
    // and the pid file is rewritten before the error is thrown.
    if (!failure.empty()) {
        for (const SimRecord& record : starting) {
            if (isOurProcess(record)) {
                ::kill(record.pid, SIGTERM);
                waitUntil([&] { return !isOurProcess(record); }, kStopGrace);
            }
        }
        std::erase_if(records, [](const SimRecord& r) { return !isOurProcess(r); });
        writeRecords(root, records);
        throw CliError(failure);
    }
    writeRecords(root, records);
    nlohmann::ordered_json result;
    result["state_root"] = root.string();
    result["sim_dir"] = simDir.string();
    result["started"] = started;
    return result;
}

// Each live camera gets SIGTERM, then SIGKILL if it is still ours after kStopGrace, then one more
// grace period. Afterwards the pid file is removed whole, ignoring any error.
nlohmann::ordered_json simStop(const fs::path& stateRoot) {
    const fs::path root = rootOrDefault(stateRoot);
    RootLock lock(root);
    const std::vector<SimRecord> records = readRecords(root);
    nlohmann::ordered_json stopped = nlohmann::ordered_json::array();
    nlohmann::ordered_json gone = nlohmann::ordered_json::array();
    for (const SimRecord& record : records) {
        if (!isOurProcess(record)) {
            gone.push_back(record.name); // ended already, or the pid now belongs to someone else
            continue;
        }
        ::kill(record.pid, SIGTERM);
        if (!waitUntil([&] { return !isOurProcess(record); }, kStopGrace)) {
            if (isOurProcess(record)) {
                ::kill(record.pid, SIGKILL);
            }
            waitUntil([&] { return !isOurProcess(record); }, kStopGrace);
        }
        stopped.push_back({{"name", record.name}, {"pid", record.pid}});
    }
    std::error_code error;
    fs::remove(root / kPidFileName, error);
    nlohmann::ordered_json result;
    result["state_root"] = root.string();
    result["stopped"] = stopped;
    result["already_ended"] = gone;
    return result;
}

nlohmann::ordered_json simList(const fs::path& stateRoot) {
    const fs::path root = rootOrDefault(stateRoot);
    std::vector<SimRecord> records;
    // RootLock would create the root, so the lock is taken only when the root exists; a missing
    // root lists no cameras.
    if (fs::exists(root)) {
        RootLock lock(root);
        records = readRecords(root);
    }
    nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
    for (const SimRecord& record : records) {
        cameras.push_back(recordJson(record, isOurProcess(record)));
    }
    nlohmann::ordered_json result;
    result["state_root"] = root.string();
    result["cameras"] = cameras;
    return result;
}

} // namespace virkctl
