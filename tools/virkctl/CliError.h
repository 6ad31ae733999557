// The one kind of failure a virkctl command reports: a one-line message for stderr and the
// process exit status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace virkctl {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitInterrupted = 130; // as a shell reports a command ended by Ctrl-C

class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message, int exitCode = kExitFailure)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// "-101 (no reply from the camera)", "-2 (LINK_BAD_AOI)", "7": a status with its meaning.
std::string describeStatus(std::int32_t status);

} // namespace virkctl
