// The driver against real simulated cameras (brisa processes on the simulated link).
#include "DriverTestSupport.h"

#include "common/kyf/KyfReader.h"
#include "tests/support/ScratchMount.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>

using namespace vidhost;
using namespace vidhost::test;
using kestryl::test::BrisaProcess;

namespace {

// Two cameras in one simulated-camera folder, one driver; shared by the tests that do not
// change what the cameras record.
class TwoCameras : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        first_ = new BrisaProcess();
        ASSERT_TRUE(first_->start()) << "camera 0 did not start";
        second_ = new BrisaProcess(cameraOptions("cam1", first_->simDir()));
        ASSERT_TRUE(second_->start()) << "camera 1 did not start";
    }
    static void TearDownTestSuite() {
        delete second_;
        delete first_;
        second_ = first_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(first_, nullptr);
        driver_ = makeSimDriver(first_->simDir());
    }

    std::int32_t connect(std::int32_t camId) {
        std::int32_t status = 99;
        driver_->VIRK_Connect(camId, &status);
        return status;
    }

    static BrisaProcess* first_;
    static BrisaProcess* second_;
    std::unique_ptr<CKyDrv> driver_;
};

BrisaProcess* TwoCameras::first_ = nullptr;
BrisaProcess* TwoCameras::second_ = nullptr;

} // namespace

TEST_F(TwoCameras, CameraListFillsTheUnusedEntriesAndMessageEnableChecksItsIndex) {
    std::int32_t ids[4] = {7, 7, 7, 7};
    std::int32_t status = 99;
    EXPECT_EQ(driver_->VIRK_GetAvailableCameras(ids, 4, &status), S_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<std::int32_t>(ids, ids + 4), (std::vector<std::int32_t>{0, 1, -1, -1}));
    std::int32_t one[1] = {7};
    driver_->VIRK_GetAvailableCameras(one, 1, &status);
    EXPECT_EQ(one[0], 0);

    EXPECT_EQ(driver_->VIRK_MessageEnable(4), E_FAIL);
    EXPECT_EQ(driver_->VIRK_MessageEnable(-1), E_FAIL);
    for (std::int32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(driver_->VIRK_MessageEnable(index), S_OK);
    }
}

TEST_F(TwoCameras, NeverConnectedCameraSendsNothingAndGivesItsPatternsNotSentValue) {
    struct Case {
        const char* method;
        std::function<void(std::int32_t*)> call;
        std::int32_t expected;
    };
    IKyDrv& d = *driver_;
    const Case cases[] = {
        {"SetTriggerArmMode (B)", [&](std::int32_t* s) { d.VIRK_SetTriggerArmMode(1, 1, s); }, -101},
        {"SetGain (A)", [&](std::int32_t* s) { d.VIRK_SetGain(1, 0, 3, s); }, 0},
        {"GetStatus (S)", [&](std::int32_t* s) { d.VIRK_GetStatus(1, 0, s); }, -1},
        {"SetFps (Z)", [&](std::int32_t* s) { d.VIRK_SetFps(1, 0, 500, s); }, -101},
        {"SetShutter (W)", [&](std::int32_t* s) { d.VIRK_SetShutter(1, 0, 100, s); }, 0},
        {"SaveCurrentSettings (V)", [&](std::int32_t* s) { d.VIRK_SaveCurrentSettings(1, s); }, -101},
        {"Disconnect", [&](std::int32_t* s) { d.VIRK_Disconnect(1, s); }, -101},
        {"Trigger", [&](std::int32_t* s) { d.VIRK_Trigger(1, s); }, -1},
        {"GetImage",
         [&](std::int32_t* s) {
             std::uint8_t b[512];
             d.VIRK_GetImage(1, 0, 0, b, 512, s);
         },
         0},
        {"camera id 32", [&](std::int32_t* s) { d.VIRK_GetGain(32, 0, s); }, -1},
        {"camera id -1", [&](std::int32_t* s) { d.VIRK_SetGain(-1, 0, 3, s); }, -1},
        {"no camera behind id 2", [&](std::int32_t* s) { d.VIRK_SetGain(2, 0, 3, s); }, -1},
    };
    for (const Case& c : cases) {
        std::int32_t status = 12345;
        c.call(&status);
        EXPECT_EQ(status, c.expected) << c.method;
    }
    // Nothing reached the camera: its gain is still what a fresh driver reads after connecting.
    std::int32_t gainBefore = -7;
    ASSERT_EQ(connect(1), 0);
    driver_->VIRK_GetGain(1, 0, &gainBefore);
    EXPECT_NE(gainBefore, 3);
    std::int32_t status = 0;
    driver_->VIRK_Disconnect(1, &status);
    EXPECT_EQ(status, 0);
    driver_->VIRK_GetGain(1, 0, &status);
    EXPECT_EQ(status, 0) << "a disconnected camera is not asked";
}

