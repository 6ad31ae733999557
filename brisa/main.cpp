// brisa --sim --state DIR [--model 512|1280] [--serial HEX] [--sim-dir DIR]
//       [--name NAME] [--log-stderr]
// Runs one simulated camera: the camera program on the simulated board, its USB
// link on the socket <sim-dir>/<name>.sock, its persistent state in DIR.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "brisa/CameraProgram.h"
#include "brisa/board/sim/SimBoard.h"
#include "brisa/board/sim/SimLinkHostLink.h"
#include "brisa/board/sim/flash/SimBoot.h"
#include "common/simlink/SimDir.h"

namespace {

std::atomic<bool> g_stopRequested{false};

void requestStop(int) {
    g_stopRequested.store(true);
}

struct Arguments {
    bool sim = false;
    std::string stateDir;
    int model = 512;
    uint64_t serial = 0;
    std::string simDir;
    std::string name = "cam0";
    bool logToStderr = false;
};

int usage(const char* message) {
    std::fprintf(stderr, "brisa: %s\n", message);
    std::fprintf(
        stderr,
        "usage: brisa --sim --state DIR [--model 512|1280] [--serial HEX] [--sim-dir DIR] [--name NAME] "
        "[--log-stderr]\n");
    return 2;
}

bool parseSerial(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 12) {
        return false; // the 1-wire serial number has 48 bits
    }
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 16);
    return end != nullptr && *end == '\0';
}

// 0 on success, else the exit code of a usage error.
int parseArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (option == "--sim") {
            args.sim = true;
        } else if (option == "--log-stderr") {
            args.logToStderr = true;
        } else if (option == "--state") {
            if (!value(args.stateDir)) {
                return usage("--state needs a folder");
            }
        } else if (option == "--sim-dir") {
            if (!value(args.simDir)) {
                return usage("--sim-dir needs a folder");
            }
        } else if (option == "--name") {
            if (!value(args.name) || !kestryl::simlink::isValidCameraName(args.name)) {
                return usage("--name needs 1 to 64 characters of A-Z a-z 0-9 . _ - (not starting with '.')");
            }
        } else if (option == "--model") {
            if (!value(text) || (text != "512" && text != "1280")) {
                return usage("--model is 512 or 1280");
            }
            args.model = std::stoi(text);
        } else if (option == "--serial") {
            if (!value(text) || !parseSerial(text, args.serial)) {
                return usage("--serial needs up to 12 hexadecimal digits");
            }
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (!args.sim) {
        return usage("only the simulated board is available: pass --sim");
    }
    if (args.stateDir.empty()) {
        return usage("--state is required");
    }
    return 0;
}

// The watchdog's action: the program starts again in the same process slot,
// so the host sees the camera depart and arrive again.
std::vector<char*> g_restartArgv;

void restartProgram() {
    // Every descriptor closes at exec; the socket file was removed by the link.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execv("/proc/self/exe", g_restartArgv.data());
    std::_Exit(70); // exec failed: leave, the host sees the departure anyway
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const int error = parseArguments(argc, argv, args); error != 0) {
        return error;
    }
    g_restartArgv.assign(argv, argv + argc);
    g_restartArgv.push_back(nullptr);

    std::error_code error;
    std::filesystem::create_directories(args.stateDir, error);
    if (error) {
        std::fprintf(stderr, "brisa: cannot create state folder %s: %s\n", args.stateDir.c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::filesystem::path simDir =
        args.simDir.empty() ? kestryl::simlink::defaultSimDir() : std::filesystem::path(args.simDir);
    if (const auto status = kestryl::simlink::ensureSimDir(simDir);
        status != kestryl::simlink::SimStatus::Ok) {
        std::fprintf(stderr, "brisa: simulated-camera folder %s: %s\n", simDir.c_str(),
                     std::string(kestryl::simlink::simStatusText(status)).c_str());
        return 1;
    }

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGPIPE, SIG_IGN);

    brisa::sim::SimBoardConfig config;
    config.stateDir = std::filesystem::absolute(args.stateDir);
    config.sensorWidth = args.model;
    config.sensorHeight = args.model == 1280 ? 1024 : 512;
    config.serialNumber = args.serial;

    // The socket appears only once the camera serves, so arrival means ready.
    auto clock = std::make_unique<brisa::sim::SimClock>(false);
    auto capture = brisa::sim::createSimCaptureDevice(config, *clock);
    brisa::sim::SimBoard::Parts parts;
    parts.clock = std::move(clock);
    parts.capture = std::move(capture);
    parts.onRestart = restartProgram;
    parts.logToStderr = args.logToStderr;
    auto board = std::make_unique<brisa::sim::SimBoard>(config, std::move(parts));
    brisa::sim::SimBoard& simBoard = *board;

    // The boot loader picks the program from the boot selection file.
    const auto boot =
        brisa::sim::simulateBoot(simBoard.flashFolder(), brisa::CameraProgram::kProgramVersion,
                                 [&simBoard](const std::string& text) { simBoard.serialWrite(text); });

    brisa::CameraProgram program(std::move(board), boot.programVersion);
    program.startUp();

    kestryl::simlink::SimStatus status{};
    auto link =
        brisa::sim::SimLinkHostLink::listen(kestryl::simlink::socketPathFor(simDir, args.name), status);
    if (!link) {
        std::fprintf(stderr, "brisa: cannot listen on %s: %s\n",
                     kestryl::simlink::socketPathFor(simDir, args.name).c_str(),
                     std::string(kestryl::simlink::simStatusText(status)).c_str());
        return 1;
    }
    simBoard.attachLink(std::move(link));

    while (!g_stopRequested.load() && program.runOnePass()) {
    }
    return 0;
}
