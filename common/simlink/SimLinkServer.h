#pragma once

// Camera end of the simulated USB link.
//
// The server listens on one Unix-domain socket and serves one host at a time: a second host that
// connects while one is served receives a Refused frame and is closed at once (as a USB device
// can be opened by one host). Hosts of another user are refused (SO_PEERCRED). The USB interface
// controller's two vendor requests (0xF0 identification, 0xF8) are answered by the server itself
// while the camera waits for a command, as the real controller answers them without the camera
// program.
//
// Threading: not thread-safe. All calls come from the camera's main thread; the server does all
// socket work inside those calls and owns no thread of its own.

#include "common/link/Packet.h"
#include "common/simlink/SimStatus.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestryl::simlink {

class SimLinkServer {
public:
    struct Options {
        // Answer to vendor request 0xF0: cut to 21 characters and zero-terminated within 22 bytes.
        std::string identification = "Kestryl simulated USB";
        // A host that stops reading a data stream for this long is dropped.
        int writeTimeoutMs = 20'000;
        // Receives one line per noteworthy event (refused peer, malformed frame, host gone).
        std::function<void(std::string_view)> diagnostics;
    };

    // Binds and listens on `socketPath`. The folder must pass ensureSimDir(). A stale socket file
    // (nothing listens on it) is replaced; a live one gives AddressInUse; a path that is not a
    // socket is never removed (AccessDenied). `status` receives the result; on failure the
    // returned pointer is empty.
    static std::unique_ptr<SimLinkServer> listen(const std::filesystem::path& socketPath, Options options,
                                                 SimStatus& status);

    ~SimLinkServer(); // closes the host connection and removes the socket file it created
    SimLinkServer(const SimLinkServer&) = delete;
    SimLinkServer& operator=(const SimLinkServer&) = delete;

    // Waits up to timeoutMs (0 = only look) for the next packet of the command pipe (a command
    // packet or a firmware block); meanwhile accepts hosts and answers vendor requests. Returns
    // Ok with the packet, or Timeout. Never returns DeviceGone: a departed host is dropped and
    // the next one is awaited.
    SimStatus waitForCommandPacket(link::PacketBytes& packet, int timeoutMs);

    // Writes one reply packet on the reply pipe. DeviceGone when the host has left.
    SimStatus writeReplyPacket(link::PacketView packet);

    // Writes data pipe packets; wire.size() must be a non-zero multiple of 512 (else
    // InvalidArgument). Large buffers leave in few large writes.
    SimStatus writeDataPackets(std::span<const std::uint8_t> wire);

    // Writes a processor data stream (1001): `data` followed by zero padding up to a multiple of
    // 512, without copying the data.
    SimStatus writeProcessorStream(std::span<const std::uint8_t> data);

    bool hostConnected() const;
    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    SimLinkServer(std::filesystem::path socketPath, Options options);

    struct Impl;
    std::filesystem::path socketPath_;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestryl::simlink
