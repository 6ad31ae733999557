#include "tools/virkctl/DriverSession.h"

#include "common/link/LinkConstants.h"
#include "common/link/LinkStatus.h"
#include "tools/virkctl/CliError.h"

#include <array>
#include <charconv>
#include <chrono>
#include <thread>

namespace virkctl {

using kestryl::link::CameraSettingsRecord;
using kestryl::link::SegmentControlRecord;

namespace {
constexpr std::int32_t kMaxCameraIds = 32;
constexpr auto kConnectRetryTime = std::chrono::seconds(5);
// Entries of the camera's status queue.
constexpr std::int32_t kStatusQueueLength = 16;
} // namespace

std::int32_t parseCameraId(const std::string& text) {
    std::int32_t id = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id < 0) {
        throw CliError("invalid camera id '" + text + "': expected a number from 'virkctl list'");
    }
    return id;
}

std::string stateName(std::int32_t state) {
    const std::string_view name = kestryl::link::cameraStateName(state);
    return name.empty() ? std::to_string(state) : std::string(name);
}

DriverSession::DriverSession() : driver_(vidhost::createKyDrv()) {
    if (!driver_) {
        throw CliError("the camera driver could not be created");
    }
    driver_->VIRK_InitSys();
}

std::vector<std::int32_t> DriverSession::cameraIds() {
    std::array<std::int32_t, kMaxCameraIds> ids{};
    std::int32_t status = 0;
    driver_->VIRK_GetAvailableCameras(ids.data(), kMaxCameraIds, &status);
    std::vector<std::int32_t> found;
    for (const std::int32_t id : ids) {
        if (id >= 0) {
            found.push_back(id);
        }
    }
    return found;
}

void DriverSession::requireCamera(std::int32_t camId) {
    const std::vector<std::int32_t> ids = cameraIds();
    for (const std::int32_t id : ids) {
        if (id == camId) {
            return;
        }
    }
    throw CliError("unknown camera " + std::to_string(camId) + ": " + std::to_string(ids.size()) +
                   " camera(s) found (see 'virkctl list')");
}

std::int32_t DriverSession::connectStatus(std::int32_t camId) {
    // A simulated camera serves one host at a time and notices that the previous host (often
    // the virkctl command run just before) has gone only at its next write, so an open that is
    // refused is tried again for a short while before the camera counts as not answering.
    const auto deadline = std::chrono::steady_clock::now() + kConnectRetryTime;
    std::int32_t status = kestryl::link::VIRK_ERR_NO_CAMERA;
    for (;;) {
        driver_->VIRK_Connect(camId, &status);
        if (status != kestryl::link::VIRK_ERR_NO_CAMERA || std::chrono::steady_clock::now() > deadline) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void DriverSession::connect(std::int32_t camId) {
    requireCamera(camId);
    const std::int32_t status = connectStatus(camId);
    if (status != 0) {
        throw CliError("camera " + std::to_string(camId) + " did not connect: status " +
                       describeStatus(status));
    }
}

CameraSettingsRecord DriverSession::readSettings(std::int32_t camId) {
    std::array<std::uint8_t, kestryl::link::kCameraSettingsRecordSize> bytes{};
    std::int32_t status = 0;
    driver_->VIRK_GetCurrentSettings(camId, bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    if (status != 0) {
        throw CliError("camera " + std::to_string(camId) + " did not give its settings record: status " +
                       describeStatus(status));
    }
    return CameraSettingsRecord::fromBytes(bytes);
}

std::optional<SegmentControlRecord> DriverSession::readSegment(std::int32_t camId, std::int32_t segment) {
    std::array<std::uint8_t, kestryl::link::kSegmentControlRecordSize> bytes{};
    std::int32_t status = 0;
    driver_->VIRK_GetSegmentControlRecord(camId, segment, bytes.data(),
                                          static_cast<std::int32_t>(bytes.size()), &status);
    if (status != 0) {
        return std::nullopt;
    }
    return SegmentControlRecord::fromBytes(bytes);
}

std::int32_t DriverSession::state(std::int32_t camId) {
    // GetStatus of segment 0 hands out the camera's state changes one at a time, oldest first,
    // and repeats the last one once they are all read. Reading as many times as the queue has
    // entries therefore always ends at the present state, however many changes were waiting.
    std::int32_t status = kestryl::link::VIRK_ERR_NO_CAMERA;
    for (std::int32_t read = 0; read < kStatusQueueLength; ++read) {
        status = kestryl::link::VIRK_ERR_NO_CAMERA;
        driver_->VIRK_GetStatus(camId, kestryl::link::kViewSegment, &status);
        if (status < 0) {
            throw CliError("camera " + std::to_string(camId) + " did not report its state: status " +
                           describeStatus(status));
        }
    }
    return status;
}

} // namespace virkctl
