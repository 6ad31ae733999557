#pragma once
// A small host for tests over the simulated link: sends one command, reads its
// reply, reads data streams. Built on the driver-independent SimLinkClient.
//
// Threading: one thread at a time.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/link/CommandPacket.h"
#include "common/link/LinkCommand.h"
#include "common/link/ReplyPacket.h"
#include "common/simlink/SimLinkClient.h"

namespace kestryl::test {

class LinkTestClient {
public:
    static constexpr int kTimeoutMs = 20000;

    struct Reply {
        simlink::SimStatus link = simlink::SimStatus::NotConnected;
        link::PacketBytes bytes{};
        bool ok() const { return link == simlink::SimStatus::Ok; }
        int32_t word(size_t index) const;
        int32_t status() const { return word(2); }
        int32_t result(int n) const { return word(2 + static_cast<size_t>(n)); }
    };

    // Connects, retrying while the camera is busy with another host.
    simlink::SimStatus open(const std::filesystem::path& socketPath, int timeoutMs = kTimeoutMs);
    void close() { client_.close(); }
    simlink::SimLinkClient& client() { return client_; }

    // Short-form command and its reply.
    Reply command(link::LinkCommand command, const link::ShortParams& params = {},
                  int timeoutMs = kTimeoutMs);
    // Any 512 bytes and the reply to them.
    Reply exchange(const link::PacketBytes& packet, int timeoutMs = kTimeoutMs);
    // Sends without reading a reply (Trigger).
    simlink::SimStatus send(const link::PacketBytes& packet, int timeoutMs = kTimeoutMs);
    simlink::SimStatus send(link::LinkCommand command, const link::ShortParams& params = {});
    // Next reply packet, if one comes within the time-out.
    Reply readReply(int timeoutMs);
    // A data stream of n bytes (read rounded up to 512), first n returned.
    std::vector<uint8_t> readData(size_t n, int timeoutMs = kTimeoutMs);

private:
    simlink::SimLinkClient client_;
};

} // namespace kestryl::test
