// The simulated USB link between a camera end (server thread or child process) and a host client.

#include "TempDir.h"
#include "TestCamera.h"

#include "common/link/ByteOrder.h"
#include "common/link/CommandPacket.h"
#include "common/link/DataStream.h"
#include "common/link/FirmwareBlock.h"
#include "common/link/LinkStatus.h"
#include "common/link/ReplyPacket.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimFrame.h"
#include "common/simlink/SimLinkClient.h"
#include "common/simlink/SocketIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kestryl;
using namespace kestryl::simlink;
using namespace kestryl::simlink::testing;
using link::CommandPacket;
using link::LinkCommand;
using link::ReplyPacket;

// Generous: these only bound a failure; a passing run never waits for them.
constexpr int kTimeoutMs = 10'000;

// Each test gets a fresh temporary folder and a TestCamera listening on cam0.sock inside it.
// Members are destroyed in reverse order, so camera_ ends before dir_ removes the folder.
class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        socketPath_ = socketPathFor(dir_.path(), "cam0");
        camera_ = std::make_unique<TestCamera>(socketPath_);
        // ASSERT in SetUp stops the test before its body runs if the camera could not listen.
        ASSERT_EQ(camera_->listenStatus(), SimStatus::Ok);
    }

    // Sends a command and returns its reply, checking that the reply belongs to it.
    ReplyPacket exchange(SimLinkClient& client, const CommandPacket& request) {
        // EXPECT rather than ASSERT is used so the helper still returns a value. After a failed
        // read, the reply is parsed from the zeroed buffer and fails isValidReplyTo.
        EXPECT_EQ(client.writeCommandPackets(request.bytes(), kTimeoutMs), SimStatus::Ok);
        link::PacketBytes bytes{};
        EXPECT_EQ(client.readReplyPacket(bytes, kTimeoutMs), SimStatus::Ok);
        const ReplyPacket reply = ReplyPacket::fromBytes(bytes);
        // Checks that the reply answers this command, which catches a stray or left-over reply
        // from an earlier command.
        EXPECT_TRUE(reply.isValidReplyTo(request.command()));
        return reply;
    }

    TempDir dir_;
    std::filesystem::path socketPath_;
    std::unique_ptr<TestCamera> camera_;
};

TEST_F(SimLinkTest, CommandsGetRepliesAndTriggerGetsNone) {
    SimLinkClient client;
    // The client has never been opened, so even a zero timeout gives NotConnected. The heap buffer
    // lives until the end of the full expression.
    EXPECT_EQ(client.readReplyPacket(*std::make_unique<link::PacketBytes>(), 0), SimStatus::NotConnected);
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);

    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);

    // Trigger is answered by nothing, so the next reply read is the next command's own.
    ASSERT_EQ(client.writeCommandPackets(CommandPacket::makeShort(LinkCommand::Trigger).bytes(), kTimeoutMs),
              SimStatus::Ok);
    // If Trigger had produced a reply, this exchange would read that reply instead. The
    // triggerCount check confirms the camera still acted on the Trigger.
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
    EXPECT_EQ(camera_->triggerCount(), 1);
    link::PacketBytes extra{};
    // A short 50 ms wait is enough here: any extra queued reply would already be readable.
    EXPECT_EQ(client.readReplyPacket(extra, 50), SimStatus::Timeout);

    // The code 27 is cast from a raw integer. The camera must answer it with LINK_UNKNOWN_COMMAND
    // rather than drop it.
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(static_cast<LinkCommand>(27))).status(),
              link::LINK_UNKNOWN_COMMAND);

    // Packets must be whole.
    std::vector<std::uint8_t> ragged(513);
    // 513 bytes is one byte past a 512-byte packet, and an empty write holds no packet at all.
    // Both are refused, and the exchange that follows shows the link survives the refusals.
    EXPECT_EQ(client.writeCommandPackets(ragged, kTimeoutMs), SimStatus::InvalidArgument);
    EXPECT_EQ(client.writeCommandPackets({}, kTimeoutMs), SimStatus::InvalidArgument);
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
}

