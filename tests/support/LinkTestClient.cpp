/*
 * Wraps a SimLinkClient with a connect that retries while busy, one-packet command exchanges and
 * padded data reads, passing the link status through in Reply.link.
 */
#include "tests/support/LinkTestClient.h"

#include <chrono>
#include <thread>

#include "common/link/ByteOrder.h"

namespace kestryl::test {

using simlink::SimStatus;

// Words are little-endian 32-bit values at 4-byte steps; word 2 is the status.
int32_t LinkTestClient::Reply::word(size_t index) const {
    return link::readLeI32(bytes, index * 4);
}

// Each attempt gets the full timeoutMs and retries stop only at the deadline, so the total can
// exceed timeoutMs.
SimStatus LinkTestClient::open(const std::filesystem::path& socketPath, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    SimStatus status = SimStatus::Timeout;
    do {
        status = client_.open(socketPath, timeoutMs);
        if (status != SimStatus::Busy) {
            return status;
        }
        // The previous host is still being dropped by the camera.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return status;
}

SimStatus LinkTestClient::send(const link::PacketBytes& packet, int timeoutMs) {
    return client_.writeCommandPackets(packet, timeoutMs);
}

SimStatus LinkTestClient::send(link::LinkCommand command, const link::ShortParams& params) {
    return send(link::CommandPacket::makeShort(command, params).bytes());
}

LinkTestClient::Reply LinkTestClient::readReply(int timeoutMs) {
    Reply reply;
    reply.link = client_.readReplyPacket(reply.bytes, timeoutMs);
    return reply;
}

// A failed send returns a Reply with zero bytes and the send status, without reading.
LinkTestClient::Reply LinkTestClient::exchange(const link::PacketBytes& packet, int timeoutMs) {
    const SimStatus sent = send(packet, timeoutMs);
    if (sent != SimStatus::Ok) {
        Reply failed;
        failed.link = sent;
        return failed;
    }
    return readReply(timeoutMs);
}

LinkTestClient::Reply LinkTestClient::command(link::LinkCommand command, const link::ShortParams& params,
                                              int timeoutMs) {
    return exchange(link::CommandPacket::makeShort(command, params).bytes(), timeoutMs);
}

// Reads whole 512-byte packets: n = 1000 reads 1024 and returns 1000; n = 0 reads nothing. On
// failure only the bytes that arrived come back.
std::vector<uint8_t> LinkTestClient::readData(size_t n, int timeoutMs) {
    std::vector<uint8_t> data((n + 511) / 512 * 512);
    size_t transferred = 0;
    if (data.empty()) {
        return data;
    }
    if (client_.readData(data, transferred, timeoutMs) != SimStatus::Ok) {
        data.resize(transferred);
        return data;
    }
    data.resize(n);
    return data;
}

} // namespace kestryl::test
