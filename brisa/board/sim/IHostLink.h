#pragma once
// The USB side of the simulated board: where command packets come from and
// where reply packets and data streams go. SimLinkHostLink carries them over
// the simulated-camera socket; MemoryHostLink keeps them in memory for
// in-process use (unit tests, fuzzing).
//
// Threading: main thread only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brisa::sim {

using Packet = std::array<uint8_t, 512>;

class IHostLink {
public:
    virtual ~IHostLink() = default;
    // Waits up to timeoutMs for the next command packet (or firmware block).
    virtual bool receive(Packet& packet, uint32_t timeoutMs) = 0;
    virtual void sendReply(const Packet& packet) = 0;
    virtual void sendData(const Packet& packet) = 0;
    // Whole data packets at once (size a multiple of 512), after every packet
    // sent before. A link that can write them in one go overrides this.
    virtual void sendDataPackets(std::span<const uint8_t> packets) {
        Packet packet{};
        for (size_t at = 0; at + packet.size() <= packets.size(); at += packet.size()) {
            std::copy_n(packets.begin() + static_cast<std::ptrdiff_t>(at), packet.size(), packet.begin());
            sendData(packet);
        }
    }
    // Called before the process re-executes itself (watchdog restart).
    virtual void shutdown() {}
};

} // namespace brisa::sim