TEST_F(SimLinkTest, DataStreamsAreWholePacketsWithTheirPadding) {
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    struct Case {
        std::size_t n;
        bool dma;
    };
    // 1280 * 1024 + 384 = 1,311,104 bytes. The cases cover sizes below a packet, exactly one
    // packet, one byte over, this full frame, and a 9,000,000-byte DMA stream.
    const std::size_t fullFrame = 1280 * 1024 + 384;
    for (const Case c : {Case{100, false}, Case{512, false}, Case{513, false}, Case{fullFrame, false},
                         Case{100, true}, Case{fullFrame, true}, Case{9'000'000, true}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << (c.dma ? " dma" : " pio"));
        // p2 carries the stream length and p3 = 1 selects DMA. The reply status must say which
        // mode was used and echo the length.
        const ReplyPacket reply = exchange(
            client,
            CommandPacket::makeShort(LinkCommand::GetImage,
                                     {.p1 = 0, .p2 = static_cast<std::int32_t>(c.n), .p3 = c.dma ? 1 : 0}));
        ASSERT_EQ(reply.status(), c.dma ? link::LINK_DATA_DMA : link::LINK_DATA_PIO);
        ASSERT_EQ(reply.dataStreamSize(), static_cast<std::int32_t>(c.n));
        EXPECT_EQ(reply.r3(), static_cast<std::int32_t>(link::dataStreamPacketsBeforeLast(c.n)));

        // Read in two parts to show packet boundaries do not depend on the camera's write sizes.
        const std::size_t wire = link::dataStreamWireSize(c.n);
        // The buffer is pre-filled with 0x55, which differs from both padding values, so any byte
        // the read did not fill fails a check.
        std::vector<std::uint8_t> data(wire, 0x55);
        const std::size_t firstPart = std::min<std::size_t>(wire, 512);
        std::size_t got = 0;
        ASSERT_EQ(client.readData(std::span(data).first(firstPart), got, kTimeoutMs), SimStatus::Ok);
        EXPECT_EQ(got, firstPart);
        // When the wire size is 512 or less, this second span is empty and got must come back 0.
        ASSERT_EQ(client.readData(std::span(data).subspan(firstPart), got, kTimeoutMs), SimStatus::Ok);
        EXPECT_EQ(got, wire - firstPart);
        for (std::size_t i = 0; i < c.n; ++i) {
            ASSERT_EQ(data[i], streamByte(c.n, i)) << "byte " << i;
        }
        // The expected padding after the payload is 0xEE for DMA and 0x00 for PIO.
        const std::uint8_t pad = c.dma ? 0xEE : 0x00;
        EXPECT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(c.n), data.end(),
                                [pad](std::uint8_t b) { return b == pad; }));
        // Nothing of the stream is left over to spoil the next command.
        EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(),
                  kTestCameraState);
    }
    std::vector<std::uint8_t> ragged(100);
    std::size_t got = 0;
    // 100 bytes is not a whole number of packets, so the read is refused before anything is
    // consumed.
    EXPECT_EQ(client.readData(ragged, got, kTimeoutMs), SimStatus::InvalidArgument);
}

TEST_F(SimLinkTest, VendorRequestsAreAnsweredByTheInterfaceController) {
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    std::string text;
    ASSERT_EQ(client.readIdentification(text, kTimeoutMs), SimStatus::Ok);
    EXPECT_EQ(text, "Kestryl simulated USB");
    EXPECT_EQ(client.sendInterfaceReady(kTimeoutMs), SimStatus::Ok);

    // The raw 22 bytes: the text, zero-terminated within them.
    std::array<std::uint8_t, 64> raw{};
    std::size_t transferred = 0;
    // Request 0xF0 returns 22 bytes. Its last byte is a zero terminator, which leaves room for at
    // most 21 characters of text.
    ASSERT_EQ(client.vendorRead(0xF0, 0, 0, raw, transferred, kTimeoutMs), SimStatus::Ok);
    EXPECT_EQ(transferred, 22u);
    EXPECT_EQ(raw[21], 0);

    // Requests the controller does not know stall, and the link stays usable.
    EXPECT_EQ(client.vendorRead(0xF1, 0, 0, raw, transferred, kTimeoutMs), SimStatus::IoError);
    EXPECT_EQ(client.vendorWrite(0xF0, 0, 0, {}, kTimeoutMs), SimStatus::IoError);
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);

    // A buffer one byte over kMaxControlDataLength is refused as InvalidArgument before any
    // request is sent.
    std::vector<std::uint8_t> huge(kMaxControlDataLength + 1);
    EXPECT_EQ(client.vendorRead(0xF0, 0, 0, huge, transferred, kTimeoutMs), SimStatus::InvalidArgument);
}

