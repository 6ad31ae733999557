// `virkctl export` of a recording a real simulated camera made and virkctl downloaded: the files
// are read back by independent readers (ffprobe for AVI, tiffinfo for TIFF, OpenCV for JPEG and BMP), bad
// requests get one-line errors naming what is wrong, and Ctrl-C leaves a closed AVI with the frames written.
#include "tests/support/ScratchMount.h"
#include "tests/virkctl/VirkctlRun.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace virkctl::test {
namespace {

namespace fs = std::filesystem;

// What a shell command printed on stdout.
std::string commandOutput(const std::string& command) {
    std::string out;
    // Returns whatever stdout text was read, empty if popen fails; failures are recorded as
    // non-fatal so the calling test continues and then fails on the empty result. The command's
    // exit status is discarded by pclose.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return out;
}

// One ffprobe stream entry; frames stays -1 when ffprobe reports no frame count, which can never
// equal an expected count.
struct VideoStream {
    std::string codec;
    int width = 0;
    int height = 0;
    int frames = -1;
};

// The first video stream as ffprobe decodes it, every frame counted.
VideoStream probeVideo(const std::string& path) {
    // -count_frames makes ffprobe decode the stream and report nb_read_frames rather than trusting
    // the header. The single quotes keep paths with spaces as one argument.
    const std::string text = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=codec_name,width,height,nb_read_frames -of json '" +
                                           path + "'");
    VideoStream stream;
    // Parsing with exceptions off yields a discarded value on non-JSON output, such as an ffprobe
    // error message, instead of throwing.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.contains("streams") || json["streams"].empty()) {
        ADD_FAILURE() << "ffprobe cannot read " << path << ": " << text;
        return stream;
    }
    const nlohmann::json& s = json["streams"][0];
    stream.codec = s.value("codec_name", "");
    stream.width = s.value("width", 0);
    stream.height = s.value("height", 0);
    // ffprobe writes nb_read_frames as a JSON string, so it is read as text and converted; the
    // "-1" default maps a missing entry to -1.
    stream.frames = std::stoi(s.value("nb_read_frames", "-1"));
    return stream;
}

