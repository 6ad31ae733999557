#pragma once
// Host link of the simulated board over the simulated-camera socket. Data
// packets are gathered and leave in large writes before the next reply or
// receive, so a whole frame costs few system calls; a block of packets handed
// over at once leaves straight from the caller's buffer.
//
// Threading: main thread only; shutdown() may run on the watchdog thread (it
// only removes the socket file so hosts see the camera depart at once).

#include <filesystem>
#include <memory>
#include <vector>

#include "brisa/board/sim/IHostLink.h"
#include "common/simlink/SimLinkServer.h"

namespace brisa::sim {

class SimLinkHostLink : public IHostLink {
public:
    static constexpr size_t kDataFlushBytes = 1u << 20;

    // Binds the camera socket; empty pointer and `status` on failure.
    static std::unique_ptr<SimLinkHostLink> listen(const std::filesystem::path& socketPath,
                                                   kestryl::simlink::SimStatus& status);

    bool receive(Packet& packet, uint32_t timeoutMs) override;
    void sendReply(const Packet& packet) override;
    void sendData(const Packet& packet) override;
    void sendDataPackets(std::span<const uint8_t> packets) override;
    void shutdown() override;

private:
    SimLinkHostLink(std::unique_ptr<kestryl::simlink::SimLinkServer> server, std::filesystem::path socketPath)
        : server_(std::move(server)), socketPath_(std::move(socketPath)) {}
    void flushData();

    std::unique_ptr<kestryl::simlink::SimLinkServer> server_;
    const std::filesystem::path socketPath_;
    std::vector<uint8_t> pendingData_;
};

} // namespace brisa::sim
