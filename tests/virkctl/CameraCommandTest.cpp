// Camera commands of the real binary against real simulated cameras: list, info, get/set,
// call, record, download with its Ctrl-C abort, and the one-line errors of bad requests.
#include "common/kyf/KyfReader.h"
#include "tests/support/ScratchMount.h"
#include "tests/virkctl/VirkctlRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <sys/wait.h>

namespace virkctl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "2026-12-13 01:02:03.045"
bool looksLikeDateTime(const std::string& text) {
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

class VirkctlCamera : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cameras_.started()); }

    std::string file(const std::string& name) const { return environment_.file(name).string(); }

    TestEnvironment environment_;
    SimCameras cameras_{environment_, 2};
};

TEST_F(VirkctlCamera, ListAndInfoDescribeTheCameras) {
    const RunResult list = runVirkctl({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const nlohmann::json cameras = list.json()["cameras"];
    ASSERT_EQ(cameras.size(), 2u);
    for (int id = 0; id < 2; ++id) {
        EXPECT_EQ(cameras[id]["id"], id);
        EXPECT_EQ(cameras[id]["model"], "512");
        EXPECT_EQ(cameras[id]["sensor"], "512x512");
        EXPECT_EQ(cameras[id]["state"], "READY");
        EXPECT_GT(cameras[id]["program_version"].get<int>(), 0);
    }

    const RunResult info = runVirkctl({"info", "1", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json json = info.json();
    EXPECT_EQ(json["id"], 1);
    EXPECT_EQ(json["settings"]["sensor_width"], 512);
    EXPECT_EQ(json["settings"]["model_tag"], "VIRK");
    ASSERT_FALSE(json["segments"].empty());
    EXPECT_EQ(json["segments"][0]["segment"], 0);
    EXPECT_TRUE(looksLikeDateTime(json["clock"].get<std::string>())) << json["clock"];
    EXPECT_TRUE(json["temperature_c"].is_number());

    // The human form carries the same facts.
    const RunResult human = runVirkctl({"info", "1"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    EXPECT_NE(human.out.find("sensor_width: 512"), std::string::npos) << human.out;
}

TEST_F(VirkctlCamera, SetValuesAreReadBackByGet) {
    const RunResult set = runVirkctl({"set", "0", "--aoi", "0,0,255,255", "--fps", "2000", "--shutter", "100",
                                      "--gain", "2", "--trigger-percent", "25", "--json"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const RunResult get = runVirkctl({"get", "0", "--json"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    const nlohmann::json json = get.json();
    EXPECT_EQ(json["fps"], 2000);
    EXPECT_EQ(json["shutter_us"], 100);
    EXPECT_EQ(json["gain"], 2);
    EXPECT_EQ(json["aoi"], (nlohmann::json{{"top", 0}, {"left", 0}, {"bottom", 255}, {"right", 255}}));
    EXPECT_EQ(json["trigger_position"]["type"], "percent");
    EXPECT_EQ(json["trigger_position"]["value"], 25);
    EXPECT_EQ(json["frame_bytes"], 256 * 256 + 384);
    EXPECT_EQ(set.json()["fps"], 2000); // set answers with the values the camera now holds

    // The other camera kept its own settings.
    EXPECT_EQ(runVirkctl({"get", "1", "--json"}).json()["aoi"]["bottom"], 511);
}

TEST_F(VirkctlCamera, CallReachesTheCameraAndPrintsEveryOutArgument) {
    const RunResult setFps = runVirkctl({"call", "VIRK_SetFps", "0", "0", "1000", "--json"});
    ASSERT_EQ(setFps.exitCode, 0) << setFps.err;
    EXPECT_EQ(setFps.json()["p_nStatus"], 0);
    EXPECT_EQ(runVirkctl({"call", "GetFps", "0", "0", "--json"}).json()["p_nStatus"], 1000);

    const nlohmann::json aoi = runVirkctl({"call", "GetAoi", "0", "0", "--json"}).json();
    EXPECT_EQ(aoi["p_nStatus"], 0);
    EXPECT_EQ(aoi["out"],
              (nlohmann::json{{"p_nTop", 0}, {"p_nLeft", 0}, {"p_nBottom", 511}, {"p_nRight", 511}}));

    // Two cameras in a four-entry buffer: 0, 1, -1, -1.
    const nlohmann::json ids = runVirkctl({"call", "GetAvailableCameras", "4", "--json"}).json();
    EXPECT_EQ(ids["out"]["p_aCameraIds"], (nlohmann::json{0, 1, -1, -1}));

    // GetShutter answers in p_nShutter and leaves p_nStatus alone.
    const nlohmann::json shutter = runVirkctl({"call", "GetShutter", "0", "0", "--json"}).json();
    EXPECT_EQ(shutter["p_nStatus"], "not written");
    EXPECT_GT(shutter["out"]["p_nShutter"].get<int>(), 0);

    // Without a connection nothing is sent: GetStatus answers -1.
    EXPECT_EQ(runVirkctl({"call", "GetStatus", "0", "0", "--no-connect", "--json"}).json()["p_nStatus"], -1);

    // An output buffer goes to --out.
    const std::string settings = file("settings.bin");
    const RunResult read =
        runVirkctl({"call", "GetCurrentSettings", "1", "216", "--out", settings, "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.json()["out"]["pSettings"]["bytes"], 216);
    ASSERT_EQ(fs::file_size(settings), 216u);
    std::ifstream in(settings, std::ios::binary);
    std::string magic(4, '\0');
    in.read(magic.data(), 4);
    EXPECT_EQ(magic, "VIRK");

    const nlohmann::json clock = runVirkctl({"call", "GetClockTime", "0", "--json"}).json();
    EXPECT_EQ(clock["p_nStatus"], 0);
    ASSERT_TRUE(clock["out"]["wdate"].is_array());
    EXPECT_GE(clock["out"]["wdate"][0].get<int>(), 2020);
}

TEST_F(VirkctlCamera, RecordDownloadAndFrameAsPng) {
    const std::string kyf = file("rec.kyf");
    const RunResult record = runVirkctl({"record", "0", "--frames", "24", "--download", kyf, "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const nlohmann::json recorded = record.json();
    EXPECT_EQ(recorded["states"].back(), "RECD");
    EXPECT_EQ(recorded["frames"], 24);
    const int segment = recorded["segment"].get<int>();
    const int first = recorded["first_frame"].get<int>();
    const int last = recorded["last_frame"].get<int>();
    EXPECT_EQ(last - first + 1, 24);
    EXPECT_EQ(recorded["download"]["frames_written"], 24);
    EXPECT_TRUE(recorded["download"]["complete"].get<bool>());

    const RunResult info = runVirkctl({"kyf", "info", kyf, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json json = info.json();
    EXPECT_EQ(json["frames"]["count"], 24);
    EXPECT_EQ(json["segment"]["number"], segment);
    EXPECT_TRUE(json["integrity"]["checksummed"].get<bool>());
    EXPECT_TRUE(json["integrity"]["checksums_ok"].get<bool>());
    EXPECT_TRUE(json["integrity"]["frame_count_ok"].get<bool>());

    // The PNG, read by OpenCV, holds the frame's pixels as the KYF reader sees them.
    const std::string png = file("frame.png");
    const RunResult frame = runVirkctl({"kyf", "frame", kyf, std::to_string(last), "--out", png});
    ASSERT_EQ(frame.exitCode, 0) << frame.err;
    const cv::Mat image = cv::imread(png, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(image.type(), CV_8UC1);
    ASSERT_EQ(image.cols, 512);
    ASSERT_EQ(image.rows, 512);
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(kyf)) << reader.error();
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(reader.readFrame(last, pixels));
    ASSERT_EQ(pixels.size(), 512u * 512u + 384u);
    EXPECT_EQ(std::memcmp(image.data, pixels.data() + 384, 512u * 512u), 0);

    // A sub-range of the same recording.
    const std::string part = file("part.kyf");
    const std::string range = std::to_string(first + 2) + ":" + std::to_string(first + 7);
    const RunResult download = runVirkctl(
        {"download", "0", "--segment", std::to_string(segment), "--range", range, "--out", part, "--json"});
    ASSERT_EQ(download.exitCode, 0) << download.err;
    EXPECT_EQ(download.json()["frames_written"], 6);
    const nlohmann::json partInfo = runVirkctl({"kyf", "info", part, "--json"}).json();
    EXPECT_EQ(partInfo["frames"]["first"], first + 2);
    EXPECT_EQ(partInfo["frames"]["last"], first + 7);

    const RunResult outside =
        runVirkctl({"download", "0", "--segment", std::to_string(segment), "--range",
                    std::to_string(last) + ":" + std::to_string(last + 1), "--out", part});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_TRUE(outside.oneLineError()) << outside.err;
    EXPECT_NE(outside.err.find("outside the recording"), std::string::npos) << outside.err;
}

// A recording made by single driver calls leaves ARM, REC and RECD queued in the camera's status
// queue; record must judge the camera by its present state (RECD), not by the oldest entry.
TEST_F(VirkctlCamera, RecordAfterARecordingByDriverCallsSeesThePresentState) {
    const nlohmann::json created = runVirkctl({"call", "CreateSegment", "0", "16", "--json"}).json();
    const int segment = created["p_nStatus"].get<int>();
    ASSERT_GT(segment, 0) << created;
    // A host polling the camera has read its READY, so every later change stays queued.
    ASSERT_EQ(runVirkctl({"call", "GetStatus", "0", "0", "--json"}).json()["p_nStatus"], 0);
    ASSERT_EQ(
        runVirkctl({"call", "EnterArmState", "0", std::to_string(segment), "--json"}).json()["p_nStatus"], 0);
    // The status of the armed segment (which leaves the queue alone) says when the recording is
    // complete. Trigger is never answered, so it is sent again should the camera still be in ARM.
    int status = 2;
    for (int poll = 0; poll < 100 && status != 4; ++poll) {
        if (status == 2 && poll % 10 == 0) {
            ASSERT_EQ(runVirkctl({"call", "Trigger", "0", "--json"}).json()["p_nStatus"], 0);
        }
        status = runVirkctl({"call", "GetStatus", "0", std::to_string(segment), "--json"})
                     .json()["p_nStatus"]
                     .get<int>();
    }
    ASSERT_EQ(status, 4) << "the recording by driver calls did not complete";
    EXPECT_EQ(runVirkctl({"list", "--json"}).json()["cameras"][0]["state"], "RECD");

    const RunResult record = runVirkctl({"record", "0", "--frames", "16", "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const nlohmann::json json = record.json();
    EXPECT_EQ(json["states"].back(), "RECD");
    EXPECT_NE(json["segment"].get<int>(), segment);
    EXPECT_EQ(json["frames"], 16);
    EXPECT_EQ(runVirkctl({"list", "--json"}).json()["cameras"][0]["state"], "RECD");
}

TEST_F(VirkctlCamera, WaitingForATriggerThatNeverComesTimesOut) {
    const RunResult record =
        runVirkctl({"record", "1", "--frames", "16", "--wait-trigger", "--timeout", "2"});
    EXPECT_EQ(record.exitCode, 1);
    EXPECT_NE(record.err.find("timed out"), std::string::npos) << record.err;
    EXPECT_NE(record.err.find("returned to READY"), std::string::npos) << record.err;
    EXPECT_EQ(runVirkctl({"list", "--json"}).json()["cameras"][1]["state"], "READY");
}

// --wait-trigger records on the camera's trigger input (the simulated camera's trigger_input file).
TEST_F(VirkctlCamera, WaitTriggerRecordsOnTheExternalTrigger) {
    // Trigger arm flags with bit 2 set: the hardware trigger input is accepted.
    ASSERT_EQ(runVirkctl({"call", "SetTriggerArmMode", "0", "38", "--json"}).json()["p_nStatus"], 0);
    const fs::path errFile = environment_.file("record.err");
    const pid_t pid = startVirkctl(
        {"record", "0", "--frames", "16", "--wait-trigger", "--timeout", "120", "--json"}, errFile);
    ASSERT_GT(pid, 0);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find("ARM") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(errFile);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The camera triggers on an edge it sees when it reads the input, so the input is pulsed
    // until the recording is complete.
    const fs::path input = environment_.stateDir() / "cam0" / "trigger_input";
    int status = 0;
    bool level = false;
    const auto pulseDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) != pid && std::chrono::steady_clock::now() < pulseDeadline) {
        level = !level;
        std::ofstream(input.string() + ".tmp") << (level ? "1\n" : "0\n");
        fs::rename(input.string() + ".tmp", input);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (std::chrono::steady_clock::now() >= pulseDeadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::ifstream out(environment_.file("background.out"));
    const nlohmann::json json = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["states"].back(), "RECD");
    EXPECT_EQ(json["frames"], 16);
}

TEST_F(VirkctlCamera, BadRequestsGetOneLineErrors) {
    const std::string out = file("never.kyf");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"info", "9"}, 1, "unknown camera 9"},
        {{"info", "zero"}, 1, "invalid camera id 'zero'"},
        {{"set", "0", "--aoi", "1,2,3"}, 1, "invalid AOI '1,2,3'"},
        {{"set", "0", "--aoi", "9,0,3,511"}, 1, "top must be above bottom"},
        {{"set", "0", "--aoi", "0,0,1023,1023"}, 1, "refused AOI 0,0,1023,1023"},
        {{"set", "0", "--trigger-percent", "150"}, 1, "expected 0 to 100"},
        {{"set", "0", "--trigger-percent", "5", "--trigger-frames", "5"}, 2, "excludes"},
        {{"get", "0", "--segment", "7"}, 1, "segment 7 does not exist"},
        {{"download", "0", "--segment", "0", "--out", out}, 1, "view segment"},
        {{"download", "0", "--segment", "5", "--out", out}, 1, "segment 5 does not exist"},
        {{"download", "0", "--segment", "1", "--range", "9:2", "--out", out},
         1,
         "first frame is after the last"},
        {{"record", "0", "--frames", "0"}, 1, "expected a positive frame count"},
        {{"record", "0", "--segment", "9"}, 1, "segment 9 does not exist"},
        {{"call", "GetFps", "0"}, 1, "takes 2 argument(s): nCamId nSegId (got 1)"},
        {{"call", "GetFps", "0", "zero"}, 1, "invalid value 'zero' for nSegId"},
        {{"call", "NoSuchMethod"}, 1, "unknown method 'NoSuchMethod'"},
        {{"call", "PlayVideo", "0", "0", "0"}, 1, "returned E_NOTIMPL"},
        {{"call", "GetFps", "0", "0", "--out", out}, 1, "returns no buffer"},
        {{"call", "GetImage", "0", "0", "0", "100000000"}, 1, "at most 67108864"},
        {{"nonsense"}, 2, "nonsense"},
    };
    for (const Case& c : cases) {
        const RunResult run = runVirkctl(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
        EXPECT_TRUE(run.oneLineError()) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(out));
}

// Ctrl-C during a download ends it cleanly: the file keeps the frames written so far and reads
// back; the exit status says it was interrupted.
TEST_F(VirkctlCamera, CtrlCDuringDownloadLeavesAReadableFile) {
    const RunResult record = runVirkctl({"record", "0", "--frames", "800", "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const int segment = record.json()["segment"].get<int>();

    const std::string kyf = file("big.kyf");
    const fs::path errFile = environment_.file("download.err");
    const pid_t pid =
        startVirkctl({"download", "0", "--segment", std::to_string(segment), "--out", kyf}, errFile);
    ASSERT_GT(pid, 0);
    // The first progress line shows the save job runs and the handler is in place.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string progress;
    while (progress.find('%') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(errFile);
        std::getline(in, progress);
    }
    // A download now outruns any signal sent from here, so the camera is frozen for the moment
    // Ctrl-C arrives: the abort then lands mid-download, exactly as an operator's would on a slow link.
    const pid_t camera = cameras_.startResult()["started"][0]["pid"].get<pid_t>();
    ASSERT_EQ(::kill(camera, SIGSTOP), 0);
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(camera, SIGCONT), 0);
    const int exitCode = waitVirkctl(pid);
    std::ifstream in(errFile);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(exitCode, 130) << err;
    EXPECT_NE(err.find("download aborted"), std::string::npos) << err;

    // The file reads back: every frame in it is whole and checksummed; fewer than announced.
    const RunResult info = runVirkctl({"kyf", "info", kyf, "--json"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.err.find("is truncated"), std::string::npos) << info.err;
    const nlohmann::json json = info.json();
    const int frames = json["frames"]["count"].get<int>();
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 800);
    EXPECT_EQ(json["frames"]["trailing_bytes"], 0);
    EXPECT_TRUE(json["integrity"]["checksums_ok"].get<bool>());
    const RunResult frame = runVirkctl(
        {"kyf", "frame", kyf, std::to_string(json["frames"]["last"].get<int>()), "--out", file("l.png")});
    EXPECT_EQ(frame.exitCode, 0) << frame.err;
}

// Output paths that cannot take the file: the error names the system's message and the path,
// not the camera; "100%" is never shown for an incomplete file; a full disk keeps every whole
// frame written before it filled up.
TEST_F(VirkctlCamera, OutputFileSystemFailuresNameTheirCause) {
    const RunResult record = runVirkctl({"record", "0", "--frames", "24", "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const std::string segment = std::to_string(record.json()["segment"].get<int>());

    const RunResult folder =
        runVirkctl({"download", "0", "--segment", segment, "--out", environment_.root().string()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.oneLineError()) << folder.err;
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find(environment_.root().string()), std::string::npos) << folder.err;
    EXPECT_EQ(folder.err.find("camera"), std::string::npos) << folder.err;

    kestryl::test::ScratchMount readOnly("size=64k", true);
    kestryl::test::ScratchMount full("size=1m"); // the headers and two 256 KB frames fit
    if (!readOnly.mounted() || !full.mounted()) {
        GTEST_SKIP() << readOnly.why() << full.why();
    }
    const std::string readOnlyPath = (readOnly.path() / "x.kyf").string();
    const RunResult refused = runVirkctl({"download", "0", "--segment", segment, "--out", readOnlyPath});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.oneLineError()) << refused.err;
    EXPECT_NE(refused.err.find("Read-only file system"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(readOnlyPath), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("camera"), std::string::npos) << refused.err;

    const std::string fullPath = (full.path() / "full.kyf").string();
    const RunResult filled = runVirkctl({"record", "0", "--frames", "24", "--download", fullPath});
    EXPECT_EQ(filled.exitCode, 1);
    EXPECT_NE(filled.err.find("No space left on device"), std::string::npos) << filled.err;
    EXPECT_NE(filled.err.find(fullPath), std::string::npos) << filled.err;
    EXPECT_EQ(filled.err.find("100%"), std::string::npos) << filled.err;
    const RunResult info = runVirkctl({"kyf", "info", fullPath, "--json"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.err.find("is truncated"), std::string::npos) << info.err;
    const nlohmann::json json = info.json();
    EXPECT_GT(json["frames"]["count"].get<int>(), 0);
    EXPECT_EQ(json["frames"]["trailing_bytes"], 0);
    EXPECT_TRUE(json["integrity"]["checksums_ok"].get<bool>());
}

// A camera that freezes mid-download (process stopped, socket open): virkctl says it is waiting
// and for how long, gives up after the simulated link's silence limit instead of the USB pipes'
// minutes, and the file keeps every whole frame.
TEST_F(VirkctlCamera, FrozenCameraDownloadSaysItWaitsThenFailsKeepingWholeFrames) {
    const RunResult record = runVirkctl({"record", "0", "--frames", "800", "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const int segment = record.json()["segment"].get<int>();

    // A download outruns anything sent from here, so the camera is stopped as soon as the file
    // holds a few frames; should the download still win the race, it is tried again.
    const pid_t camera = cameras_.startResult()["started"][0]["pid"].get<pid_t>();
    const std::string kyf = file("frozen.kyf");
    const fs::path errFile = environment_.file("frozen.err");
    int exitCode = 0;
    auto took = std::chrono::steady_clock::duration::zero();
    for (int attempt = 0; attempt < 5 && exitCode == 0; ++attempt) {
        fs::remove(kyf);
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid =
            startVirkctl({"download", "0", "--segment", std::to_string(segment), "--out", kyf}, errFile);
        ASSERT_GT(pid, 0);
        const auto written = [&] {
            std::error_code noFileYet;
            const std::uintmax_t size = fs::file_size(kyf, noFileYet);
            return noFileYet ? 0 : size;
        };
        while (written() < 2'000'000 && std::chrono::steady_clock::now() - began < 60s) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(::kill(camera, SIGSTOP), 0);
        exitCode = waitVirkctl(pid);
        took = std::chrono::steady_clock::now() - began;
        ASSERT_EQ(::kill(camera, SIGCONT), 0);
    }
    std::ifstream in(errFile);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(exitCode, 1) << err;
    EXPECT_LT(took, 60s) << err;
    EXPECT_NE(err.find("waiting for camera 0: no data for 3 s (gives up after 5 s)"), std::string::npos)
        << err;
    EXPECT_NE(err.find("camera 0 sent nothing for 5 s"), std::string::npos) << err;
    EXPECT_EQ(err.find("100%"), std::string::npos) << err;

    const RunResult info = runVirkctl({"kyf", "info", kyf, "--json"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.err.find("is truncated"), std::string::npos) << info.err;
    const nlohmann::json json = info.json();
    EXPECT_GT(json["frames"]["count"].get<int>(), 0);
    EXPECT_LT(json["frames"]["count"].get<int>(), 800);
    EXPECT_EQ(json["frames"]["trailing_bytes"], 0);
    EXPECT_TRUE(json["integrity"]["checksums_ok"].get<bool>());
}

} // namespace
} // namespace virkctl::test