TEST_F(TwoCameras, ConnectedCameraAnswersThroughEveryResultPattern) {
    ASSERT_EQ(connect(0), 0);
    std::int32_t status = 12345;

    // GetShutter puts the value in p_nShutter and leaves p_nStatus alone.
    std::int32_t shutter = -5;
    driver_->VIRK_GetShutter(0, 0, &shutter, &status);
    EXPECT_EQ(status, 12345);
    EXPECT_GT(shutter, 0);

    // GetAoi does not look at the reply status: a missing segment is four zeros and 0.
    std::int32_t top = 9, left = 9, bottom = 9, right = 9;
    driver_->VIRK_GetAoi(0, 17, &top, &left, &bottom, &right, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<std::int32_t>({top, left, bottom, right}), std::vector<std::int32_t>({0, 0, 0, 0}));
    driver_->VIRK_GetAoi(0, 0, &top, &left, &bottom, &right, &status);
    EXPECT_EQ(std::vector<std::int32_t>({top, left, bottom, right}),
              std::vector<std::int32_t>({0, 0, 511, 511}));

    // A rejected AOI comes back as the camera's status (B); SetFps below 20 is stored as 20.
    driver_->VIRK_SetAoi(0, 0, 0, 0, 99, 99, &status);
    EXPECT_EQ(status, -2);
    driver_->VIRK_SetFps(0, 0, 5, &status);
    EXPECT_EQ(status, 0);
    driver_->VIRK_GetFps(0, 0, &status);
    EXPECT_EQ(status, 20);
    driver_->VIRK_SetFps(0, 0, 1000, &status);

    // V: a valid reply gives 0 whatever its status. Unused command ids: -99 from the camera (A).
    driver_->VIRK_SaveCurrentSettings(0, &status);
    EXPECT_EQ(status, 0);
    driver_->VIRK_ShowVideoOverlay(0, 1, &status);
    EXPECT_EQ(status, -99);
    driver_->VIRK_MaintainCamera(0, 1, &status);
    EXPECT_EQ(status, -99);

    // Trigger reads no reply, so the next command gets its own reply, not a stale one.
    driver_->VIRK_Trigger(0, &status);
    EXPECT_EQ(status, 0);
    driver_->VIRK_GetMaxUserSize(0, &status);
    EXPECT_EQ(status, 1024);

    // Date and time survive the packing two values per word.
    const std::uint16_t date[4] = {2026, 12, 0, 13};
    const std::uint16_t time[4] = {1, 2, 3, 4};
    driver_->VIRK_SetClock(0, date, time, &status);
    EXPECT_EQ(status, 0);
    std::uint16_t gotDate[4] = {};
    std::uint16_t gotTime[4] = {};
    driver_->VIRK_GetClockTime(0, gotDate, gotTime, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gotDate[0], 2026);
    EXPECT_EQ(gotDate[1], 12);
    EXPECT_EQ(gotDate[3], 13);
    EXPECT_EQ(gotTime[0], 1);
    EXPECT_EQ(gotTime[1], 2);

    // The settings record and its serial number text.
    std::uint8_t settings[216] = {};
    driver_->VIRK_GetCurrentSettings(0, settings, sizeof settings, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(settings), 4), "VIRK");
    EXPECT_EQ(settings[162] | (settings[163] << 8), 512);
    std::uint8_t serial[32];
    std::memset(serial, 0xAA, sizeof serial);
    std::int32_t size = sizeof serial;
    driver_->VIRK_GetSerialNumber(0, serial, &size, &status);
    EXPECT_EQ(status, 0);
    ASSERT_GE(size, 0);
    ASSERT_LT(size, 32);
    EXPECT_EQ(serial[size], 0);
}

