// The simlink-probe tool against live camera ends.

#include "TempDir.h"
#include "TestCamera.h"

#include "common/simlink/SimDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

using namespace kestryl::simlink;
using namespace kestryl::simlink::testing;

// An exitCode of -1 means popen failed or the probe did not exit normally, for example because it
// was killed by a signal.
struct ProbeResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

ProbeResult runProbe(const std::string& arguments) {
    // The executable path is single-quoted so that spaces in it survive the shell. The arguments
    // are pasted in as they are, so callers quote their own paths. The 2>&1 merges stderr into the
    // captured output.
    const std::string command = std::string("'") + SIMLINK_PROBE_EXECUTABLE + "' " + arguments + " 2>&1";
    ProbeResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[512];
    // fgets returns at most 511 characters per call. A longer line therefore arrives in pieces,
    // and the pieces are appended back together.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        result.output += buffer;
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, which is decoded only for a normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(SimLinkProbeTest, ReportsTheFirstOrTheNamedCamera) {
    TempDir dir;
    // cam-b is started first, yet the unnamed probe must choose cam-a, the first camera in name
    // order.
    TestCamera second(socketPathFor(dir.path(), "cam-b"));
    TestCamera first(socketPathFor(dir.path(), "cam-a"));
    // The folder is quoted for the shell, as runProbe expects of its callers.
    const std::string simDir = "--sim-dir '" + dir.path().string() + "'";

    const ProbeResult any = runProbe(simDir);
    EXPECT_EQ(any.exitCode, 0) << any.output;
    EXPECT_NE(any.output.find("camera: cam-a"), std::string::npos) << any.output;
    EXPECT_NE(any.output.find("identification: Kestryl simulated USB"), std::string::npos) << any.output;
    EXPECT_NE(any.output.find("state: 3"), std::string::npos) << any.output;
    EXPECT_NE(any.output.find("program version: 8074"), std::string::npos) << any.output;
    EXPECT_NE(any.output.find("serial 00000000CAFE"), std::string::npos) << any.output;

    const ProbeResult named = runProbe(simDir + " cam-b");
    EXPECT_EQ(named.exitCode, 0) << named.output;
    EXPECT_NE(named.output.find("camera: cam-b"), std::string::npos) << named.output;
}

// Every failure must exit with code 1 and print exactly one line, counted as one newline across
// stdout and stderr together.
TEST(SimLinkProbeTest, FailuresAreOneLineAndNonZero) {
    TempDir dir;
    const std::string simDir = "--sim-dir '" + dir.path().string() + "'";
    struct Case {
        std::string arguments;
        std::string expected;
    };
    // An empty folder reports that there is no camera. A valid but absent name fails at connect
    // time. A traversal name is rejected as invalid. A second positional argument is refused.
    const std::vector<Case> cases = {
        {simDir, "no simulated camera"},
        {simDir + " missing", "cannot connect: device gone"},
        {simDir + " ../escape", "not a valid camera name"},
        {simDir + " one two", "unexpected argument"},
    };
    for (const Case& c : cases) {
        const ProbeResult result = runProbe(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << ": " << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
}

} // namespace
