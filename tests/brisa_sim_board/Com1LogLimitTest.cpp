// The serial port capture com1.log stays bounded: beyond its limit the file moves to
// com1.log.1 (one previous part kept) and a new file starts, at a message boundary.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "brisa/board/sim/SerialLogFile.h"
#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {

// Reads a whole file as bytes; a missing file gives an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Com1LogLimitTest : public CameraFixture {};

} // namespace

// Feeds 300 short CRLF-ended messages into a SerialLogFile limited to 1000 bytes from three
// starting states, checking that com1.log holds the newest whole messages and com1.log.1 the ones
// just before them.
TEST(SerialLogFile, KeepsTheNewestPartsAtMessageBoundaries) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("brisa_sim_board_serial_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "com1.log";
    struct Case {
        const char* name;
        std::string before;    // com1.log at start
        bool previousIsFolder; // com1.log.1 cannot be replaced
    };
    const Case cases[] = {
        {"empty start", "", false},
        {"file already near its limit", std::string(990, 'x'), false},
        {"previous part cannot be kept", std::string(500, 'y'), true},
    };
    // Each case starts from fresh files so one case's rotation does not carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(dir / "com1.log.1");
        std::ofstream(path, std::ios::binary) << c.before;
        // A folder in place of com1.log.1 stops the previous part from being kept; logging must
        // still go on and the folder must be left as it is.
        if (c.previousIsFolder)
            std::filesystem::create_directories(dir / "com1.log.1");
        std::string all = c.before;
        {
            // The log is closed at the end of this block, before the files are read back.
            brisa::sim::SerialLogFile log(path, 1000);
            for (int i = 0; i < 300; ++i) {
                const std::string message = "message " + std::to_string(i) + "\r\n";
                log.write(message);
                all += message;
            }
        }
        const std::string current = contents(path);
        EXPECT_LE(current.size(), 1000u);
        EXPECT_FALSE(current.empty());
        // all must end with exactly what com1.log holds, so no message was lost or cut at the end.
        EXPECT_EQ(all.substr(all.size() - current.size()), current) << "the newest messages, whole";
        EXPECT_EQ(current.rfind("message ", 0), 0u) << "starts at a message";
        if (c.previousIsFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / "com1.log.1"));
            continue;
        }
        const std::string previous = contents(dir / "com1.log.1");
        EXPECT_LE(previous.size(), 1000u);
        EXPECT_FALSE(previous.empty());
        // The previous part must sit right before the current one in the full stream, ending at
        // all.size() - current.size().
        EXPECT_EQ(all.substr(all.size() - current.size() - previous.size(), previous.size()), previous)
            << "the part before, whole, just before the current one";
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Com1LogLimitTest, ACameraWhoseLogIsFullStartsANewOneAndKeepsThePreviousPart) {
    const auto state =
        std::filesystem::temp_directory_path() / ("brisa_sim_board_com1_" + std::to_string(::getpid()));
    std::filesystem::remove_all(state);
    std::filesystem::create_directories(state);
    // A long-running camera's log just short of 8 MiB, and an older part from before that.
    const std::string old(8 * 1024 * 1024 - 100, 'o');
    std::ofstream(state / "com1.log", std::ios::binary) << old;
    std::ofstream(state / "com1.log.1", std::ios::binary) << "oldest part";

    BrisaProcess::Options options;
    options.stateDir = state;
    startCamera(options);
    EXPECT_TRUE(camera_->waitForLog("Starting Kestryl Application ->\r\n"));
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {0}).status(), 0);

    const std::string previous = contents(state / "com1.log.1");
    // The previous part is the old log plus the start-up output written before the limit was
    // reached, hence at least old.size() and at most 8 MiB.
    ASSERT_GE(previous.size(), old.size());
    EXPECT_LE(previous.size(), 8u * 1024 * 1024);
    EXPECT_EQ(previous.substr(0, old.size()), old) << "the full log became the previous part";
    const std::string current = contents(state / "com1.log");
    EXPECT_LT(current.size(), 64u * 1024) << "a new log was started";
    // A run of 21 'o' bytes in the new log would mean old content was carried over.
    EXPECT_EQ(current.find('o' + std::string(20, 'o')), std::string::npos);
    camera_.reset();
    std::filesystem::remove_all(state);
}
