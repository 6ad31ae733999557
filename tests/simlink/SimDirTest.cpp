// The folder of simulated cameras: names, permissions, stale sockets and listing order.

#include "TempDir.h"

#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkServer.h"
#include "common/simlink/SocketIo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace kestryl::simlink;
using namespace kestryl::simlink::testing;
namespace fs = std::filesystem;

// Uses lstat, so a symlink reports its own mode and not its target's. The mask keeps only the
// permission, setuid, setgid and sticky bits, so results compare directly with values like 0700. A
// failed lstat records a test failure and returns 0 from the zeroed struct.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Leaves a socket file behind with nothing listening, as a killed camera does.
void makeStaleSocket(const fs::path& path) {
    // bind alone creates the socket file, and listen is never called. The UniqueFd closes the
    // descriptor on return, so the file stays behind with nothing able to accept on it.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of sun_path, so the zeroed struct keeps a terminating NUL even
    // for an overlong path.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

std::unique_ptr<SimLinkServer> listenOn(const fs::path& path, SimStatus expected) {
    // Starts from a non-Ok value so that an Ok result has to come from listen itself.
    SimStatus status = SimStatus::IoError;
    auto server = SimLinkServer::listen(path, {}, status);
    EXPECT_EQ(status, expected) << path;
    EXPECT_EQ(server != nullptr, expected == SimStatus::Ok);
    return server;
}

TEST(SimDirTest, CameraNamesCannotLeaveTheFolder) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The boundaries are 64 characters accepted and 65 refused. Refused names include a leading
    // dot, any slash, a space, a semicolon and an embedded NUL. The last string is built with an
    // explicit length of 5 so the NUL stays inside it instead of ending the literal.
    const std::vector<Case> cases = {
        {"cam0", true},
        {"KY512-00A1_b.2", true},
        {std::string(64, 'a'), true},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"../escape", false},
        {"a/b", false},
        {"with space", false},
        {std::string(65, 'a'), false},
        {"semi;colon", false},
        {std::string("nul\0x", 5), false},
    };
    // This folder is never created, so the name checks and path building here must work on strings
    // alone.
    const fs::path dir = "/run/user/1/virk-sim";
    for (const Case& c : cases) {
        EXPECT_EQ(isValidCameraName(c.name), c.valid) << c.name;
        // A refused name yields an empty path rather than an error code. A valid name yields
        // dir/name.sock, and cameraNameOf turns that back into the name.
        const fs::path path = socketPathFor(dir, c.name);
        if (c.valid) {
            EXPECT_EQ(path, dir / (c.name + ".sock"));
            EXPECT_EQ(cameraNameOf(path), c.name);
        } else {
            EXPECT_TRUE(path.empty()) << c.name;
        }
    }
}

// The test rewrites process-wide environment variables and puts both back at the end. The restore
// loop runs even after a failed check, because EXPECT failures do not stop the test.
TEST(SimDirTest, DefaultFolderFollowsTheEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"VIRK_SIM_DIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        // nullopt records "unset", which differs from set-to-empty; the restore loop relies on
        // this distinction.
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }

    ::setenv("VIRK_SIM_DIR", "/tmp/explicit", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    // The precedence is as follows. VIRK_SIM_DIR is used as it stands. Otherwise XDG_RUNTIME_DIR
    // with "/virk-sim" appended is used. An empty XDG_RUNTIME_DIR counts as unset and falls back
    // to /tmp/virk-sim-<uid>, for example /tmp/virk-sim-1000 for uid 1000.
    EXPECT_EQ(defaultSimDir(), fs::path("/tmp/explicit"));
    ::unsetenv("VIRK_SIM_DIR");
    EXPECT_EQ(defaultSimDir(), fs::path("/run/user/77/virk-sim"));
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(defaultSimDir(), fs::path("/tmp/virk-sim-" + std::to_string(::getuid())));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(defaultSimDir(), fs::path("/tmp/virk-sim-" + std::to_string(::getuid())));

    for (const Saved& s : saved) {
        if (s.value) {
            ::setenv(s.name, s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name);
        }
    }
}

