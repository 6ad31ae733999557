/*
 * Manages up to kMaxCameras camera slots spread over several transports. A slot's device is opened
 * only when its id is validated, and it is closed when the device reports itself gone or a removal
 * event matches its key. exchange writes a command packet and, when the command expects one, reads
 * a fixed-size reply, while readDataExact, drainData and readStream read the data pipe. Each
 * transfer holds transportLock_, and the write and reply helpers retry once after aborting and
 * resetting the failing pipe. handleDeviceEvent is registered with every transport's monitor,
 * refreshes cameraCount_ and queues a NOTIFY_DEVICE notification.
 */
#include "vidhost/CameraLink.h"

#include "common/link/DataStream.h"
#include "common/link/LinkCommand.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vidhost {
namespace {

using namespace kestryl::link;

// Blocks the calling thread; the retry helpers call it while transportLock_ is held, so other
// transfers wait through the pause.
void pauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Pauses of the retry policies: command writes recover with 100 ms pauses, reply reads with 5 ms.
constexpr int kWriteRecoveryPauseMs = 100;
constexpr int kReadRecoveryPauseMs = 5;

} // namespace

CameraLink::CameraLink(std::vector<std::unique_ptr<ITransport>> transports, Notifier& notifier)
    : transports_(std::move(transports)), notifier_(notifier), commandLock_(notifier),
      staging_(kStagingBufferSize) {}

// Monitors are stopped before the slots are closed, and the slots are closed under the transport
// lock like every other slot change.
CameraLink::~CameraLink() {
    stopMonitoring();
    std::lock_guard transport(transportLock_);
    for (int id = 0; id < kMaxCameras; ++id) {
        closeSlot(id);
    }
}

// Sums the current device counts of all transports, so the result changes as cameras arrive or
// leave.
int CameraLink::countAll() {
    int count = 0;
    for (auto& transport : transports_) {
        count += transport->countDevices();
    }
    return count;
}

// Subtracts each transport's count until the index falls inside one; with counts 2 and 3, index 3
// skips the first transport, becomes 1 and opens that device of the second. Past the total it
// returns nullptr.
std::unique_ptr<ICameraDevice> CameraLink::openNth(int index) {
    // Camera ids run through the transports in order: simulated cameras first, then USB ones.
    for (auto& transport : transports_) {
        const int count = transport->countDevices();
        if (index < count) {
            return transport->openCamera(index);
        }
        index -= count;
    }
    return nullptr;
}

// Drops every open device and recounts; slots reopen only through a later validate call.
void CameraLink::resetSlots() {
    std::lock_guard transport(transportLock_);
    for (int id = 0; id < kMaxCameras; ++id) {
        closeSlot(id);
    }
    cameraCount_ = countAll();
}

void CameraLink::startMonitoring() {
    for (auto& transport : transports_) {
        transport->startMonitoring([this](const DeviceEvent& event) { handleDeviceEvent(event); });
    }
}

void CameraLink::stopMonitoring() {
    for (auto& transport : transports_) {
        transport->stopMonitoring();
    }
}

// No bounds check, so callers pass ids in 0..kMaxCameras-1.
void CameraLink::closeSlot(int camId) {
    Slot& slot = slots_[static_cast<std::size_t>(camId)];
    slot.device.reset();
    slot.connected = false;
}

// Opens the slot's device on first use only; an already open slot returns true without touching
// identification_, which holds the text of the device opened most recently.
bool CameraLink::validate(int camId) {
    if (camId < 0 || camId >= kMaxCameras) {
        return false;
    }
    std::lock_guard transport(transportLock_);
    Slot& slot = slots_[static_cast<std::size_t>(camId)];
    if (slot.device) {
        return true;
    }
    slot.device = openNth(camId);
    if (!slot.device) {
        return false;
    }
    identification_ = slot.device->identificationText();
    return true;
}

bool CameraLink::isOpen(int camId) const {
    return camId >= 0 && camId < kMaxCameras && slots_[static_cast<std::size_t>(camId)].device != nullptr;
}

bool CameraLink::isConnected(int camId) const {
    return isOpen(camId) && slots_[static_cast<std::size_t>(camId)].connected;
}