TEST(SimLinkIdentificationTest, LongTextIsCutToFitWithItsTerminator) {
    TempDir dir;
    SimLinkServer::Options options;
    options.identification = "An identification text that is far too long";
    TestCamera camera(socketPathFor(dir.path(), "cam"), options);
    ASSERT_EQ(camera.listenStatus(), SimStatus::Ok);
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPathFor(dir.path(), "cam")), SimStatus::Ok);
    std::string text;
    ASSERT_EQ(client.readIdentification(text, kTimeoutMs), SimStatus::Ok);
    // The text is cut to 21 characters because the 22-byte answer must also hold its terminator.
    EXPECT_EQ(text, options.identification.substr(0, 21));
}

TEST_F(SimLinkTest, FirmwareImageSentInOneWriteArrivesBlockByBlock) {
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    // The image is 100,001 bytes, an odd size that cannot split into equal blocks.
    std::vector<std::uint8_t> image(100'001);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The pattern mixes i * 13 with i / 500, truncated to a byte, so misplaced or repeated
        // blocks show up. For example, i = 500 gives 6501, stored as 101.
        image[i] = static_cast<std::uint8_t>(i * 13 + i / 500);
    }
    const ReplyPacket reply =
        exchange(client, CommandPacket::makeShort(LinkCommand::UpdateFirmware, {.p1 = 0, .p2 = 100'001}));
    ASSERT_EQ(reply.status(), link::LINK_SEND_PROGRAM);
    std::vector<std::uint8_t> wire;
    for (const link::FirmwareBlock& block : link::splitFirmwareImage(image)) {
        const link::PacketBytes bytes = block.toBytes();
        wire.insert(wire.end(), bytes.begin(), bytes.end());
    }
    // All blocks go in a single write, so the camera has to split them back into packets on its
    // own side.
    ASSERT_EQ(client.writeCommandPackets(wire, kTimeoutMs), SimStatus::Ok);
    // A later round trip proves the camera has taken every block.
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
    // The camera's reassembled image must equal the original byte for byte.
    EXPECT_EQ(camera_->firmwareImage(), image);
}

TEST_F(SimLinkTest, SecondHostIsRefusedAndServedOnceTheFirstLeavesMidStream) {
    SimLinkClient first;
    ASSERT_EQ(first.open(socketPath_), SimStatus::Ok);
    SimLinkClient second;
    // The second host is refused with Busy while the first holds the camera, and it stays closed.
    EXPECT_EQ(second.open(socketPath_), SimStatus::Busy);
    EXPECT_FALSE(second.isOpen());

    // The first host asks for a long stream, takes one packet of it and disappears.
    const std::int32_t n = 32 * 1024 * 1024;
    const ReplyPacket reply =
        exchange(first, CommandPacket::makeShort(LinkCommand::GetImage, {.p1 = 0, .p2 = n, .p3 = 1}));
    ASSERT_EQ(reply.status(), link::LINK_DATA_DMA);
    std::vector<std::uint8_t> packet(512);
    std::size_t got = 0;
    ASSERT_EQ(first.readData(packet, got, kTimeoutMs), SimStatus::Ok);
    first.close();

    // This open passes a timeout. It succeeds once the camera notices the departure, abandons the
    // stream and accepts the next host.
    ASSERT_EQ(second.open(socketPath_, kTimeoutMs), SimStatus::Ok);
    EXPECT_EQ(exchange(second, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
    // The abandoned stream ends as DeviceGone, and the camera logs a "connection closed"
    // diagnostic.
    EXPECT_EQ(camera_->lastStreamStatus(), SimStatus::DeviceGone);
    const auto lines = camera_->diagnostics();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("connection closed") != std::string::npos;
    }));
}

TEST_F(SimLinkTest, AbortedStreamLeavesNothingBehind) {
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    const std::int32_t n = 4 * 1024 * 1024;
    // Only the reply's validity matters here, and exchange checks it.
    exchange(client, CommandPacket::makeShort(LinkCommand::GetImage, {.p1 = 0, .p2 = n, .p3 = 1}));
    std::vector<std::uint8_t> part(1024);
    std::size_t got = 0;
    ASSERT_EQ(client.readData(part, got, kTimeoutMs), SimStatus::Ok);
    // Aborting and then resetting the data pipe must discard the rest of the 4 MiB stream, so none
    // of it reaches the next read.
    ASSERT_EQ(client.abortPipe(link::LinkPipe::Data), SimStatus::Ok);
    ASSERT_EQ(client.resetPipe(link::LinkPipe::Data), SimStatus::Ok);

    // The rest of the aborted stream is skipped; the next stream arrives intact.
    const std::int32_t small = 1000;
    const ReplyPacket reply =
        exchange(client, CommandPacket::makeShort(LinkCommand::GetImage, {.p1 = 0, .p2 = small}));
    EXPECT_EQ(reply.status(), link::LINK_DATA_PIO);
    // The buffer is sized to exactly one stream, so a read cannot take bytes belonging to a later
    // one.
    std::vector<std::uint8_t> data(link::dataStreamWireSize(small));
    ASSERT_EQ(client.readData(data, got, kTimeoutMs), SimStatus::Ok);
    for (std::size_t i = 0; i < static_cast<std::size_t>(small); ++i) {
        ASSERT_EQ(data[i], streamByte(small, i)) << "byte " << i;
    }
    std::size_t more = 0;
    std::vector<std::uint8_t> probe(512);
    // A 50 ms wait that returns nothing shows no leftover of the aborted stream followed the small
    // one.
    EXPECT_EQ(client.readData(probe, more, 50), SimStatus::Timeout);
    EXPECT_EQ(more, 0u);
}

// A camera in a child process that takes one command and then dies without replying.
pid_t startCameraThatDies(const std::filesystem::path& socketPath) {
    // The child creates the socket itself, so its death leaves a stale socket file behind. In the
    // parent, a negative pid means fork failed, which the caller checks.
    const pid_t pid = ::fork();
    if (pid == 0) {
        SimStatus status = SimStatus::IoError;
        auto server = SimLinkServer::listen(socketPath, {}, status);
        if (!server) {
            ::_exit(2);
        }
        link::PacketBytes packet{};
        // The wait repeats on every non-Ok status, so the child stays alive until a host has sent
        // one command.
        while (server->waitForCommandPacket(packet, 1'000) != SimStatus::Ok) {
        }
        ::raise(SIGKILL); // no clean-up: the host must learn of it from the socket alone
    }
    return pid;
}

// The open is retried, up to 1000 times at 10 ms intervals, because the child may not have bound
// its socket yet.
TEST(SimLinkDepartureTest, CameraProcessEndIsDeviceGoneAtOnce) {
    TempDir dir;
    const auto socketPath = socketPathFor(dir.path(), "cam0");
    const pid_t pid = startCameraThatDies(socketPath);
    ASSERT_GT(pid, 0);
    SimLinkClient client;
    SimStatus opened = SimStatus::DeviceGone;
    for (int attempt = 0; attempt < 1000 && opened != SimStatus::Ok; ++attempt) {
        opened = client.open(socketPath, kTimeoutMs);
        if (opened != SimStatus::Ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_EQ(opened, SimStatus::Ok);
    // checkAlive succeeds while the child is still waiting for its command.
    EXPECT_EQ(client.checkAlive(), SimStatus::Ok);
    ASSERT_EQ(
        client.writeCommandPackets(CommandPacket::makeShort(LinkCommand::GetStatus).bytes(), kTimeoutMs),
        SimStatus::Ok);

    // The full reply time-out of the link: the departure must end the wait, not the clock.
    link::PacketBytes reply{};
    // The full reply timeout is used, so only the peer's departure can end this read with
    // DeviceGone.
    EXPECT_EQ(client.readReplyPacket(reply, link::kReplyPipeTimeoutMs), SimStatus::DeviceGone);
    // Once the camera is gone, every later check, write and data read reports DeviceGone.
    EXPECT_EQ(client.checkAlive(), SimStatus::DeviceGone);
    EXPECT_EQ(
        client.writeCommandPackets(CommandPacket::makeShort(LinkCommand::GetStatus).bytes(), kTimeoutMs),
        SimStatus::DeviceGone);
    std::size_t got = 0;
    std::vector<std::uint8_t> data(512);
    EXPECT_EQ(client.readData(data, got, link::kDataPipeTimeoutMs), SimStatus::DeviceGone);
    int wstatus = 0;
    // Reaping the child confirms that it was killed by a signal rather than exiting.
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(wstatus));

    // The dead camera's socket file is stale: it is not listed, and opening it says "gone".
    EXPECT_TRUE(listCameraSockets(dir.path()).empty());
    EXPECT_EQ(client.open(socketPath, kTimeoutMs), SimStatus::DeviceGone);
}

// Connects a raw socket to the camera and returns it after the camera's Accepted frame.
UniqueFd connectRaw(const std::filesystem::path& socketPath) {
    // Bypasses SimLinkClient so tests can send arbitrary frames. MSG_WAITALL waits for a whole
    // header-sized Accepted frame, whose contents are not checked. Any failure returns an empty
    // UniqueFd.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return UniqueFd();
    }
    std::array<std::uint8_t, kSimFrameHeaderSize> accepted{};
    if (::recv(fd.get(), accepted.data(), accepted.size(), MSG_WAITALL) !=
        static_cast<ssize_t>(accepted.size())) {
        return UniqueFd();
    }
    return fd;
}

TEST_F(SimLinkTest, MalformedHostFramesCloseTheConnectionAndTheCameraServesOn) {
    struct Case {
        const char* what;
        std::uint32_t magic;
        std::uint16_t type;
        std::uint32_t length;
    };
    // Each case is a header alone with no payload: a wrong magic, an unknown type 99, a
    // camera-only type, 100 bytes that are not a packet, an empty command frame, 65 packets
    // (33,280 bytes), and a control request only 4 bytes long.
    const std::vector<Case> cases = {
        {"bad magic", 0xDEADBEEF, 1, 512},
        {"unknown type", kFrameMagic, 99, 0},
        {"camera frame from host", kFrameMagic, static_cast<std::uint16_t>(FrameType::ReplyPacket), 512},
        {"partial packet", kFrameMagic, static_cast<std::uint16_t>(FrameType::CommandPackets), 100},
        {"empty command frame", kFrameMagic, static_cast<std::uint16_t>(FrameType::CommandPackets), 0},
        {"too many packets", kFrameMagic, static_cast<std::uint16_t>(FrameType::CommandPackets), 65 * 512},
        {"short setup", kFrameMagic, static_cast<std::uint16_t>(FrameType::ControlRequest), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueFd raw = connectRaw(socketPath_);
        ASSERT_TRUE(raw.valid());
        // Magic goes at offset 0, type at offset 4 and length at offset 8, all little-endian. The
        // remaining header bytes stay zero.
        std::array<std::uint8_t, kSimFrameHeaderSize> header{};
        link::writeLe32(header, 0, c.magic);
        link::writeLe16(header, 4, c.type);
        link::writeLe32(header, 8, c.length);
        ASSERT_EQ(::send(raw.get(), header.data(), header.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(header.size()));
        // The camera closes the connection: end of file, with nothing sent back.
        std::array<std::uint8_t, 16> sink{};
        // A return of 0 is an orderly end of file. The camera closes the connection without
        // sending anything back.
        EXPECT_EQ(::recv(raw.get(), sink.data(), sink.size(), 0), 0);
    }
    const auto lines = camera_->diagnostics();
    // At least one "malformed frame" line is required per case.
    EXPECT_GE(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("malformed frame") != std::string::npos; }),
        static_cast<std::ptrdiff_t>(cases.size()));

    // After all those closed connections, the camera still serves a normal client.
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
}

TEST_F(SimLinkTest, HostOfAnotherUserIsRefused) {
    // Only root can change to another user's ids, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Open the folder and socket so that only the peer check stands in the way.
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod(socketPath_.c_str(), 0666);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group must be dropped first, because after setuid to an unprivileged user setgid
        // would fail. The child's exit codes are: 3 for a failed drop, 4 for a failed connect, 5
        // for receiving data or an error, and 0 for a clean refusal.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(4);
        }
        std::array<std::uint8_t, kSimFrameHeaderSize> header{};
        // Refused: the connection ends without the camera's Accepted frame.
        ::_exit(::recv(fd.get(), header.data(), header.size(), MSG_WAITALL) == 0 ? 0 : 5);
    }
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    // The camera logs the refused host's user id.
    const auto lines = camera_->diagnostics();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("refused a host of user 65534") != std::string::npos;
    }));
    // The refusal must not stop the camera from serving its own user.
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath_), SimStatus::Ok);
    EXPECT_EQ(exchange(client, CommandPacket::makeShort(LinkCommand::GetStatus)).status(), kTestCameraState);
}

