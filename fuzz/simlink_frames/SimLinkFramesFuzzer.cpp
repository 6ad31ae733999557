// Arbitrary bytes into everything that parses what a peer sends on the simulated link:
//   - the frame header decoder, for both directions;
//   - the frame receiver of each end, fed through a socket pair;
//   - a real camera-side server, fed as a host would (frames, vendor requests, pipe resets);
//   - the packet and record parsers of the link protocol, with a round-trip check.
// Nothing may crash, hang or read out of bounds; a round trip that changes bytes aborts.

#include "common/link/CameraSettingsRecord.h"
#include "common/link/CommandPacket.h"
#include "common/link/FirmwareBlock.h"
#include "common/link/ReplyPacket.h"
#include "common/link/SegmentControlRecord.h"
#include "common/simlink/FrameReceiver.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimFrame.h"
#include "common/simlink/SimLinkServer.h"
#include "common/simlink/SocketIo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace kestryl;
using namespace kestryl::simlink;

void parseProtocolRecords(std::span<const std::uint8_t> data) {
    if (data.size() < link::kPacketSize) {
        return;
    }
    const auto packet = data.first<link::kPacketSize>();
    const auto command = link::CommandPacket::fromBytes(packet);
    if (command.block().size() > link::kLongBlockCapacity) {
        std::abort();
    }
    (void)link::linkCommandName(command.command());
    auto reply = link::ReplyPacket::answering(command);
    (void)reply.isValidReplyTo(command.command());
    if (const auto block = link::FirmwareBlock::fromBytes(packet)) {
        if (block->data().size() > link::kFirmwareBlockDataCapacity) {
            std::abort();
        }
        const auto again = link::FirmwareBlock::fromBytes(block->toBytes());
        if (!again || !std::equal(again->data().begin(), again->data().end(), block->data().begin(),
                                  block->data().end())) {
            std::abort();
        }
    }
    const auto settingsBytes = data.first<link::kCameraSettingsRecordSize>();
    const auto settings = link::CameraSettingsRecord::fromBytes(settingsBytes);
    const auto settingsBack = settings.toBytes();
    if (!std::equal(settingsBack.begin(), settingsBack.end(), settingsBytes.begin())) {
        std::abort();
    }
    (void)link::recordText(settings.partNumber);
    const auto segmentBytes = data.first<link::kSegmentControlRecordSize>();
    const auto segmentBack = link::SegmentControlRecord::fromBytes(segmentBytes).toBytes();
    if (!std::equal(segmentBack.begin(), segmentBack.end(), segmentBytes.begin())) {
        std::abort();
    }
}

void decodeHeaders(std::span<const std::uint8_t> data) {
    for (std::size_t offset = 0; offset + kSimFrameHeaderSize <= data.size(); offset += kSimFrameHeaderSize) {
        const auto bytes = data.subspan(offset).first<kSimFrameHeaderSize>();
        for (FrameOrigin origin : {FrameOrigin::Host, FrameOrigin::Camera}) {
            const DecodedSimFrameHeader decoded = decodeSimFrameHeader(bytes, origin);
            (void)frameErrorText(decoded.error);
        }
    }
}

void receiveFrames(std::span<const std::uint8_t> data, FrameOrigin origin) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    UniqueFd writer(fds[0]);
    UniqueFd reader(fds[1]);
    prepareStreamSocket(writer.get());
    prepareStreamSocket(reader.get());
    (void)::send(writer.get(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    writer.reset(); // the receiver sees the end of the stream
    FrameReceiver receiver(origin);
    receiver.attach(reader.get());
    for (;;) {
        SimFrameHeader header;
        if (receiver.nextFrame(header, Deadline::now()) != SimStatus::Ok) {
            break;
        }
        if (header.type == FrameType::ControlRequest) {
            (void)ControlSetup::decode(receiver.payload().first<kControlSetupSize>());
        }
        if (receiver.payloadRemaining() > 0 && receiver.discardPayload(Deadline::now()) != SimStatus::Ok) {
            break;
        }
    }
}

// One camera end for the whole run, fed by a fresh raw host connection per input.
struct FuzzCamera {
    std::filesystem::path dir;
    std::filesystem::path socketPath;
    std::unique_ptr<SimLinkServer> server;

    FuzzCamera() {
        std::string pattern = (std::filesystem::temp_directory_path() / "simlink-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        socketPath = socketPathFor(dir, "fuzz");
        SimStatus status = SimStatus::IoError;
        SimLinkServer::Options options;
        options.writeTimeoutMs = 200;
        server = SimLinkServer::listen(socketPath, options, status);
        if (!server) {
            std::abort();
        }
    }
};

void feedCamera(std::span<const std::uint8_t> data) {
    static FuzzCamera camera;
    UniqueFd host(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, camera.socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(host.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return;
    }
    (void)::send(host.get(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(host.get(), SHUT_WR);
    // Serve until the camera has dropped this host (end of input or a malformed frame). The
    // input and its end are already in the socket, so no call needs to wait.
    for (int round = 0; round < 100'000; ++round) {
        link::PacketBytes packet{};
        const SimStatus status = camera.server->waitForCommandPacket(packet, 0);
        if (status == SimStatus::Ok) {
            (void)link::FirmwareBlock::fromBytes(packet);
            (void)link::CommandPacket::fromBytes(packet).block();
        } else if (!camera.server->hostConnected()) {
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> data(bytes, size);
    decodeHeaders(data);
    receiveFrames(data, FrameOrigin::Host);
    receiveFrames(data, FrameOrigin::Camera);
    parseProtocolRecords(data);
    feedCamera(data);
    return 0;
}