TEST_F(TwoCameras, UserDataTravelsIn128BytePiecesAndStopsAtTheAreaEnd) {
    ASSERT_EQ(connect(1), 0);
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::int32_t status = 99;
    driver_->VIRK_SetUserData(1, data.data(), 100, 300, &status);
    EXPECT_EQ(status, 0);
    std::vector<std::uint8_t> back(300, 0);
    driver_->VIRK_GetUserData(1, back.data(), 100, 300, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, data);

    // A piece that would end beyond the 1024-byte area fails with -1; earlier pieces were sent.
    // Pieces of 800 + 300: 800..927 fits, 928..1055 does not.
    std::vector<std::uint8_t> tail(300, 0x5A);
    driver_->VIRK_SetUserData(1, tail.data(), 800, 300, &status);
    EXPECT_EQ(status, -1);
    std::vector<std::uint8_t> written(224, 0);
    driver_->VIRK_GetUserData(1, written.data(), 800, 224, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 128),
              std::vector<std::uint8_t>(128, 0x5A));
    EXPECT_NE(std::vector<std::uint8_t>(written.begin() + 128, written.end()),
              std::vector<std::uint8_t>(96, 0x5A));
}

TEST_F(TwoCameras, ImageRefusedForASmallBufferIsDrainedSoTheNextCommandIsClean) {
    ASSERT_EQ(connect(0), 0);
    const std::size_t referenceSize = 512 * 512 + 384;
    std::vector<std::uint8_t> small(1000, 0xCC);
    std::int32_t status = 0;
    driver_->VIRK_GetReferenceFrame(0, small.data(), static_cast<std::int32_t>(small.size()), &status);
    EXPECT_EQ(status, -101);
    EXPECT_EQ(small, std::vector<std::uint8_t>(1000, 0xCC)) << "nothing is copied into a refused buffer";

    // The stream the camera had started did not linger on the data pipe.
    driver_->VIRK_GetMaxUserSize(0, &status);
    EXPECT_EQ(status, 1024);
    std::vector<std::uint8_t> full(referenceSize, 0xCC);
    driver_->VIRK_GetReferenceFrame(0, full.data(), static_cast<std::int32_t>(full.size()), &status);
    EXPECT_EQ(status, 1001);
    std::vector<std::uint8_t> again(referenceSize, 0x33);
    driver_->VIRK_GetReferenceFrame(0, again.data(), static_cast<std::int32_t>(again.size()), &status);
    EXPECT_EQ(status, 1001);
    EXPECT_EQ(full, again) << "both reads deliver the same reference frame, not shifted stream bytes";

    // A header request reads its 512 bytes whatever the buffer and copies what fits.
    std::uint8_t header[100];
    driver_->VIRK_GetHeader(0, 0, 0, header, sizeof header, &status);
    EXPECT_TRUE(status == 1001 || status == 1006) << status;
    driver_->VIRK_GetMaxUserSize(0, &status);
    EXPECT_EQ(status, 1024);
}

namespace {

// One camera with one recorded segment, shared by the record and download tests.
class RecordedCamera : public ::testing::Test {
protected:
    static constexpr std::int32_t kWidth = 256;
    static constexpr std::int32_t kHeight = 128;