TEST(SimLinkClientTest, MalformedCameraFrameIsAProtocolError) {
    TempDir dir;
    const auto socketPath = socketPathFor(dir.path(), "fake");
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    // The fake camera sends a genuine Accepted frame, then a ReplyPacket header claiming 100
    // bytes, which is not a whole packet.
    std::thread fakeCamera([&] {
        UniqueFd host(::accept(listener.get(), nullptr, nullptr));
        auto accepted = encodeSimFrameHeader({FrameType::Accepted, 0, 0, kLinkVersion});
        ::send(host.get(), accepted.data(), accepted.size(), MSG_NOSIGNAL);
        // A reply frame that claims 100 bytes: not a packet.
        auto bad = encodeSimFrameHeader({FrameType::ReplyPacket, 0, 100, 0});
        ::send(host.get(), bad.data(), bad.size(), MSG_NOSIGNAL);
        std::array<std::uint8_t, 16> sink{};
        ::recv(host.get(), sink.data(), sink.size(), 0); // until the client closes
    });
    SimLinkClient client;
    ASSERT_EQ(client.open(socketPath, kTimeoutMs), SimStatus::Ok);
    link::PacketBytes reply{};
    // The client reports ProtocolError and closes itself, so the next read gives NotConnected.
    // Closing also ends the fake camera's recv, which lets join return.
    EXPECT_EQ(client.readReplyPacket(reply, kTimeoutMs), SimStatus::ProtocolError);
    EXPECT_FALSE(client.isOpen());
    EXPECT_EQ(client.readReplyPacket(reply, kTimeoutMs), SimStatus::NotConnected);
    fakeCamera.join();
}

