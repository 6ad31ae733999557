// Video memory that cannot take or give frames: the camera logs the fault, arming and live
// view fail with a status, frames that were never stored are no recording, and a read of
// memory that is not there fails instead of announcing a stream of zeros.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "brisa/board/sim/sensor/SimScene.h"
#include "common/link/CommandPacket.h"
#include "tests/brisa_core/CameraFixture.h"
#include "tests/brisa_core/InProcessCamera.h"

using namespace brisa_camera_test;

namespace {

constexpr int kReady = 0, kView = 1, kRecd = 4;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file system refuses to store anything at or beyond `bytes` into any file of this
// process, as a full disk would, while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

class VideoMemoryFaultTest : public CameraFixture {};

} // namespace

TEST_F(VideoMemoryFaultTest, AMemoryFileThatCannotBeOpenedFailsEveryUseWithAStatus) {
    startCamera();
    ASSERT_GT(setAoi(0, 0, 0, 63, 127), 0);
    ASSERT_EQ(cmd(LinkCommand::SetFps, {0, 1000}).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {20}).status(), 1);
    const uint32_t recorded = record(1);

    // vidmem.bin replaced by a folder (the file itself is put aside, to come back later).
    const auto memory = camera_->stateDir() / "vidmem.bin";
    const auto aside = camera_->stateDir() / "vidmem.aside";
    client_.reset();
    camera_->stop();
    std::filesystem::rename(memory, aside);
    std::filesystem::create_directory(memory);
    ASSERT_TRUE(camera_->start());
    connect();

    EXPECT_EQ(cmd(LinkCommand::ReadFrames, {1, -5, 5}).status(), -1)
        << "no stream of zeros for a stored recording";
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::VmReadFrames: video memory could not be read at 0x"));
    EXPECT_EQ(cmd(LinkCommand::GetImage, {1, 0, 0, 0}).status(), -1);
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::VmGetImage: video memory could not be read at 0x"));

    const int32_t active = cmd(LinkCommand::GetActiveSegment).status();
    EXPECT_EQ(cmd(LinkCommand::EnterArmState, {1}).status(), -1);
    EXPECT_TRUE(camera_->waitForLog(
        "CVmMgr::VmArmSegment: video memory fault, frames could not be stored (capture status "));
    EXPECT_EQ(cmd(LinkCommand::GetActiveSegment).status(), active) << "a failed arm changes nothing";
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {1}).status(), kRecd) << "the recording is still there";
    EXPECT_EQ(cmd(LinkCommand::CaptureReferenceFrame).status(), -1);

    ASSERT_EQ(cmd(LinkCommand::EnterViewState, {0}).status(), 0);
    ASSERT_TRUE(waitForState(0, kView));
    EXPECT_EQ(cmd(LinkCommand::GetImage, {0, 1, 0, 0}).status(), -1) << "no black live frames";
    ASSERT_EQ(cmd(LinkCommand::ReturnToReady, {0}).status(), 0);
    ASSERT_TRUE(waitForState(0, kReady));

    // With its memory file back the camera has lost nothing.
    client_.reset();
    camera_->stop();
    std::filesystem::remove(memory);
    std::filesystem::rename(aside, memory);
    ASSERT_TRUE(camera_->start());
    connect();
    EXPECT_EQ(frameNumber(frame(1, 0)), recorded);
}

TEST(VideoMemoryFullDisk, FramesThatCouldNotBeStoredAreNoRecordingUntilTheDiskTakesThemAgain) {
    using kestryl::link::CommandPacket;
    using kestryl::link::LinkCommand;
    brisa::test::TemporaryFolder folder;
    brisa::test::InProcessCamera camera(folder.path(), 512, false);
    const auto status = [&](LinkCommand c, kestryl::link::ShortParams p = {}) {
        const auto reply = camera.command(c, p);
        return reply ? brisa::test::InProcessCamera::word(*reply, 2) : -1000;
    };
    const auto waitForRecd = [&] {
        for (int pass = 0; pass < 200; ++pass) {
            if (status(LinkCommand::GetStatus, {1}) == kRecd)
                return true;
            camera.idle(50);
        }
        return false;
    };
    const auto holdsRecording = [&] {
        camera.serve(
            CommandPacket::makeLongWithoutBlock(LinkCommand::GetSegmentControlRecord, 1, 136).bytes());
        const auto& reply = camera.link().replies().back();
        return brisa::test::InProcessCamera::word(reply, 5 + 1); // record word 1, after the 20-byte head
    };
    ASSERT_EQ(status(LinkCommand::CreateSegment, {10}), 1);

    // Segment 1 lies behind the view segment's four full frames, beyond the first MiB.
    {
        FileSizeLimit full(1 << 20);
        ASSERT_EQ(status(LinkCommand::EnterArmState, {1}), 0);
        camera.command(LinkCommand::Trigger);
        ASSERT_TRUE(waitForRecd());
    }
    EXPECT_EQ(holdsRecording(), 0);
    EXPECT_EQ(status(LinkCommand::ReadFrames, {1, -5, 5}), -1);
    EXPECT_EQ(status(LinkCommand::GetImage, {1, 0, 0, 0}), -1);
    const std::string log = fileText(folder.path() / "com1.log");
    for (const char* line :
         {"Capture FIFO overflow\r\n",
          "CVmMgr::CaptureComplete: video memory fault, frames could not be stored (capture status ",
          "CVmMgr::CaptureComplete: segment 1 holds no recording\r\n",
          "CVmMgr::VmReadFrames: segment 1 holds no recording\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    const std::string descriptors = fileText(folder.path() / "flash" / "SegRecrd.bin");
    ASSERT_EQ(descriptors.size(), 4632u);
    EXPECT_EQ(descriptors[144 + 136 + 4], 0) << "the stored descriptor holds no recording either";

    // Room again: the next recording is stored and read back whole.
    ASSERT_EQ(status(LinkCommand::EnterArmState, {1}), 0);
    camera.command(LinkCommand::Trigger);
    ASSERT_TRUE(waitForRecd());
    EXPECT_EQ(holdsRecording(), 1);
    camera.link().data().clear();
    const auto range = camera.command(LinkCommand::GetFrameRange, {1});
    ASSERT_TRUE(range);
    const int32_t firstFrame = brisa::test::InProcessCamera::word(*range, 3);
    ASSERT_EQ(status(LinkCommand::ReadFrames, {1, firstFrame, 2}), 1006);
    camera.idle(20);
    std::vector<uint8_t> bytes;
    for (const auto& packet : camera.link().data())
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    const size_t frameBytes = 512 * 512 + 384, padded = (frameBytes + 511) / 512 * 512;
    ASSERT_EQ(bytes.size(), 2 * padded);
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(brisa::sim::decodeFrameCode(bytes.data() + 384, frameBytes - 384, first));
    ASSERT_TRUE(brisa::sim::decodeFrameCode(bytes.data() + padded + 384, frameBytes - 384, second));
    EXPECT_EQ(second, first + 1);
}