    static void SetUpTestSuite() {
        camera_ = new BrisaProcess();
        ASSERT_TRUE(camera_->start()) << "camera did not start";
        auto driver = makeSimDriver(camera_->simDir());
        std::int32_t status = 0;
        driver->VIRK_Connect(0, &status);
        ASSERT_EQ(status, 0);
        recorded_ = recordSegment(*driver, 0, 64, kWidth, kHeight, recording_, failure_);
    }
    static void TearDownTestSuite() {
        delete camera_;
        camera_ = nullptr;
    }
    void SetUp() override {
        if (!recorded_) {
            GTEST_SKIP() << "the simulated camera cannot record yet (segments, arm, trigger, RECD): "
                         << failure_;
        }
        driver_ = makeSimDriver(camera_->simDir());
        std::int32_t status = 0;
        driver_->VIRK_Connect(0, &status);
        ASSERT_EQ(status, 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "vidhost-save-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        driver_.reset();
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    // Runs one download and returns the percents it reported, in order.
    std::vector<std::int32_t> download(std::int32_t first, std::int32_t last, const std::string& path,
                                       const std::function<void(std::int32_t)>& onPercent = {}) {
        std::vector<std::int32_t> percents;
        std::mutex mutex;
        driver_->setSaveProgressObserver([&](std::int32_t, std::int32_t percent) {
            {
                std::lock_guard lock(mutex);
                percents.push_back(percent);
            }
            if (onPercent) {
                onPercent(percent);
            }
        });
        std::int32_t status = 99;
        driver_->VIRK_SaveToFile(0, recording_.segment, first, last, path.c_str(), &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(waitUntil([&] {
            std::int32_t done = -1;
            std::int32_t percent = -1;
            driver_->VIRK_GetSaveFileStatus(0, 1, &done, &percent, nullptr);
            return done == SAVE_DONE || done == SAVE_ABORTED;
        }));
        std::lock_guard lock(mutex);
        return percents;
    }

    std::int32_t saveState() {
        std::int32_t done = -1;
        std::int32_t percent = -1;
        driver_->VIRK_GetSaveFileStatus(0, 1, &done, &percent, nullptr);
        return done;
    }

    static BrisaProcess* camera_;
    static Recording recording_;
    static bool recorded_;
    static std::string failure_;
    std::unique_ptr<CKyDrv> driver_;
    std::filesystem::path folder_;
};

BrisaProcess* RecordedCamera::camera_ = nullptr;
Recording RecordedCamera::recording_;
bool RecordedCamera::recorded_ = false;
std::string RecordedCamera::failure_;

std::vector<std::uint32_t> frameCodes(kestryl::kyf::KyfReader& reader) {
    std::vector<std::uint32_t> codes;
    std::vector<std::uint8_t> frame;
    const auto& info = reader.info();
    for (std::int64_t n = info.segment.firstFrame; n < info.segment.firstFrame + info.frameCount; ++n) {
        EXPECT_TRUE(reader.readFrame(n, frame)) << reader.error();
        std::uint32_t code = 0;
        EXPECT_TRUE(frameCode(frame.data() + 384, code)) << "frame " << n;
        codes.push_back(code);
    }
    return codes;
}

} // namespace

TEST_F(RecordedCamera, TriggerFrameImageCarriesTheTriggerFramesCode) {
    const std::size_t frameSize = static_cast<std::size_t>(recording_.frameSize);
    std::vector<std::uint8_t> trigger(frameSize);
    std::vector<std::uint8_t> next(frameSize);
    std::int32_t status = 0;
    driver_->VIRK_GetImage(0, recording_.segment, 0, trigger.data(), recording_.frameSize, &status);
    ASSERT_EQ(status, 1006);
    driver_->VIRK_GetImage(0, recording_.segment, 1, next.data(), recording_.frameSize, &status);
    ASSERT_EQ(status, 1006);
    std::uint32_t triggerCode = 0;
    std::uint32_t nextCode = 0;
    ASSERT_TRUE(frameCode(trigger.data() + 384, triggerCode));
    ASSERT_TRUE(frameCode(next.data() + 384, nextCode));
    EXPECT_EQ(nextCode, triggerCode + 1);
    EXPECT_LE(recording_.first, 0);
    EXPECT_GE(recording_.last, 0);
    EXPECT_EQ(recording_.last - recording_.first + 1, 64);

    // The same frame as a 512-byte header read: the header block of the frame read above.
    std::vector<std::uint8_t> header(512);
    driver_->VIRK_GetHeader(0, recording_.segment, 0, header.data(), 512, &status);
    EXPECT_EQ(status, 1006);
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 384, trigger.begin()));