TEST(SimLinkServerTest, IdleCameraWaitsWithoutAHost) {
    TempDir dir;
    SimStatus status = SimStatus::IoError;
    auto server = SimLinkServer::listen(socketPathFor(dir.path(), "idle"), {}, status);
    ASSERT_EQ(status, SimStatus::Ok);
    link::PacketBytes packet{};
    // With no host, both a zero wait and a 30 ms wait time out.
    EXPECT_EQ(server->waitForCommandPacket(packet, 0), SimStatus::Timeout);
    EXPECT_EQ(server->waitForCommandPacket(packet, 30), SimStatus::Timeout);
    EXPECT_FALSE(server->hostConnected());
    EXPECT_EQ(server->writeReplyPacket(packet), SimStatus::NotConnected);
    std::vector<std::uint8_t> ragged(700);
    // 700 bytes is not a whole number of packets, and this check is answered with InvalidArgument
    // rather than NotConnected.
    EXPECT_EQ(server->writeDataPackets(ragged), SimStatus::InvalidArgument);
}

TEST(SimLinkServerTest, CommandsSentJustBeforeTheHostLeavesAreStillServed) {
    // A host that sends the unanswered Trigger and disconnects at once: the camera reads the
    // packets and the end of the connection in one go, and must still act on the packets, as a
    // device acts on a bulk transfer that completed before its host went away.
    TempDir dir;
    const auto socketPath = socketPathFor(dir.path(), "cam0");
    SimStatus status = SimStatus::IoError;
    auto server = SimLinkServer::listen(socketPath, {}, status);
    ASSERT_EQ(status, SimStatus::Ok);

    std::promise<void> accepted;
    // The host waits on the future so that its packets go out only after the camera has accepted
    // it.
    std::thread host([&socketPath, acceptedFuture = accepted.get_future()] {
        SimLinkClient client;
        ASSERT_EQ(client.open(socketPath, kTimeoutMs), SimStatus::Ok);
        acceptedFuture.wait();
        const CommandPacket trigger = CommandPacket::makeShort(LinkCommand::Trigger);
        const CommandPacket status = CommandPacket::makeShort(LinkCommand::GetStatus);
        std::vector<std::uint8_t> both(trigger.bytes().begin(), trigger.bytes().end());
        both.insert(both.end(), status.bytes().begin(), status.bytes().end());
        ASSERT_EQ(client.writeCommandPackets(both, kTimeoutMs), SimStatus::Ok);
        client.close();
    });
    // Accept the host while it opens; the camera reads nothing more until the host has left.
    link::PacketBytes packet{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // Accepting happens inside waitForCommandPacket. Each call times out because the host sends
    // nothing until the future is set.
    while (!server->hostConnected() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(server->waitForCommandPacket(packet, 10), SimStatus::Timeout);
    }
    accepted.set_value();
    // Joining guarantees the host has written both packets and closed before the camera reads
    // anything.
    host.join();
    // The next host is already knocking: it must not be accepted before the departed host's
    // packets are served, or it would receive their replies.
    UniqueFd nextHost(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // This connect sits in the listen queue while the departed host's packets are still unread.
    ASSERT_EQ(::connect(nextHost.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // Both packets are delivered even though their connection has already ended. After each one
    // hostConnected stays false, and the reply is refused with NotConnected.
    ASSERT_EQ(server->waitForCommandPacket(packet, kTimeoutMs), SimStatus::Ok);
    EXPECT_EQ(CommandPacket::fromBytes(packet).command(), LinkCommand::Trigger);
    EXPECT_FALSE(server->hostConnected());
    ASSERT_EQ(server->waitForCommandPacket(packet, kTimeoutMs), SimStatus::Ok);
    EXPECT_EQ(CommandPacket::fromBytes(packet).command(), LinkCommand::GetStatus);
    EXPECT_FALSE(server->hostConnected());
    EXPECT_EQ(server->writeReplyPacket(packet), SimStatus::NotConnected);
    // Only now is the next host taken on; it has sent nothing.
    EXPECT_EQ(server->waitForCommandPacket(packet, 30), SimStatus::Timeout);
    EXPECT_TRUE(server->hostConnected());
}

TEST(SimLinkServerTest, OpenGivesUpWhenTheCameraDoesNotAnswer) {
    // A camera stuck in a long operation neither accepts nor answers; its listen queue fills.
    TempDir dir;
    const auto socketPath = socketPathFor(dir.path(), "stuck");
    SimStatus status = SimStatus::IoError;
    auto server = SimLinkServer::listen(socketPath, {}, status);
    ASSERT_EQ(status, SimStatus::Ok);
    // The server is never asked to wait, so it accepts nothing. The 32 non-blocking connects fill
    // its queue, and connects that fail are simply dropped.
    std::vector<UniqueFd> queued;
    for (int i = 0; i < 32; ++i) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            queued.push_back(std::move(fd));
        }
    }
    SimLinkClient client;
    // With the queue full and no one accepting, a 100 ms open ends in Timeout and leaves the
    // client closed.
    EXPECT_EQ(client.open(socketPath, 100), SimStatus::Timeout);
    EXPECT_FALSE(client.isOpen());
}

} // namespace
