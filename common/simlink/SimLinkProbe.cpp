// simlink-probe: shows that a simulated camera answers on its link.
//
//   simlink-probe [--sim-dir DIR] [NAME]
//
// Connects to the camera NAME (default: the first one in name order), reads the interface
// controller's identification text, asks for the camera state and the program version, prints
// them and exits 0; on any failure prints one line to stderr and exits 1.

#include "common/link/CameraSettingsRecord.h"
#include "common/link/CommandPacket.h"
#include "common/link/LinkStatus.h"
#include "common/link/ReplyPacket.h"
#include "common/simlink/SimDir.h"
#include "common/simlink/SimLinkClient.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace kestryl;

// A single time-out serves connecting, the identification request, and each command send and reply
// read.
constexpr int kProbeTimeoutMs = 5'000;

// Prints one prefixed line to stderr and returns 1, so main can return the result directly as its
// exit status.
int failWith(const std::string& message) {
    std::fprintf(stderr, "simlink-probe: %s\n", message.c_str());
    return 1;
}

// Sends one command and reads its reply; the reply must name the command.
simlink::SimStatus exchange(simlink::SimLinkClient& client, const link::CommandPacket& request,
                            link::ReplyPacket& reply, std::string& failure) {
    // The packet bytes of the request are sent in one call to the command pipe.
    simlink::SimStatus status = client.writeCommandPackets(request.bytes(), kProbeTimeoutMs);
    if (status != simlink::SimStatus::Ok) {
        failure = "sending " + std::string(link::linkCommandName(request.command()));
        return status;
    }
    link::PacketBytes bytes{};
    // Replies queued by the client are read oldest first, so the first reply after this send is
    // taken.
    status = client.readReplyPacket(bytes, kProbeTimeoutMs);
    if (status != simlink::SimStatus::Ok) {
        failure = "reading the reply to " + std::string(link::linkCommandName(request.command()));
        return status;
    }
    // The reply is decoded from the raw packet and must answer this command. A mismatch is
    // reported as ProtocolError, with the failure text naming the command.
    reply = link::ReplyPacket::fromBytes(bytes);
    if (!reply.isValidReplyTo(request.command())) {
        failure = "reply to " + std::string(link::linkCommandName(request.command())) + " does not match";
        return simlink::SimStatus::ProtocolError;
    }
    return simlink::SimStatus::Ok;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path simDir = simlink::defaultSimDir();
    std::string name;
    // The first argument not starting with '-' is taken as the camera name. A second name, an
    // unknown option, or --sim-dir with no value ends in the usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--sim-dir" && i + 1 < argc) {
            simDir = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            std::printf("usage: simlink-probe [--sim-dir DIR] [NAME]\n");
            return 0;
        } else if (name.empty() && !argument.starts_with("-")) {
            name = std::string(argument);
        } else {
            return failWith("unexpected argument '" + std::string(argument) +
                            "' (usage: simlink-probe [--sim-dir DIR] [NAME])");
        }
    }

    std::filesystem::path socketPath;
    if (name.empty()) {
        // An empty directory listing fails the probe instead of trying a default path.
        const auto sockets = simlink::listCameraSockets(simDir);
        if (sockets.empty()) {
            return failWith("no simulated camera in " + simDir.string());
        }
        socketPath = sockets.front();
    } else {
        socketPath = simlink::socketPathFor(simDir, name);
        // An empty path from socketPathFor means the name was rejected.
        if (socketPath.empty()) {
            return failWith("'" + name + "' is not a valid camera name");
        }
    }
    const std::string camera = simlink::cameraNameOf(socketPath);

    simlink::SimLinkClient client;
    // A camera already served to another host makes open return Busy, which is printed through
    // simStatusText.
    simlink::SimStatus status = client.open(socketPath, kProbeTimeoutMs);
    if (status != simlink::SimStatus::Ok) {
        return failWith(camera + ": cannot connect: " + std::string(simlink::simStatusText(status)));
    }
    std::string identification;
    status = client.readIdentification(identification, kProbeTimeoutMs);
    if (status != simlink::SimStatus::Ok) {
        return failWith(camera + ": identification request: " + std::string(simlink::simStatusText(status)));
    }

    std::string failure;
    link::ReplyPacket reply;
    // GetStatus with p1 = 0. The status field of its reply is taken as the camera state.
    status = exchange(client, link::CommandPacket::makeShort(link::LinkCommand::GetStatus, {.p1 = 0}), reply,
                      failure);
    if (status != simlink::SimStatus::Ok) {
        return failWith(camera + ": " + failure + ": " + std::string(simlink::simStatusText(status)));
    }
    const std::int32_t state = reply.status();

    status = exchange(
        client,
        link::CommandPacket::makeShort(link::LinkCommand::GetCurrentSettings,
                                       {.p1 = static_cast<std::int32_t>(link::kCameraSettingsRecordSize)}),
        reply, failure);
    if (status != simlink::SimStatus::Ok) {
        return failWith(camera + ": " + failure + ": " + std::string(simlink::simStatusText(status)));
    }
    // A reply that matches but carries a non-OK status still fails the probe, with the numeric
    // status printed.
    if (reply.status() != link::LINK_OK) {
        return failWith(camera + ": GetCurrentSettings answered status " + std::to_string(reply.status()));
    }
    // Only the first kCameraSettingsRecordSize bytes of the reply block are decoded.
    const auto settings =
        link::CameraSettingsRecord::fromBytes(reply.block().first<link::kCameraSettingsRecordSize>());

    const std::string_view stateName = link::cameraStateName(state);
    std::printf("camera: %s (%s)\n", camera.c_str(), socketPath.c_str());
    std::printf("identification: %s\n", identification.c_str());
    // A state with no known name is printed as "?".
    std::printf("state: %d (%s)\n", state, stateName.empty() ? "?" : std::string(stateName).c_str());
    std::printf("program version: %d\n", settings.programVersion);
    std::printf("model: %s, part number %s, serial %s, sensor %ux%u\n",
                link::recordText(settings.modelTag).c_str(), link::recordText(settings.partNumber).c_str(),
                link::recordText(settings.serialNumber).c_str(), static_cast<unsigned>(settings.sensorWidth),
                static_cast<unsigned>(settings.sensorHeight));
    return 0;
}
