// `virkctl sim start|stop|list`: simulated cameras (brisa --sim processes) in the background.
//
// Every camera started here is written to the pid file "virkctl-sim.json" of the state root
// with its pid and the process start time the kernel reports for it. `stop` signals a recorded
// pid only while a process with that pid and that start time still exists, so a pid the
// system has since given to another program is never signalled.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace virkctl {

struct SimStartOptions {
    int count = 1;
    int model = 512;
    std::filesystem::path stateRoot; // empty: defaultSimStateRoot()
    std::filesystem::path simDir;    // empty: the driver's simulated-camera folder
    std::string brisa;               // empty: found as described at findBrisa()
};

// ${XDG_DATA_HOME:-~/.local/share}/kestryl/sim
std::filesystem::path defaultSimStateRoot();

// The brisa program: VIRK_BRISA, else a brisa beside virkctl, else the one built with it,
// else "brisa" on PATH.
std::string findBrisa();

nlohmann::ordered_json simStart(const SimStartOptions& options);
nlohmann::ordered_json simStop(const std::filesystem::path& stateRoot);
nlohmann::ordered_json simList(const std::filesystem::path& stateRoot);

// Start time of a process in clock ticks since boot (field 22 of /proc/PID/stat), or -1 when
// there is no such process or it has ended (a zombie counts as ended).
long long processStartTime(int pid);

} // namespace virkctl