// A new folder is created with mode 0700, and calling ensureSimDir again on it succeeds. A
// world-writable folder, a symlink and a regular file are all refused. Listening inside a refused
// folder also fails.
TEST(SimDirTest, FolderIsPrivateAndForeignFoldersAreRefused) {
    TempDir base;
    const fs::path fresh = base.path() / "virk-sim";
    ASSERT_EQ(ensureSimDir(fresh), SimStatus::Ok);
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(ensureSimDir(fresh), SimStatus::Ok); // existing and fine

    const fs::path shared = base.path() / "shared";
    // create_directory is subject to the umask, so the explicit chmod is what makes the folder
    // world-writable.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    EXPECT_EQ(ensureSimDir(shared), SimStatus::AccessDenied);
    EXPECT_EQ(listenOn(shared / "cam.sock", SimStatus::AccessDenied), nullptr);

    const fs::path link = base.path() / "link";
    // The link points at a folder that passes on its own, so the refusal can only come from the
    // path being a symlink.
    fs::create_directory_symlink(fresh, link);
    EXPECT_EQ(ensureSimDir(link), SimStatus::AccessDenied);

    const fs::path file = base.path() / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(ensureSimDir(file), SimStatus::AccessDenied);
}

// Covers four cases: a live socket is never replaced, a stale socket is, a non-socket file is left
// untouched, and an overlong path is rejected before anything is created.
TEST(SimDirTest, SocketIsPrivateStaleOnesAreReplacedAndOthersKept) {
    TempDir dir;
    const fs::path path = socketPathFor(dir.path(), "cam0");
    {
        auto server = listenOn(path, SimStatus::Ok);
        EXPECT_EQ(modeOf(path), 0600u);
        // A live camera keeps its socket.
        listenOn(path, SimStatus::AddressInUse);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path)); // removed when the camera ends cleanly

    makeStaleSocket(path);
    ASSERT_TRUE(fs::exists(path));
    auto replaced = listenOn(path, SimStatus::Ok);
    // Closes the replacement camera so that only the files made below remain in the folder.
    replaced.reset();

    // Something that is not a socket is never deleted.
    const fs::path notSocket = socketPathFor(dir.path(), "cam1");
    std::ofstream(notSocket) << "precious";
    listenOn(notSocket, SimStatus::AccessDenied);
    std::ifstream in(notSocket);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");

    // Paths longer than a socket address can hold.
    listenOn(dir.path() / (std::string(120, 'x') + ".sock"), SimStatus::InvalidArgument);
}

TEST(SimDirTest, ListingIsLiveCamerasInNameOrder) {
    TempDir dir;
    // The cameras are created out of name order, so the expected listing cannot simply reflect
    // creation order.
    auto b = listenOn(socketPathFor(dir.path(), "cam-b"), SimStatus::Ok);
    auto a = listenOn(socketPathFor(dir.path(), "cam-a"), SimStatus::Ok);
    auto c = listenOn(socketPathFor(dir.path(), "cam-C"), SimStatus::Ok);
    // The stale socket, the non-socket .sock file and the .txt file must all be left out of the
    // listing.
    makeStaleSocket(socketPathFor(dir.path(), "cam-0"));
    std::ofstream(dir.path() / "cam-x.sock") << "not a socket";
    std::ofstream(dir.path() / "notes.txt") << "ignored";

    const auto sockets = listCameraSockets(dir.path());
    std::vector<std::string> names;
    for (const fs::path& s : sockets) {
        names.push_back(cameraNameOf(s));
    }
    // The order is bytewise: "cam-C" sorts before "cam-a" because 'C' (0x43) is less than 'a'
    // (0x61).
    EXPECT_EQ(names, (std::vector<std::string>{"cam-C", "cam-a", "cam-b"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(listCameraSockets(dir.path() / "missing").empty());
}

} // namespace
