// Camera events and vanishing cameras, each test with cameras of its own.
#include "DriverTestSupport.h"

#include "common/kyf/KyfReader.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace vidhost;
using namespace vidhost::test;
using kestryl::test::BrisaProcess;
using Event = RecordingSink::Event;

TEST(DriverEvents, StateTemperatureArrivalAndRemovalArePostedWhenEnabled) {
    BrisaProcess camera;
    ASSERT_TRUE(camera.start());
    RecordingSink sink; // outlives the driver, whose watcher thread posts to it until it is freed
    auto driver = makeSimDriver(camera.simDir());
    driver->VIRK_SetNotify(&sink, kCameraEventMessage);
    ASSERT_EQ(driver->VIRK_MessageEnable(NOTIFY_STATE), S_OK);
    ASSERT_EQ(driver->VIRK_MessageEnable(NOTIFY_TEMPERATURE), S_OK);
    std::int32_t status = 0;
    driver->VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);

    driver->VIRK_EnterViewState(0, 0, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(sink.waitFor({kCameraEventMessage, 0 * 65536 + 1, NOTIFY_STATE})) << "VIEW state event";

    camera.setTemperature(47.0);
    EXPECT_TRUE(sink.waitFor({kCameraEventMessage, 47, NOTIFY_TEMPERATURE})) << "temperature event";

    BrisaProcess second(cameraOptions("cam1", camera.simDir()));
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(sink.waitFor({kCameraEventMessage, 1, NOTIFY_DEVICE})) << "arrival event";
    EXPECT_TRUE(waitUntil([&] {
        std::int32_t ids[3] = {};
        driver->VIRK_GetAvailableCameras(ids, 3, &status);
        return ids[1] == 1;
    }));
    second.stop();
    EXPECT_TRUE(sink.waitFor({kCameraEventMessage, 0, NOTIFY_DEVICE})) << "removal event";

    // Firmware-update events were never enabled.
    for (const Event& event : sink.events()) {
        EXPECT_NE(event.lParam, NOTIFY_FPGA);
        EXPECT_EQ(event.message, kCameraEventMessage);
    }
}

TEST(DriverEvents, NothingIsPostedWithoutATargetOrBeforeItsKindIsEnabled) {
    BrisaProcess camera;
    ASSERT_TRUE(camera.start());
    RecordingSink sink; // outlives the driver, whose watcher thread posts to it until it is freed
    auto driver = makeSimDriver(camera.simDir());
    std::int32_t status = 0;
    driver->VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);
    driver->VIRK_MessageEnable(NOTIFY_STATE); // no target yet
    driver->VIRK_EnterViewState(0, 0, &status);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    driver->VIRK_SetNotify(&sink, 0); // a zero message id posts nothing either
    driver->VIRK_ReturnToReady(0, 0, &status);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(sink.events().empty());
}

TEST(DriverEvents, CameraKilledDuringADownloadLeavesAReadableFileAndAClosedSlot) {
    BrisaProcess camera;
    ASSERT_TRUE(camera.start());
    RecordingSink sink; // outlives the driver, whose watcher thread posts to it until it is freed
    auto driver = makeSimDriver(camera.simDir());
    driver->VIRK_SetNotify(&sink, kCameraEventMessage);
    std::int32_t status = 0;
    driver->VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);
    Recording recording;
    std::string failure;
    if (!recordSegment(*driver, 0, 64, 512, 512, recording, failure)) {
        GTEST_SKIP() << "the simulated camera cannot record yet (segments, arm, trigger, RECD): " << failure;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "vidhost-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "cut.kyf").string();
    const pid_t pid = camera.pid();
    // The camera dies as the second batch is requested.
    driver->setSaveProgressObserver([pid](std::int32_t, std::int32_t percent) {
        if (percent > 0 && percent < 100) {
            ::kill(pid, SIGKILL);
        }
    });
    driver->VIRK_SaveToFile(0, recording.segment, recording.first, recording.last, path.c_str(), &status);
    ASSERT_EQ(status, 0);
    std::int32_t done = -1;
    std::int32_t percent = -1;
    EXPECT_TRUE(waitUntil([&] {
        driver->VIRK_GetSaveFileStatus(0, 1, &done, &percent, nullptr);
        return done == SAVE_DONE || done == SAVE_ABORTED;
    }));
    EXPECT_EQ(done, SAVE_ABORTED) << "a download cut short is not reported as complete";
    EXPECT_EQ(percent, 100);

    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_TRUE(reader.info().frameCount == 8 || reader.info().frameCount == 16) << reader.info().frameCount;
    EXPECT_EQ(reader.info().trailingBytes, 0u);
    EXPECT_TRUE(reader.verifyChecksums()) << reader.error();

    EXPECT_TRUE(sink.waitFor({kCameraEventMessage, 0, NOTIFY_DEVICE})) << "removal event";
    driver->VIRK_GetStatus(0, 0, &status);
    EXPECT_EQ(status, -1) << "the slot was closed and nothing answers there any more";
    std::filesystem::remove_all(folder);
}

TEST(DriverEvents, CameraThatDisappearsFailsTheNextCommandAtOnce) {
    BrisaProcess camera;
    ASSERT_TRUE(camera.start());
    auto driver = makeSimDriver(camera.simDir());
    std::int32_t status = 0;
    driver->VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);
    camera.kill9();
    // The pipes report the departed peer, so neither call waits for the 90 s reply time-out.
    driver->VIRK_SetTriggerArmMode(0, 1, &status);
    EXPECT_EQ(status, -101);
    driver->VIRK_GetStatus(0, 0, &status);
    EXPECT_EQ(status, -1);

    // A camera that comes back under the same name is a new device that must be connected again.
    ASSERT_TRUE(camera.start());
    EXPECT_TRUE(waitUntil([&] {
        driver->VIRK_Connect(0, &status);
        return status == 0;
    }));
    driver->VIRK_GetMaxUserSize(0, &status);
    EXPECT_EQ(status, 1024);
}
