// The shipped libvidhost.so through its exported factory, with the transports the environment
// chooses. The camera is a brisa process started here (this binary links nothing but the library).
#include "vidhost/IKyDrv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawn so the camera process inherits the environment, including the VIRK_
// variables the tests set.
extern char** environ;

namespace {

class TempDir {
public:
    // mkdtemp fills in the XXXXXX of the pattern's own buffer; the folder and all its contents are
    // removed in the destructor.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vidhost-lib-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One brisa process, stopped by its pid.
class Camera {
public:
    // When the spawn fails, pid stays -1, so running() reports false and the destructor does
    // nothing.
    Camera(const std::filesystem::path& state, const std::filesystem::path& simDir) {
        const std::string stateArg = state.string();
        const std::string simArg = simDir.string();
        const char* argv[] = {BRISA_EXECUTABLE, "--sim",  "--state", stateArg.c_str(), "--sim-dir",
                              simArg.c_str(),   "--name", "cam0",    nullptr};
        if (::posix_spawn(&pid_, BRISA_EXECUTABLE, nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
        }
    }
    // waitpid reaps the killed child so no zombie is left behind.
    ~Camera() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(SharedLibrary, FactoryDriverFindsAndDrivesASimulatedCamera) {
    TempDir root;
    const auto simDir = root.path() / "sim";
    // The new folder copies the attributes of root; permissions then narrows it to the owner only.
    std::filesystem::create_directory(simDir, root.path());
    std::filesystem::permissions(simDir, std::filesystem::perms::owner_all);
    ::setenv("VIRK_SIM_DIR", simDir.c_str(), 1);
    ::setenv("VIRK_TRANSPORT", "sim", 1);

    // The factory reads VIRK_SIM_DIR and VIRK_TRANSPORT, so both are set before it is called.
    std::unique_ptr<vidhost::IKyDrv> driver = vidhost::createKyDrv();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->VIRK_InitSys(), vidhost::S_FALSE);
    // Entries are preset to 7 so the -1 this test expects must come from the driver.
    std::int32_t ids[2] = {7, 7};
    std::int32_t status = 99;
    driver->VIRK_GetAvailableCameras(ids, 2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ids[0], -1) << "an empty folder holds no camera";
    EXPECT_EQ(driver->VIRK_MessageEnable(4), vidhost::E_FAIL);

    std::filesystem::create_directory(root.path() / "state");
    Camera camera(root.path() / "state", simDir);
    ASSERT_TRUE(camera.running());
    // A single 60 s deadline is shared by the discovery loop and the connect loop below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        driver->VIRK_GetAvailableCameras(ids, 2, &status);
    } while (ids[0] != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(ids[0], 0) << "the camera's arrival was not seen";
    EXPECT_EQ(ids[1], -1);
    // Connect is retried until it reports 0, within the same deadline.
    do {
        driver->VIRK_Connect(0, &status);
    } while (status != 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(status, 0);
    driver->VIRK_GetMaxUserSize(0, &status);
    EXPECT_EQ(status, 1024);
    driver->VIRK_GetStatus(0, 0, &status);
    EXPECT_EQ(status, 0) << "a freshly started camera is READY";
}

// With only the USB transport chosen, a camera in the sim folder would stay unseen; with no
// camera, GetStatus for id 0 answers -1.
TEST(SharedLibrary, UsbOnlyTransportSeesNoSimulatedCameras) {
    TempDir root;
    ::setenv("VIRK_SIM_DIR", root.path().c_str(), 1);
    ::setenv("VIRK_TRANSPORT", "usb", 1);
    std::unique_ptr<vidhost::IKyDrv> driver = vidhost::createKyDrv();
    ASSERT_NE(driver, nullptr);
    driver->VIRK_InitSys();
    std::int32_t ids[1] = {7};
    std::int32_t status = 99;
    driver->VIRK_GetAvailableCameras(ids, 1, &status);
    EXPECT_EQ(ids[0], -1) << "this machine has no USB camera";
    driver->VIRK_GetStatus(0, 0, &status);
    EXPECT_EQ(status, -1);
}
