// The reference frame request (GetImage 0, 0) on COM1: a camera that never stored a reference
// frame serves the cleared image without a word; a stored reference frame file that went
// missing or is short is a fault and is logged.

#include <filesystem>
#include <fstream>
#include <numeric>

#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {
constexpr size_t kFullFrame = 512 * 512 + 384;
constexpr const char* kLoadMessage = "CVmMgr::VmLoadReferenceFrame:";
} // namespace

class ReferenceFrameLogTest : public CameraFixture {
protected:
    std::vector<uint8_t> referenceFrame() {
        const auto reply = cmd(LinkCommand::GetImage, {0, 0, 0, 0});
        EXPECT_EQ(reply.status(), 1001);
        EXPECT_EQ(reply.result(2), int32_t(kFullFrame));
        return client_->readData(kFullFrame);
    }
    size_t loadMessages() const {
        const std::string log = camera_->com1Log();
        size_t count = 0;
        for (size_t at = log.find(kLoadMessage); at != std::string::npos; at = log.find(kLoadMessage, at + 1))
            ++count;
        return count;
    }
};

TEST_F(ReferenceFrameLogTest, OnlyRealFaultsOfTheStoredFileAreLogged) {
    startCamera();
    const auto file = camera_->stateDir() / "flash" / "RefFrame.bin";
    ASSERT_FALSE(std::filesystem::exists(file));

    // A fresh camera: the cleared reference, request after request, and nothing logged.
    for (int request = 0; request < 3; ++request) {
        const auto bytes = referenceFrame();
        ASSERT_EQ(bytes.size(), kFullFrame);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(kFullFrame));
    }
    EXPECT_EQ(loadMessages(), 0u) << camera_->com1Log();

    // An upload of three 128-byte chunks stores a short file: serving it is a fault.
    std::array<uint8_t, 128> chunk{};
    std::iota(chunk.begin(), chunk.end(), uint8_t(1));
    for (int offset = 0; offset < 3 * 128; offset += 128)
        ASSERT_EQ(longCmd(LinkCommand::SetReferenceFrame, offset, chunk).status(), 0);
    ASSERT_EQ(longCmdNoBlock(LinkCommand::SetReferenceFrame, 0, 0).status(), 0);
    ASSERT_EQ(std::filesystem::file_size(file), 3u * 128u);
    const auto shortFrame = referenceFrame();
    ASSERT_EQ(shortFrame.size(), kFullFrame);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), shortFrame.begin() + 256));
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::VmLoadReferenceFrame: file read failed 384 262528 0\n\r"));

    // The stored file removed behind the camera's back: also a fault.
    std::filesystem::remove(file);
    referenceFrame();
    EXPECT_TRUE(camera_->waitForLog("CVmMgr::VmLoadReferenceFrame: The file does not exist\n\r"));

    // A whole stored file found at start-up is served from flash, without a message.
    std::vector<uint8_t> stored(kFullFrame);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = uint8_t(i * 7);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    restartCamera();
    const size_t before = loadMessages();
    EXPECT_EQ(referenceFrame(), stored);
    EXPECT_EQ(loadMessages(), before);
}