    // Too small a buffer: refused, and the stream does not reach the next command.
    driver_->VIRK_GetImage(0, recording_.segment, 0, next.data(), recording_.frameSize - 1, &status);
    EXPECT_EQ(status, -101);
    driver_->VIRK_GetImage(0, recording_.segment, 0, next.data(), recording_.frameSize, &status);
    EXPECT_EQ(status, 1006);
    EXPECT_EQ(next, trigger);
}

TEST_F(RecordedCamera, DownloadsReportTheDocumentedPercentsAndWriteCheckedFiles) {
    struct Case {
        std::int32_t frames;
        std::vector<std::int32_t> percents;
    };
    const Case cases[] = {{1, {0, 100}}, {20, {0, 42, 84, 100}}, {40, {0, 20, 41, 61, 82, 100}}};
    std::uint32_t triggerCode = 0;
    {
        std::vector<std::uint8_t> trigger(static_cast<std::size_t>(recording_.frameSize));
        std::int32_t status = 0;
        driver_->VIRK_GetImage(0, recording_.segment, 0, trigger.data(), recording_.frameSize, &status);
        ASSERT_EQ(status, 1006);
        ASSERT_TRUE(frameCode(trigger.data() + 384, triggerCode));
    }
    for (const Case& c : cases) {
        const std::int32_t first = std::max(recording_.first, -c.frames / 2);
        const std::int32_t last = first + c.frames - 1;
        ASSERT_LE(last, recording_.last);
        const std::string path = (folder_ / ("save" + std::to_string(c.frames) + ".kyf")).string();
        EXPECT_EQ(download(first, last, path), c.percents) << c.frames << " frames";
        EXPECT_EQ(saveState(), SAVE_DONE);

        kestryl::kyf::KyfReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_TRUE(reader.verifyChecksums()) << reader.error();
        const auto& info = reader.info();
        std::vector<std::int32_t> order;
        for (const auto& chunk : info.leadingChunks) {
            order.push_back(chunk.type);
        }
        EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 3, 2, 5}));
        EXPECT_EQ(info.segment.segment, recording_.segment);
        EXPECT_EQ(info.segment.firstFrame, first);
        EXPECT_EQ(info.segment.lastFrame, last);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_EQ(info.frameSize, static_cast<std::uint32_t>(recording_.frameSize));
        EXPECT_EQ(info.blackSize, 512u * 512u + 384u);
        EXPECT_EQ(info.hostData.size(), 1024u);
        // Frames in ascending order, frame 0 being the trigger frame.
        const auto codes = frameCodes(reader);
        ASSERT_EQ(codes.size(), static_cast<std::size_t>(c.frames));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i],
                      triggerCode + static_cast<std::uint32_t>(first + static_cast<std::int32_t>(i)))
                << "frame " << first + static_cast<std::int32_t>(i);
        }
    }
}

TEST_F(RecordedCamera, AbortIsSeenAtTheNextPassWhoseBatchStillArrives) {
    // Abort while the second batch of 40 frames is on its way: the third pass sees it, still
    // transfers its batch, and the file ends with 24 frames.
    const std::string path = (folder_ / "aborted.kyf").string();
    const auto percents = download(-20, 19, path, [&](std::int32_t percent) {
        if (percent == 20) {
            driver_->requestSaveAbort(0);
        }
    });
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 20, 41, 100}));
    EXPECT_EQ(saveState(), SAVE_ABORTED);
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.info().frameCount, 24);
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();

    // An abort during the last batch is never seen: the download ends normally.
    const std::string whole = (folder_ / "whole.kyf").string();
    download(-20, 19, whole, [&](std::int32_t percent) {
        if (percent == 82) {
            driver_->requestSaveAbort(0);
        }
    });
    EXPECT_EQ(saveState(), SAVE_DONE);
    ASSERT_TRUE(reader.open(whole)) << reader.error();
    EXPECT_EQ(reader.info().frameCount, 40);

    // The blocking abort through GetSaveFileStatus(2) reports the final state.
    std::int32_t done = -1;
    std::int32_t percent = -1;
    driver_->VIRK_GetSaveFileStatus(0, 2, &done, &percent, nullptr);
    EXPECT_EQ(done, SAVE_DONE);
    EXPECT_EQ(percent, 100);
}