// Pages of a TIFF file as tiffinfo lists them: (width, height) of each directory.
std::vector<std::pair<int, int>> tiffPages(const std::string& path) {
    // Stderr is merged into the text so errors cannot escape, but error text holds no size lines,
    // so an unreadable file gives an empty vector. Each directory contributes one "Image Width: W
    // Image Length: H" match.
    const std::string text = commandOutput("tiffinfo '" + path + "' 2>&1");
    std::vector<std::pair<int, int>> pages;
    const std::regex size(R"(Image Width: (\d+) Image Length: (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size); it != std::sregex_iterator(); ++it) {
        pages.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return pages;
}

// Trailing newlines are dropped first, so "progress\nerror\n\n" gives "error"; text with no
// newline comes back whole, and empty text gives empty.
std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Each test gets a fresh environment and one simulated camera, and starts from a 24-frame
// recording downloaded to take.kyf.
class VirkctlExport : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp skips the test body, so no test runs without a camera.
        ASSERT_TRUE(cameras_.started());
        recording(24);
    }

    // Records `frames` frames on camera 0 into take.kyf; first_, last_ and the recorded AOI size.
    void recording(int frames) {
        const RunResult record =
            runVirkctl({"record", "0", "--frames", std::to_string(frames), "--download", kyf_, "--json"});
        ASSERT_EQ(record.exitCode, 0) << record.err;
        const RunResult info = runVirkctl({"kyf", "info", kyf_, "--json"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const nlohmann::json json = info.json();
        first_ = json["segment"]["first_frame"].get<int>();
        last_ = json["segment"]["last_frame"].get<int>();
        const nlohmann::json& aoi = json["segment"]["aoi"];
        // AOI bounds are inclusive: left 0 and right 639 give a width of 640.
        width_ = aoi["right"].get<int>() - aoi["left"].get<int>() + 1;
        height_ = aoi["bottom"].get<int>() - aoi["top"].get<int>() + 1;
    }

    std::string file(const std::string& name) const { return environment_.file(name).string(); }

    // Declared first so it is constructed before cameras_ and kyf_, whose initialisers use it;
    // reordering these members would use it unconstructed.
    TestEnvironment environment_;
    SimCameras cameras_{environment_, 1};
    std::string kyf_ = file("take.kyf");
    // Frame numbers can be negative; the range test requires first_ to be at most -2.
    int first_ = 0;
    int last_ = 0;
    int width_ = 0;
    int height_ = 0;
};

TEST_F(VirkctlExport, AviExportsDecodeWithTheirCodecFramesAndSize) {
    struct Case {
        std::vector<std::string> options;
        std::string ffprobeCodec;
    };
    const std::vector<Case> cases = {
        {{"--format", "avi"}, "rawvideo"},
        {{"--format", "avi", "--codec", "MJPG", "--quality", "9000"}, "mjpeg"},
        {{"--format", "avi", "--codec", "ffv1"}, "ffv1"},
        {{"--format", "avi-grey"}, "rawvideo"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A distinct name per case keeps one case's file from being read back by the next.
        const std::string out = file("video" + std::to_string(index++) + ".avi");
        std::vector<std::string> args = {"export", kyf_, "--out", out, "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = runVirkctl(args);
        // options[1] is the format value, which labels which case failed.
        ASSERT_EQ(run.exitCode, 0) << c.options[1] << ": " << run.err;
        const nlohmann::json json = run.json();
        EXPECT_TRUE(json["complete"].get<bool>());
        // The range is inclusive: first_ -5 and last_ 18 give 24 frames.
        EXPECT_EQ(json["frames_written"], last_ - first_ + 1);
        ASSERT_EQ(json["files"].size(), 1u);
        const std::string written = json["files"][0].get<std::string>();
        // The output's extension is replaced by upper-case .AVI, so video0.avi is written as
        // video0.AVI.
        EXPECT_EQ(written, fs::path(out).replace_extension(".AVI").string()); // the application's name
        const VideoStream stream = probeVideo(written);
        EXPECT_EQ(stream.codec, c.ffprobeCodec) << written;
        EXPECT_EQ(stream.frames, last_ - first_ + 1) << written;
        EXPECT_EQ(stream.width, width_) << written;
        EXPECT_EQ(stream.height, height_) << written;
    }
}

TEST_F(VirkctlExport, ImageSequencesOfARangeAreNumberedByFrameAndMultiPageTiffHoldsEveryFrame) {
    // The range -2:3 below must lie inside the recording for the export to succeed.
    ASSERT_LE(first_, -2);
    ASSERT_GE(last_, 3);
    const RunResult sequence =
        runVirkctl({"export", kyf_, "--format", "tif", "--range", "-2:3", "--out", file("shot"), "--json"});
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    std::vector<std::string> expected;
    // Names are the --out prefix followed by the signed frame number with no padding, so frame -2
    // becomes shot-2.tif.
    for (const char* number : {"-2", "-1", "0", "1", "2", "3"}) {
        expected.push_back(file(std::string("shot") + number + ".tif"));
    }
    EXPECT_EQ(sequence.json()["files"].get<std::vector<std::string>>(), expected);
    for (const std::string& path : expected) {
        const auto pages = tiffPages(path);
        ASSERT_EQ(pages.size(), 1u) << path;
        EXPECT_EQ(pages[0], std::make_pair(width_, height_)) << path;
    }
    // Frames -3 and 4, just outside the range, must not be written.
    EXPECT_FALSE(fs::exists(file("shot-3.tif")));
    EXPECT_FALSE(fs::exists(file("shot4.tif")));

    const RunResult pages = runVirkctl(
        {"export", kyf_, "--format", "mtif", "--range", "0:4", "--out", file("pages.tiff"), "--json"});
    ASSERT_EQ(pages.exitCode, 0) << pages.err;
    // The requested .tiff becomes .tif, and the inclusive range 0:4 puts five pages in one file.
    EXPECT_EQ(pages.json()["files"], nlohmann::json::array({file("pages.tif")}));
    const auto directories = tiffPages(file("pages.tif"));
    const std::vector<std::pair<int, int>> fivePages(5, {width_, height_});
    EXPECT_EQ(directories, fivePages);

    // JPEG and BMP sequences, read back by OpenCV: 24-bit colour images of the recorded size.
    for (const auto& [format, extension] : {std::pair{"jpg", ".JPG"}, std::pair{"bmp", ".bmp"}}) {
        const RunResult images = runVirkctl(
            {"export", kyf_, "--format", format, "--range", "-1:1", "--out", file(format), "--json"});
        ASSERT_EQ(images.exitCode, 0) << images.err;
        EXPECT_EQ(images.json()["files"].size(), 3u);
        for (const char* number : {"-1", "0", "1"}) {
            const std::string path = file(std::string(format) + number + extension);
            // IMREAD_UNCHANGED keeps the channel count as stored, so the three-channel check tests
            // the file rather than OpenCV's conversion.
            const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(image.empty()) << path;
            EXPECT_EQ(image.cols, width_) << path;
            EXPECT_EQ(image.rows, height_) << path;
            EXPECT_EQ(image.channels(), 3) << path;
        }
    }
}

TEST_F(VirkctlExport, BadRequestsGetOneLineErrorsAndWriteNothing) {
    kestryl::test::ScratchMount readOnly("size=64k", true);
    // Used only if the mount succeeded; otherwise the read-only cases are skipped with a note on
    // stderr.
    const std::string readOnlyOut = (readOnly.path() / "clip").string();
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> messages;
    };
    // Every listed message must be a substring of the last stderr line. The range case starts at
    // last_ and ends one frame past it.
    std::vector<Case> cases = {
        {{"--format", "avi", "--codec", "NOPE"},
         {"unknown codec 'NOPE'", "'DIB ' (Full Frames (Uncompressed))", "'MJPG'", "'FFV1'"}},
        {{"--format", "avi", "--quality", "20000"}, {"invalid quality 20000"}},
        {{"--format", "tif", "--codec", "MJPG"}, {"--codec and --quality apply to --format avi only"}},
        {{"--format", "gif"}, {"unknown export format 'gif'", "avi, avi-grey, tif, jpg, bmp, mtif"}},
        {{"--format", "tif", "--range", "5:2"},
         {"invalid frame range '5:2'", "first frame is after the last"}},
        {{"--format", "tif", "--range", "0-3"}, {"invalid frame range '0-3'"}},
        {{"--format", "tif", "--range", std::to_string(last_) + ":" + std::to_string(last_ + 1)},
         {"is outside the recording",
          "holds frames " + std::to_string(first_) + ":" + std::to_string(last_)}},
        {{"--format", "avi", "--out", file("missing/clip")},
         {"the folder " + file("missing") + " does not exist"}},
    };
    if (readOnly.mounted()) {
        cases.push_back({{"--format", "avi", "--out", readOnlyOut}, {"Read-only file system", readOnlyOut}});
        cases.push_back({{"--format", "bmp", "--out", readOnlyOut}, {"Read-only file system", readOnlyOut}});
    } else {
        std::cerr << "read-only output not tested: " << readOnly.why() << "\n";
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export", kyf_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Cases without their own --out write to "bad", so the scan of the root afterwards catches
        // any output a failed request left.
        if (std::find(c.options.begin(), c.options.end(), "--out") == c.options.end()) {
            args.insert(args.end(), {"--out", file("bad")});
        }
        const RunResult run = runVirkctl(args);
        // A label such as "avi --codec" for failure messages.
        const std::string what = c.options[1] + " " + (c.options.size() > 2 ? c.options[2] : "");
        EXPECT_EQ(run.exitCode, 1) << what << ": " << run.err;
        // One error line, the last; a progress or low-space line may come before it.
        const std::string last = lastLine(run.err);
        // rfind with position 0 tests for a prefix: the last line must begin with the error
        // prefix.
        EXPECT_EQ(last.rfind("virkctl: error: ", 0), 0u) << what << ": " << run.err;
        // Equal first and last positions mean the prefix occurs once; together with the check
        // above, exactly one error line.
        EXPECT_EQ(run.err.find("virkctl: error: "), run.err.rfind("virkctl: error: "))
            << what << ": " << run.err;
        for (const std::string& message : c.messages) {
            EXPECT_NE(last.find(message), std::string::npos) << what << ": " << run.err;
        }
    }
    // No file in the environment root may start with "bad".
    for (const auto& entry : fs::directory_iterator(environment_.root())) {
        EXPECT_EQ(entry.path().filename().string().rfind("bad", 0), std::string::npos) << entry.path();
    }
    // A missing input is reported by its path, with the same exit code as bad options.
    const RunResult missing = runVirkctl({"export", file("none.kyf"), "--format", "avi", "--out", file("x")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(file("none.kyf") + ": no such file"), std::string::npos) << missing.err;
}

// A recording cut short (a download that was stopped): the frames it holds are exported, with a
// warning, and a range past them names the frames there are.
TEST_F(VirkctlExport, ACutShortRecordingExportsTheFramesItHolds) {
    const RunResult info = runVirkctl({"kyf", "info", kyf_, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Each frame occupies its stored bytes plus 8 in the file, so trimming multiples of this
    // removes whole frames.
    const std::uintmax_t frameChunk = info.json()["frames"]["bytes_each"].get<std::uintmax_t>() + 8;
    const std::string cut = file("cut.kyf");
    fs::copy_file(kyf_, cut);
    // Cutting 4.5 chunks removes four whole frames and half of a fifth; the partial frame is not
    // counted, so 24 frames leave 19 held.
    fs::resize_file(cut, fs::file_size(cut) - 4 * frameChunk - frameChunk / 2); // 4.5 frames gone
    const int held = last_ - first_ + 1 - 5;

    const RunResult run = runVirkctl({"export", cut, "--format", "avi-grey", "--out", file("cut"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("is cut short: it holds " + std::to_string(held) + " of the " +
                           std::to_string(last_ - first_ + 1) + " frames"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.json()["frames_written"], held);
    const VideoStream stream = probeVideo(file("cut.AVI"));
    EXPECT_EQ(stream.frames, held);

    // last_ lies past the held frames, so the error names the frames that remain, first_ through
    // first_ + held - 1.
    const RunResult past =
        runVirkctl({"export", cut, "--format", "tif", "--range",
                    std::to_string(last_) + ":" + std::to_string(last_), "--out", file("past")});
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_NE(
        past.err.find("holds frames " + std::to_string(first_) + ":" + std::to_string(first_ + held - 1)),
        std::string::npos)
        << past.err;
    EXPECT_FALSE(fs::exists(file("past" + std::to_string(last_) + ".tif")));
}

// Ctrl-C once the progress shows frames written: the export stops, says how many frames the
// file holds, and the AVI is closed with exactly those frames decodable.
TEST_F(VirkctlExport, CtrlCLeavesAClosedAviWithEveryFrameWritten) {
    // 800 frames keep the export running long enough to interrupt it partway through.
    recording(800);
    const int total = last_ - first_ + 1;
    const fs::path errFile = environment_.file("export.err");
    const std::string out = file("aborted");
    const pid_t pid =
        startVirkctl({"export", kyf_, "--format", "avi", "--codec", "MJPG", "--out", out}, errFile);
    ASSERT_GT(pid, 0);
    // Progress lines ("NN%") go to the file as frames are written; a few percent is a few frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string err;
    // Waits for a progress line beginning "2%", rereading the whole file from the start every 2
    // ms. If 60 seconds pass without it, SIGINT is sent anyway and the checks below decide.
    while (err.find("\n2%") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::kill(pid, SIGINT);
    const int exitCode = waitVirkctl(pid);
    std::ifstream in(errFile);
    err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // 130 is 128 plus SIGINT's number 2, the usual exit code for a process stopped by Ctrl-C.
    ASSERT_EQ(exitCode, 130) << err;
    std::smatch match;
    // The groups capture the frames written, the total, and the path of the closed file.
    const std::regex held("export aborted: (\\d+) of (\\d+) frames written \\((.*)\\)");
    ASSERT_TRUE(std::regex_search(err, match, held)) << err;
    const int written = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), total);
    EXPECT_EQ(match[3], out + ".AVI");
    EXPECT_GT(written, 0);
    EXPECT_LT(written, total);
    // No "100%" confirms the export was interrupted rather than finishing first.
    EXPECT_EQ(err.find("100%"), std::string::npos) << err;

    const VideoStream stream = probeVideo(out + ".AVI");
    EXPECT_EQ(stream.codec, "mjpeg");
    // The decoded frame count must match the reported count exactly, so no partially written frame
    // is counted.
    EXPECT_EQ(stream.frames, written);
    EXPECT_EQ(stream.width, width_);
    EXPECT_EQ(stream.height, height_);
    // Nothing after the index: ffmpeg decodes the whole file without complaint.
    EXPECT_EQ(commandOutput("ffmpeg -v error -i '" + out + ".AVI' -f null - 2>&1"), "");
}

} // namespace
} // namespace virkctl::test
