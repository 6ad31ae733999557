#pragma once

// Host end of the simulated USB link: one connection to one simulated camera, with the pipe
// operations the driver's transport needs (bulk write/read with time-outs, vendor requests,
// abort and reset of a pipe).
//
// A camera process that ends is a departed device: every operation after that returns
// DeviceGone at once (end of file or connection reset), never a time-out.
//
// Threading: not thread-safe; one thread at a time (the driver's transport lock). Different
// clients are independent.

#include "common/link/LinkConstants.h"
#include "common/link/Packet.h"
#include "common/simlink/SimStatus.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace kestryl::simlink {

class SimLinkClient {
public:
    SimLinkClient();
    ~SimLinkClient();
    SimLinkClient(const SimLinkClient&) = delete;
    SimLinkClient& operator=(const SimLinkClient&) = delete;

    // Connects to the camera socket. The peer must belong to this user. Busy when the camera is
    // served to another host (it refuses within timeoutMs), DeviceGone when nothing listens.
    SimStatus open(const std::filesystem::path& socketPath, int timeoutMs = 5'000);
    void close();
    bool isOpen() const;

    // Control transfers on endpoint 0 (type vendor, recipient device).
    // IN: reads up to in.size() bytes; `transferred` receives the count.
    SimStatus vendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                         std::span<std::uint8_t> in, std::size_t& transferred, int timeoutMs);
    // OUT: sends `out` (may be empty).
    SimStatus vendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          std::span<const std::uint8_t> out, int timeoutMs);

    // 0xF0: the 22-byte identification text up to its terminating zero.
    SimStatus readIdentification(std::string& text, int timeoutMs);
    // 0xF8 with wIndex 1.
    SimStatus sendInterfaceReady(int timeoutMs);

    // Command pipe: one command packet or firmware block, or several back to back (a whole
    // firmware image). packets.size() must be a non-zero multiple of 512.
    SimStatus writeCommandPackets(std::span<const std::uint8_t> packets, int timeoutMs);

    // Reply pipe: the next reply packet.
    SimStatus readReplyPacket(link::PacketBytes& packet, int timeoutMs);

    // Data pipe: reads exactly in.size() bytes (a multiple of 512) unless the time-out ends it
    // first; `transferred` receives the bytes read (a multiple of 512 unless the camera left).
    SimStatus readData(std::span<std::uint8_t> in, std::size_t& transferred, int timeoutMs);

    // Abort: cancels what is pending on the host side of the pipe (drops data received for it
    // but not yet read). Reset: the same, and the camera end drops what it holds for the pipe.
    SimStatus abortPipe(link::LinkPipe pipe);
    SimStatus resetPipe(link::LinkPipe pipe);

    // Ok while the camera is there; DeviceGone as soon as its process has ended. Does not wait.
    SimStatus checkAlive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestryl::simlink