TEST_F(RecordedCamera, SaveFailuresAreReportedNotHidden) {
    std::int32_t status = 0;
    // A file that cannot be created: state 3, -1.
    driver_->VIRK_SaveToFile(0, recording_.segment, 0, 3, "/nonexistent-folder/x.kyf", &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(saveState(), SAVE_COULD_NOT_START);
    // A full disk (every write fails with "no space left"): the save starts, then ends cut short.
    download(0, 3, "/dev/full");
    EXPECT_EQ(saveState(), SAVE_ABORTED);
    // Nothing is written for an unknown command or a camera without a job.
    std::int32_t done = 77;
    std::int32_t percent = 77;
    driver_->VIRK_GetSaveFileStatus(0, 3, &done, &percent, nullptr);
    driver_->VIRK_GetSaveFileStatus(5, 1, &done, &percent, nullptr);
    EXPECT_EQ(done, 77);
    EXPECT_EQ(percent, 77);
    // First frame after the last: a file without frame chunks.
    const std::string empty = (folder_ / "empty.kyf").string();
    download(5, 4, empty);
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(empty)) << reader.error();
    EXPECT_EQ(reader.info().frameCount, 0);
}

namespace {

std::string failureOf(CKyDrv& driver) {
    SaveJobReport report{};
    EXPECT_TRUE(driver.saveJobReport(0, report));
    return report.failure;
}

// Waits until a stopped process really sits stopped, so nothing it was sent is answered.
bool waitStopped(pid_t pid) {
    return waitUntil(
        [pid] {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const std::size_t close = text.rfind(')');
            return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
        },
        std::chrono::seconds(5));
}

} // namespace

// Saves refused before they start write nothing and say why; the host reads the cause.
TEST_F(RecordedCamera, RefusedSavesWriteNothingAndNameTheirCause) {
    struct Case {
        std::int32_t segment;
        std::filesystem::path path;
        std::string cause;
    };
    const Case cases[] = {
        {30, folder_ / "no-segment.kyf", "segment 30 does not exist on camera 0"},
        {recording_.segment, folder_, "Is a directory"},
    };
    for (const Case& c : cases) {
        const bool existed = std::filesystem::exists(c.path);
        std::int32_t status = 0;
        driver_->VIRK_SaveToFile(0, c.segment, 0, 3, c.path.c_str(), &status);
        EXPECT_EQ(status, -1) << c.cause;
        EXPECT_EQ(std::filesystem::exists(c.path), existed) << c.cause;
        const std::string failure = failureOf(*driver_);
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
        if (c.segment == recording_.segment) {
            EXPECT_NE(failure.find(c.path.string()), std::string::npos) << failure;
        }
    }
}

