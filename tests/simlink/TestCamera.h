#pragma once

// A small camera end for the link tests: a SimLinkServer on its own thread that answers a few
// commands the way the camera program does, so tests can drive the real socket link from a
// client. It is not the camera program; it only needs to exercise every pipe.
//
//   GetStatus          status kTestCameraState
//   GetImage p2=n      status 1001, r2 = n, r3 = packets before the last; then n pattern bytes,
//                      zero padded (a processor stream). With p3 = 1 the stream is sent as data
//                      packets padded with 0xEE instead (a DMA stream).
//   GetCurrentSettings a settings record: "VIRK", "KY512SC", serial "00000000CAFE", 512 x 512
//   UpdateFirmware p2  status 1002, r2 echoed; then firmware blocks are read until the last one
//   Trigger            no reply
//   anything else      status -99

#include "common/link/Packet.h"
#include "common/simlink/SimLinkServer.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestryl::simlink::testing {

inline constexpr std::int32_t kTestCameraState = 3;
inline constexpr std::int32_t kTestCameraProgramVersion = 8074;

// Byte i of a test stream of n bytes.
inline std::uint8_t streamByte(std::size_t n, std::size_t i) {
    return static_cast<std::uint8_t>((i * 7 + n) & 0xFF);
}

class TestCamera {
public:
    explicit TestCamera(std::filesystem::path socketPath, SimLinkServer::Options options = {});
    ~TestCamera();
    TestCamera(const TestCamera&) = delete;
    TestCamera& operator=(const TestCamera&) = delete;

    SimStatus listenStatus() const { return listenStatus_; }
    std::vector<std::string> diagnostics() const;
    std::vector<std::uint8_t> firmwareImage() const;
    int triggerCount() const { return triggers_.load(); }
    // Status of the last data stream write (DeviceGone when the host left mid-stream).
    SimStatus lastStreamStatus() const { return lastStreamStatus_.load(); }

private:
    void run(SimLinkServer::Options options);
    void serve(SimLinkServer& server, const link::PacketBytes& packet);
    void receiveFirmware(SimLinkServer& server);

    std::filesystem::path socketPath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    SimStatus listenStatus_ = SimStatus::IoError;
    std::atomic<int> triggers_{0};
    std::atomic<SimStatus> lastStreamStatus_{SimStatus::Ok};
    mutable std::mutex mutex_;
    std::vector<std::string> diagnostics_;
    std::vector<std::uint8_t> firmware_;
};

} // namespace kestryl::simlink::testing
