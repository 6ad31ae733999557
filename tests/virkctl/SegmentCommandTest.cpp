// The camera's 32 recording segments: a full camera is explained, `segments` tells which
// recordings are safely downloaded, and `segments reset` frees the camera only when that
// loses nothing that was not downloaded (or when forced).
#include "tests/virkctl/VirkctlRun.h"

#include <gtest/gtest.h>

#include <map>

namespace virkctl::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecordingSegments = 32;

class VirkctlSegments : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cameras_.started()); }

    std::string file(const std::string& name) const { return environment_.file(name).string(); }

    // `segments 0 --json`, by segment number.
    std::map<int, nlohmann::json> listSegments() {
        const RunResult run = runVirkctl({"segments", "0", "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json listed = run.json();
        std::map<int, nlohmann::json> bySegment;
        for (const auto& segment : listed["segments"]) {
            bySegment[segment["segment"].get<int>()] = segment;
        }
        return bySegment;
    }

    int recordSegment(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"record", "0", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult run = runVirkctl(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.exitCode == 0 ? run.json()["segment"].get<int>() : -1;
    }

    TestEnvironment environment_;
    SimCameras cameras_{environment_, 1};
};

TEST_F(VirkctlSegments, AFullCameraIsExplainedAndResetOnlyLosesDownloadedRecordings) {
    ASSERT_EQ(runVirkctl({"set", "0", "--aoi", "0,0,255,255"}).exitCode, 0);
    ASSERT_EQ(recordSegment({"--frames", "8", "--download", file("first.kyf")}), 1);
    ASSERT_EQ(recordSegment({"--frames", "8"}), 2);
    for (int segment = 3; segment <= kRecordingSegments; ++segment) {
        const RunResult created = runVirkctl({"call", "CreateSegment", "0", "8", "--json"});
        ASSERT_EQ(created.json()["p_nStatus"], segment) << created.out;
    }

    // The 33rd segment: the message names the limit and the way out.
    const RunResult full = runVirkctl({"record", "0", "--frames", "8"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.oneLineError()) << full.err;
    for (const std::string part : {"all 32 recording segments are in use", "'virkctl segments 0'",
                                   "'virkctl segments reset 0'", "erases every recording"}) {
        EXPECT_NE(full.err.find(part), std::string::npos) << part << "\n" << full.err;
    }

    std::map<int, nlohmann::json> segments = listSegments();
    ASSERT_EQ(segments.size(), static_cast<std::size_t>(kRecordingSegments));
    EXPECT_TRUE(segments[1]["recording"].get<bool>());
    EXPECT_TRUE(segments[1]["downloaded"].get<bool>());
    EXPECT_EQ(fs::path(segments[1]["file"].get<std::string>()), fs::path(file("first.kyf")));
    EXPECT_TRUE(segments[2]["recording"].get<bool>());
    EXPECT_FALSE(segments[2]["downloaded"].get<bool>());
    EXPECT_EQ(segments[2]["frames"], 8);
    for (int segment = 3; segment <= kRecordingSegments; ++segment) {
        EXPECT_FALSE(segments[segment]["recording"].get<bool>()) << segment;
        EXPECT_FALSE(segments[segment].contains("downloaded")) << segment;
    }

    // A new recording into segment 1 is not the one first.kyf holds.
    ASSERT_EQ(recordSegment({"--segment", "1"}), 1);
    EXPECT_FALSE(listSegments()[1]["downloaded"].get<bool>());

    // Reset refuses while recordings are not downloaded, and erases nothing.
    const RunResult refused = runVirkctl({"segments", "reset", "0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.oneLineError()) << refused.err;
    EXPECT_NE(refused.err.find("segments 1, 2"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(listSegments().size(), static_cast<std::size_t>(kRecordingSegments));

    // Downloaded, segment 1 counts as saved - as long as its file is there.
    ASSERT_EQ(runVirkctl({"download", "0", "--segment", "1", "--out", file("again.kyf")}).exitCode, 0);
    EXPECT_TRUE(listSegments()[1]["downloaded"].get<bool>());
    fs::rename(file("again.kyf"), file("moved.kyf"));
    EXPECT_FALSE(listSegments()[1]["downloaded"].get<bool>());
    fs::rename(file("moved.kyf"), file("again.kyf"));
    const RunResult stillRefused = runVirkctl({"segments", "reset", "0"});
    EXPECT_EQ(stillRefused.exitCode, 1);
    EXPECT_NE(stillRefused.err.find("segment 2 "), std::string::npos) << stillRefused.err;

    // Forced, the camera is free again and keeps its view settings.
    const RunResult reset = runVirkctl({"segments", "reset", "0", "--force", "--json"});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(reset.json()["erased_not_downloaded"], nlohmann::json({2}));
    EXPECT_TRUE(listSegments().empty());
    EXPECT_EQ(runVirkctl({"get", "0", "--json"}).json()["aoi"]["bottom"], 255);
    EXPECT_EQ(recordSegment({"--frames", "8"}), 1);
}

// With every recording downloaded, reset needs no force.
TEST_F(VirkctlSegments, ResetOfDownloadedRecordingsNeedsNoForce) {
    ASSERT_EQ(recordSegment({"--frames", "8", "--download", file("a.kyf")}), 1);
    ASSERT_EQ(recordSegment({"--frames", "8", "--download", file("b.kyf")}), 2);
    const RunResult reset = runVirkctl({"segments", "reset", "0", "--json"});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(reset.json()["erased_recordings"], 2);
    EXPECT_TRUE(listSegments().empty());
}

} // namespace
} // namespace virkctl::test
