// The camera link object: camera slots over the transports, the command and transport locks,
// the staging buffer, and the command/reply/data-stream exchange with its retry policies.
#pragma once

#include "common/link/CommandPacket.h"
#include "common/link/ReplyPacket.h"
#include "vidhost/Notifier.h"
#include "vidhost/Transport.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vidhost {

inline constexpr int kMaxCameras = 32;

// Outcome of one command: sent or not, and whether a valid reply came back.
enum class ExchangeOutcome {
    NotSent,             // not connected, or the command pipe write failed twice
    ReplyTransferFailed, // nothing could be read from the reply pipe
    ReplyMismatch,       // a packet came back but is not the reply to this command
    Replied,             // valid reply in `reply`
};

struct Exchange {
    ExchangeOutcome outcome = ExchangeOutcome::NotSent;
    kestryl::link::ReplyPacket reply;
    bool replied() const { return outcome == ExchangeOutcome::Replied; }
};

// The command lock, held for one whole camera operation (see CameraSession). Its release
// flushes the notifications queued under it, so the host's sink never runs under the lock.
class CommandLock {
public:
    explicit CommandLock(Notifier& notifier) : notifier_(notifier) {}
    void lock() { mutex_.lock(); }
    void unlock() {
        mutex_.unlock();
        notifier_.flush();
    }

private:
    std::mutex mutex_;
    Notifier& notifier_;
};

// Threading: every public member but handleDeviceEvent must be called with the command lock
// held (a CameraSession::Operation); transfers and the opening and closing of slots also take
// the transport lock. Device events from the transports' monitor threads come in through
// handleDeviceEvent, which takes both.
class CameraLink {
public:
    CameraLink(std::vector<std::unique_ptr<ITransport>> transports, Notifier& notifier);
    ~CameraLink();
    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;

    CommandLock& commandLock() { return commandLock_; }

    // Forgets every slot and counts the attached cameras.
    void resetSlots();
    int cameraCount() const { return cameraCount_; }
    void startMonitoring();
    void stopMonitoring();

    // Opens the slot if needed; false (-1 for the caller) when the id is outside 0..31 or the
    // camera cannot be opened.
    bool validate(int camId);
    bool isOpen(int camId) const;
    bool isConnected(int camId) const;
    void setConnected(int camId, bool connected);
    const std::string& identificationText() const { return identification_; }
    // How long the camera may stay silent before a read fails (zero for a slot that is not open).
    std::chrono::milliseconds silenceLimit(int camId) const;

    // Sends one command and, unless it is Trigger, reads its reply. Commands other than Connect
    // and GetSerialNumber are not sent to a camera that is not marked connected.
    Exchange exchange(int camId, const kestryl::link::CommandPacket& packet);

    // Sends raw 512-byte packets on the command pipe (firmware blocks), with the write retry.
    bool sendPackets(int camId, const std::uint8_t* data, std::size_t length);

    // Reads a data stream of n bytes (n rounded up to 512 on the wire) through the staging
    // buffer and copies min(n, destinationSize) bytes out. A stream shorter than announced is a
    // failure. With readAnyway false and destinationSize < n the stream is drained and dropped,
    // so the next command does not read stale bytes, and false is returned.
    bool readStream(int camId, std::size_t n, std::uint8_t* destination, std::size_t destinationSize,
                    bool readAnyway);

    // Reads exactly `length` bytes (a multiple of 512) from the data pipe into `destination`.
    bool readDataExact(int camId, std::uint8_t* destination, std::size_t length);

    // Drops `length` bytes from the data pipe (a stream the driver will not use).
    bool drainData(int camId, std::size_t length);

    void handleDeviceEvent(const DeviceEvent& event);

private:
    struct Slot {
        std::unique_ptr<ICameraDevice> device;
        bool connected = false;
    };

    bool writeWithRetry(ICameraDevice& device, const std::uint8_t* data, std::size_t length);
    bool readReplyWithRetry(ICameraDevice& device, kestryl::link::PacketBytes& packet);
    bool readData(ICameraDevice& device, std::uint8_t* destination, std::size_t length);
    // After a failed transfer: a camera that is gone loses its slot at once.
    void checkGone(int camId);
    void closeSlot(int camId);
    int countAll();
    std::unique_ptr<ICameraDevice> openNth(int index);

    std::vector<std::unique_ptr<ITransport>> transports_;
    Notifier& notifier_;
    CommandLock commandLock_;
    std::mutex transportLock_;
    std::array<Slot, kMaxCameras> slots_;
    int cameraCount_ = 0;
    std::string identification_;
    std::vector<std::uint8_t> staging_;
};

} // namespace vidhost
