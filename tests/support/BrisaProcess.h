#pragma once
// A real simulated camera for tests: starts `brisa --sim` on a temporary state
// folder and a temporary simulated-camera folder, waits until it answers a
// command, and stops it by process id in the destructor. Folders it created
// are removed then.
//
// Threading: one test thread owns the object.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace kestryl::test {

class BrisaProcess {
public:
    struct Options {
        int model = 512;                // 512 or 1280
        std::string serial;             // hex digits for --serial, empty for none
        std::string name = "cam0";      // socket <simDir>/<name>.sock
        std::filesystem::path simDir;   // empty: a temporary folder of this object
        std::filesystem::path stateDir; // empty: a temporary folder of this object
        bool logToStderr = false;
    };

    BrisaProcess();
    explicit BrisaProcess(Options options);
    ~BrisaProcess();
    BrisaProcess(const BrisaProcess&) = delete;
    BrisaProcess& operator=(const BrisaProcess&) = delete;

    // Starts the process and waits until it answers Connect. False (and the
    // process stopped) when it did not within the time-out.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // SIGTERM, then SIGKILL after a grace period; the socket disappears.
    void stop();
    bool restart(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Ends the process with SIGKILL (a camera pulled off the bus).
    void kill9();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once the process has ended by itself (reaps it).
    bool exited();

    const std::filesystem::path& stateDir() const { return stateDir_; }
    const std::filesystem::path& simDir() const { return simDir_; }
    std::filesystem::path socketPath() const;
    // Text the camera wrote to COM1 so far.
    std::string com1Log() const;
    // Waits until COM1 contains `text`.
    bool waitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Sensor temperature the simulated board reports from now on (degrees C).
    void setTemperature(double celsius) const;
    // Lamp level from the simulated board's panel file (-1 when unknown).
    int lamp(int line) const;

    // Polls `condition` every 10 ms until it holds or the time-out passes.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

private:
    bool answers();

    Options options_;
    std::filesystem::path stateDir_;
    std::filesystem::path simDir_;
    std::filesystem::path ownedRoot_; // temporary folder removed at the end
    pid_t pid_ = -1;
};

} // namespace kestryl::test