// Ignored for ids that are out of range or have no open device.
void CameraLink::setConnected(int camId, bool connected) {
    if (isOpen(camId)) {
        slots_[static_cast<std::size_t>(camId)].connected = connected;
    }
}

// Zero when no device is open for the id.
std::chrono::milliseconds CameraLink::silenceLimit(int camId) const {
    return isOpen(camId) ? slots_[static_cast<std::size_t>(camId)].device->silenceLimit()
                         : std::chrono::milliseconds(0);
}

// Expects transportLock_ held and an in-range id, as at every call site.
void CameraLink::checkGone(int camId) {
    Slot& slot = slots_[static_cast<std::size_t>(camId)];
    if (slot.device && slot.device->isGone()) {
        // Its pipes are dead: the next call for this id opens whatever camera is there then.
        closeSlot(camId);
        cameraCount_ = countAll();
    }
}

// At most two writes: if the first fails and the device is not gone, the command pipe is aborted
// and reset with 100 ms pauses, then written once more. A second failure leaves the pipe reset
// again.
bool CameraLink::writeWithRetry(ICameraDevice& device, const std::uint8_t* data, std::size_t length) {
    if (device.write(LinkPipe::Command, data, length)) {
        return true;
    }
    if (device.isGone()) {
        return false;
    }
    device.abortPipe(LinkPipe::Command);
    pauseMs(kWriteRecoveryPauseMs);
    device.resetPipe(LinkPipe::Command);
    pauseMs(kWriteRecoveryPauseMs);
    if (device.write(LinkPipe::Command, data, length)) {
        return true;
    }
    device.resetPipe(LinkPipe::Command);
    return false;
}

// Success needs a full-size reply. Pipe recovery runs only after the first failed attempt, and a
// device that is gone ends the loop at once.
bool CameraLink::readReplyWithRetry(ICameraDevice& device, PacketBytes& packet) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::size_t got = 0;
        if (device.read(LinkPipe::Reply, packet.data(), packet.size(), got) && got == packet.size()) {
            return true;
        }
        if (device.isGone()) {
            return false;
        }
        if (attempt == 0) {
            device.abortPipe(LinkPipe::Reply);
            pauseMs(kReadRecoveryPauseMs);
            device.resetPipe(LinkPipe::Reply);
            pauseMs(kReadRecoveryPauseMs);
        }
    }
    return false;
}

// Returns the default Exchange when the id is not open, or when the slot is not connected and the
// command is not allowed before connecting.
Exchange CameraLink::exchange(int camId, const CommandPacket& packet) {
    Exchange result;
    if (!isOpen(camId)) {
        return result;
    }
    Slot& slot = slots_[static_cast<std::size_t>(camId)];
    if (!slot.connected && !isAllowedBeforeConnect(packet.command())) {
        return result;
    }
    std::lock_guard transport(transportLock_);
    ICameraDevice& device = *slot.device;
    if (!writeWithRetry(device, packet.bytes().data(), packet.bytes().size())) {
        checkGone(camId);
        return result;
    }
    // A command that expects no reply counts as Replied once its write succeeds.
    if (!expectsReply(packet.command())) {
        result.outcome = ExchangeOutcome::Replied;
        return result;
    }
    PacketBytes bytes{};
    if (!readReplyWithRetry(device, bytes)) {
        result.outcome = ExchangeOutcome::ReplyTransferFailed;
        checkGone(camId);
        return result;
    }
    // A reply that arrives but does not answer this command is reported as ReplyMismatch, not as a
    // transfer failure.
    result.reply = ReplyPacket::fromBytes(bytes);
    result.outcome = result.reply.isValidReplyTo(packet.command()) ? ExchangeOutcome::Replied
                                                                   : ExchangeOutcome::ReplyMismatch;
    return result;
}

bool CameraLink::sendPackets(int camId, const std::uint8_t* data, std::size_t length) {
    if (!isOpen(camId)) {
        return false;
    }
    std::lock_guard transport(transportLock_);
    const bool sent = writeWithRetry(*slots_[static_cast<std::size_t>(camId)].device, data, length);
    if (!sent) {
        checkGone(camId);
    }
    return sent;
}

