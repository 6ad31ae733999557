#include "brisa/board/sim/SimLinkHostLink.h"

#include <algorithm>
#include <unistd.h>

namespace brisa::sim {

using kestryl::simlink::SimStatus;

std::unique_ptr<SimLinkHostLink> SimLinkHostLink::listen(const std::filesystem::path& socketPath,
                                                         SimStatus& status) {
    auto server = kestryl::simlink::SimLinkServer::listen(socketPath, {}, status);
    if (!server) {
        return nullptr;
    }
    return std::unique_ptr<SimLinkHostLink>(new SimLinkHostLink(std::move(server), socketPath));
}

bool SimLinkHostLink::receive(Packet& packet, uint32_t timeoutMs) {
    flushData();
    kestryl::link::PacketBytes bytes{};
    if (server_->waitForCommandPacket(bytes, static_cast<int>(timeoutMs)) != SimStatus::Ok) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), packet.begin());
    return true;
}

void SimLinkHostLink::sendReply(const Packet& packet) {
    flushData();
    // A host that left is the host's loss; the camera goes on serving the next.
    server_->writeReplyPacket(kestryl::link::PacketView(packet.data(), packet.size()));
}

void SimLinkHostLink::sendData(const Packet& packet) {
    pendingData_.insert(pendingData_.end(), packet.begin(), packet.end());
    if (pendingData_.size() >= kDataFlushBytes) {
        flushData();
    }
}

void SimLinkHostLink::sendDataPackets(std::span<const uint8_t> packets) {
    flushData(); // what was gathered before goes first
    if (!packets.empty()) {
        server_->writeDataPackets(packets);
    }
}

void SimLinkHostLink::flushData() {
    if (pendingData_.empty()) {
        return;
    }
    server_->writeDataPackets(pendingData_);
    pendingData_.clear();
}

void SimLinkHostLink::shutdown() {
    // unlink() only: the watchdog thread must not touch the server's state.
    ::unlink(socketPath_.c_str());
}

} // namespace brisa::sim