// A read-only or full file system: the system's own message with the path, and a full disk
// leaves the file cut back to its last whole frame.
TEST_F(RecordedCamera, FileSystemFailuresNameTheSystemsMessageAndKeepWholeFrames) {
    kestryl::test::ScratchMount readOnly("size=64k", true);
    kestryl::test::ScratchMount full("size=400k");
    if (!readOnly.mounted() || !full.mounted()) {
        GTEST_SKIP() << readOnly.why() << full.why();
    }
    const std::string readOnlyPath = (readOnly.path() / "x.kyf").string();
    std::int32_t status = 0;
    driver_->VIRK_SaveToFile(0, recording_.segment, 0, 3, readOnlyPath.c_str(), &status);
    EXPECT_EQ(status, -1);
    std::string failure = failureOf(*driver_);
    EXPECT_NE(failure.find("Read-only file system"), std::string::npos) << failure;
    EXPECT_NE(failure.find(readOnlyPath), std::string::npos) << failure;

    // The headers fit, four frames of 33 KB fit, the fifth does not.
    const std::string fullPath = (full.path() / "full.kyf").string();
    download(-20, 19, fullPath);
    EXPECT_EQ(saveState(), SAVE_ABORTED);
    failure = failureOf(*driver_);
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    EXPECT_NE(failure.find(fullPath), std::string::npos) << failure;
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(fullPath)) << reader.error();
    EXPECT_GT(reader.info().frameCount, 0);
    EXPECT_LT(reader.info().frameCount, 40);
    EXPECT_EQ(reader.info().trailingBytes, 0u);
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();
}

// A camera that freezes (process stopped, socket open) mid-download: the save gives up after
// the simulated link's silence limit instead of the USB pipes' 90 s + 90 s, says it is waiting
// meanwhile, and keeps every whole frame it had.
TEST_F(RecordedCamera, FrozenCameraEndsTheSaveAfterItsSilenceLimitKeepingWholeFrames) {
    const auto frameSize = static_cast<std::size_t>(recording_.frameSize);
    std::vector<std::uint8_t> frame(frameSize);
    std::int32_t status = 0;
    driver_->VIRK_GetImage(0, recording_.segment, 0, frame.data(), recording_.frameSize, &status);
    ASSERT_EQ(status, 1006);
    std::uint32_t triggerCode = 0;
    ASSERT_TRUE(frameCode(frame.data() + 384, triggerCode));

    const pid_t pid = camera_->pid();
    bool stopped = false;
    driver_->setSaveProgressObserver([&](std::int32_t, std::int32_t percent) {
        if (percent == 20) { // before the second batch is asked for
            ::kill(pid, SIGSTOP);
            stopped = waitStopped(pid);
        }
    });
    const std::string path = (folder_ / "frozen.kyf").string();
    const auto began = std::chrono::steady_clock::now();
    status = 99;
    driver_->VIRK_SaveToFile(0, recording_.segment, -20, 19, path.c_str(), &status);
    ASSERT_EQ(status, 0);
    SaveJobReport longestWait{};
    EXPECT_TRUE(waitUntil(
        [&] {
            SaveJobReport report{};
            driver_->saveJobReport(0, report);
            if (report.waitingMs > longestWait.waitingMs) {
                longestWait = report;
            }
            const std::int32_t state = saveState();
            return state == SAVE_DONE || state == SAVE_ABORTED;
        },
        std::chrono::seconds(60)));
    const auto took = std::chrono::steady_clock::now() - began;
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(saveState(), SAVE_ABORTED);
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_GE(longestWait.waitingMs, 3000);
    EXPECT_EQ(longestWait.giveUpMs, 5000);
    const std::string failure = failureOf(*driver_);
    EXPECT_NE(failure.find("camera 0 sent nothing for 5 s"), std::string::npos) << failure;
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.info().frameCount, 8);
    EXPECT_EQ(reader.info().trailingBytes, 0u);
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();

    // The camera was dropped when it fell silent: once it runs again it is connected afresh, and
    // what it sent late for the lost batch never reaches a later command.
    ASSERT_TRUE(waitUntil([&] {
        driver_->VIRK_Connect(0, &status);
        return status == 0;
    }));
    for (std::uint32_t n = 0; n < 3; ++n) {
        driver_->VIRK_GetImage(0, recording_.segment, static_cast<std::int32_t>(n), frame.data(),
                               recording_.frameSize, &status);
        EXPECT_EQ(status, 1006) << "frame " << n;
        std::uint32_t code = 0;
        EXPECT_TRUE(frameCode(frame.data() + 384, code));
        EXPECT_EQ(code, triggerCode + n) << "frame " << n;
    }
}