// Loops over partial reads until length bytes arrive; a length of zero succeeds with no read.
bool CameraLink::readData(ICameraDevice& device, std::uint8_t* destination, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        std::size_t got = 0;
        if (!device.read(LinkPipe::Data, destination + done, length - done, got)) {
            return false;
        }
        if (got == 0) {
            return false; // the stream ended before its announced size
        }
        done += got;
    }
    return true;
}

bool CameraLink::readDataExact(int camId, std::uint8_t* destination, std::size_t length) {
    if (!isOpen(camId)) {
        return false;
    }
    std::lock_guard transport(transportLock_);
    const bool ok = readData(*slots_[static_cast<std::size_t>(camId)].device, destination, length);
    if (!ok) {
        checkGone(camId);
    }
    return ok;
}

// Reads in pieces no larger than the staging buffer and discards them by overwriting staging_.
bool CameraLink::drainData(int camId, std::size_t length) {
    if (!isOpen(camId)) {
        return false;
    }
    std::lock_guard transport(transportLock_);
    ICameraDevice& device = *slots_[static_cast<std::size_t>(camId)].device;
    for (std::size_t done = 0; done < length;) {
        const std::size_t piece = std::min(length - done, staging_.size());
        if (!readData(device, staging_.data(), piece)) {
            checkGone(camId);
            return false;
        }
        done += piece;
    }
    return true;
}

// n is the payload size; the wire size read from the data pipe comes from dataStreamWireSize(n).
bool CameraLink::readStream(int camId, std::size_t n, std::uint8_t* destination, std::size_t destinationSize,
                            bool readAnyway) {
    const std::size_t wire = dataStreamWireSize(n);
    // When the destination is too small and readAnyway is false, the whole stream is drained so
    // the pipe stays aligned for the next transfer.
    if (!readAnyway && destinationSize < n) {
        drainData(camId, wire);
        return false;
    }
    // The staging buffer holds the largest frame; anything beyond it is drained, not left behind.
    const std::size_t kept = std::min(wire, staging_.size());
    if (!readDataExact(camId, staging_.data(), kept)) {
        return false;
    }
    if (wire > kept && !drainData(camId, wire - kept)) {
        return false;
    }
    // The copy is bounded by the payload, the destination and the bytes kept; if wire is 10 and
    // staging holds 8, 8 bytes are read, 2 are drained and at most 8 are copied.
    const std::size_t copy = std::min({n, destinationSize, kept});
    if (copy > 0 && destination != nullptr) {
        std::memcpy(destination, staging_.data(), copy);
    }
    return true;
}

void CameraLink::handleDeviceEvent(const DeviceEvent& event) {
    // commandLock_ is taken before transportLock_, so the event waits until no command holds
    // either lock.
    std::lock_guard operation(commandLock_);
    std::lock_guard transport(transportLock_);
    if (event.kind == DeviceEvent::Kind::Removal) {
        for (int id = 0; id < kMaxCameras; ++id) {
            Slot& slot = slots_[static_cast<std::size_t>(id)];
            if (slot.device && slot.device->deviceKey() == event.deviceKey) {
                // A device not yet gone gets a best-effort Disconnect, and its reply is read once
                // and ignored whether or not it arrives.
                if (!slot.device->isGone()) {
                    const auto disconnect = CommandPacket::makeShort(LinkCommand::Disconnect);
                    if (slot.device->write(LinkPipe::Command, disconnect.bytes().data(),
                                           disconnect.bytes().size())) {
                        PacketBytes reply{};
                        std::size_t got = 0;
                        slot.device->read(LinkPipe::Reply, reply.data(), reply.size(), got);
                    }
                }
                closeSlot(id);
            }
        }
    }
    // Runs for every event kind; only removals close slots, and the notification value is 1 for an
    // arrival and 0 for anything else.
    cameraCount_ = countAll();
    notifier_.queue(NOTIFY_DEVICE, event.kind == DeviceEvent::Kind::Arrival ? 1 : 0);
}

} // namespace vidhost
