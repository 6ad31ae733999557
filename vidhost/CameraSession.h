// The camera operations of the driver, shared by the IKyDrv façade (CKyDrv), its watcher and
// the save jobs: each one a whole operation under the command lock, with the failure values of
// its result pattern.
#pragma once

#include "common/link/CommandPacket.h"
#include "common/link/ReplyPacket.h"
#include "vidhost/CameraLink.h"
#include "vidhost/Notifier.h"
#include "vidhost/Transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vidhost {

// Failure values a method gives when its command was not sent or no valid reply came back.
enum class Pattern { S, A, B, V, W, Z };

std::int32_t patternResult(Pattern pattern, const Exchange& exchange);

// Copies up to `size` bytes of a reply's block to `destination` (nothing for a null one).
void copyReplyBlock(const kestryl::link::ReplyPacket& reply, std::uint8_t* destination, std::int32_t size);

// What became of one batch of ReadFrames.
struct FramesTransfer {
    enum class Outcome {
        Arrived,
        NoCamera, // the camera could not be opened
        NoAnswer, // the request got no valid reply
        Refused,  // the camera answered with another status than a DMA stream
        DataLost, // the frames were announced but did not arrive whole
    };
    Outcome outcome = Outcome::NoCamera;
    std::int32_t status = 0; // the camera's status when it refused
    bool cameraGone = false; // the camera's slot was closed (unplugged, process ended)
};

// Every camera operation holds the command lock from its camera check to its last transfer and
// takes it exactly once: the operations of this class that take a camera id but no Operation
// take it themselves; a caller that needs several steps as one operation (Connect, a watcher
// pass, a firmware update) holds an Operation and calls the steps that take it.
//
// Threading: any thread. The command lock is a plain mutex: nothing that holds it calls an
// operation that takes it again. Notifications queued under it are posted once it is released.
class CameraSession {
public:
    using ReplyHandler = std::function<void(const kestryl::link::ReplyPacket&)>;

    // The command lock, held for one whole camera operation, and the steps' access to the link.
    class Operation {
    public:
        explicit Operation(CameraSession& session)
            : link_(session.link_), lock_(session.link_.commandLock()) {}
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

        CameraLink& link() const { return link_; }

    private:
        CameraLink& link_;
        std::lock_guard<CommandLock> lock_;
    };

    CameraSession(std::vector<std::unique_ptr<ITransport>> transports, Notifier& notifier);

    // One command with its pattern's failure values; VIRK_ERR_NO_CAMERA when the camera id names
    // no camera that can be opened. onReply runs on a valid reply.
    std::int32_t command(std::int32_t camId, Pattern pattern, const kestryl::link::CommandPacket& packet,
                         const ReplyHandler& onReply = {});
    std::int32_t command(const Operation& operation, std::int32_t camId, Pattern pattern,
                         const kestryl::link::CommandPacket& packet, const ReplyHandler& onReply = {});

    // GetCurrentSettings: up to `size` bytes of the settings record into `settings`.
    std::int32_t currentSettings(std::int32_t camId, std::uint8_t* settings, std::int32_t size);
    std::int32_t currentSettings(const Operation& operation, std::int32_t camId, std::uint8_t* settings,
                                 std::int32_t size);
    std::int32_t frameSize(std::int32_t camId, std::int32_t segment);
    std::int32_t segmentControlRecord(std::int32_t camId, std::int32_t segment, std::uint8_t* record,
                                      std::int32_t size);
    std::int32_t maxUserSize(std::int32_t camId);

    // GetImage, GetReferenceFrame and GetHeader with their data stream: the reply status (1001 or
    // 1006 when the stream arrived), -101 when the stream was refused or lost.
    std::int32_t image(std::int32_t camId, std::int32_t segment, std::int32_t frame, bool headerOnly,
                       std::uint8_t* buffer, std::int32_t bufferSize);

    // GetUserData / SetUserData in pieces the camera accepts, stopping at the first failed piece;
    // -1 for a negative range or a missing buffer.
    std::int32_t transferUserData(std::int32_t camId, bool write, std::uint8_t* readInto,
                                  const std::uint8_t* writeFrom, std::int32_t offset, std::int32_t size);

    // One ReadFrames batch into `destination` (count slots of slotSize bytes). The data is read
    // only when the camera announced it.
    FramesTransfer readFrames(std::int32_t camId, std::int32_t segment, std::int32_t first,
                              std::int32_t count, std::size_t slotSize, std::uint8_t* destination);

    // How long the camera may stay silent before a read fails (zero when it cannot be opened).
    std::chrono::milliseconds silenceLimit(std::int32_t camId);

    // Stops the transports' arrival and removal events. Called without the command lock: it
    // waits for the monitor threads, whose events take it.
    void stopMonitoring() { link_.stopMonitoring(); }

private:
    std::int32_t userDataPiece(const Operation& operation, std::int32_t camId, bool write,
                               std::uint8_t* readInto, const std::uint8_t* writeFrom, std::int32_t offset,
                               std::int32_t length);

    CameraLink link_;
};

} // namespace vidhost
