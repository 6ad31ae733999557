/*
 * Runs a SimLinkServer on a background thread that the constructor starts and waits for, serving
 * one command packet at a time until the destructor sets stop_ and joins. run() listens, publishes
 * the listen status, then polls for packets; serve() turns each command into a reply and, for
 * images and firmware, a following data stream or block read. Diagnostics and the received
 * firmware image are shared with the test thread under mutex_; counters and stream status are
 * atomics.
 */
#include "TestCamera.h"

#include "common/link/CameraSettingsRecord.h"
#include "common/link/CommandPacket.h"
#include "common/link/DataStream.h"
#include "common/link/FirmwareBlock.h"
#include "common/link/LinkStatus.h"
#include "common/link/ReplyPacket.h"

#include <chrono>

namespace kestryl::simlink::testing {

using namespace kestryl::link;

TestCamera::TestCamera(std::filesystem::path socketPath, SimLinkServer::Options options)
    : socketPath_(std::move(socketPath)) {
    // Lines are appended under mutex_ because diagnostics() copies the vector from the test
    // thread.
    options.diagnostics = [this](std::string_view line) {
        std::lock_guard lock(mutex_);
        diagnostics_.emplace_back(line);
    };
    // options is captured by value because the constructor's parameter is gone while the thread
    // still runs.
    thread_ = std::thread([this, options] { run(options); });
    // Waits even when listening fails, since run() sets ready_ either way, so listenStatus() is
    // final once construction returns.
    while (!ready_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestCamera::~TestCamera() {
    // run() checks stop_ only between waits, so join returns after the current wait or command,
    // which can be a firmware read of up to 10 s per block.
    stop_ = true;
    thread_.join();
}

std::vector<std::string> TestCamera::diagnostics() const {
    std::lock_guard lock(mutex_);
    return diagnostics_;
}

std::vector<std::uint8_t> TestCamera::firmwareImage() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

void TestCamera::run(SimLinkServer::Options options) {
    SimStatus status = SimStatus::IoError;
    std::unique_ptr<SimLinkServer> server = SimLinkServer::listen(socketPath_, std::move(options), status);
    // listenStatus_ is a plain field; writing it before the atomic ready_ makes it visible to the
    // thread that saw ready_ turn true.
    listenStatus_ = status;
    ready_ = true;
    if (!server) {
        return;
    }
    while (!stop_.load()) {
        PacketBytes packet{};
        // A 20 ms wait keeps stop_ checked often; a time-out or any other non-Ok status just polls
        // again.
        if (server->waitForCommandPacket(packet, 20) == SimStatus::Ok) {
            serve(*server, packet);
        }
    }
}

void TestCamera::serve(SimLinkServer& server, const PacketBytes& packet) {
    const CommandPacket request = CommandPacket::fromBytes(packet);
    ReplyPacket reply = ReplyPacket::answering(request);
    switch (request.command()) {
    // Trigger only counts; writing a reply here would leave a packet the host never reads.
    case LinkCommand::Trigger:
        ++triggers_;
        return;
    case LinkCommand::GetStatus:
        reply.setStatus(kTestCameraState);
        server.writeReplyPacket(reply.bytes());
        return;
    case LinkCommand::GetImage: {
        const auto n = static_cast<std::size_t>(request.p2());
        const bool dma = request.p3() == 1;
        reply.setStatus(dma ? LINK_DATA_DMA : LINK_DATA_PIO);
        reply.setR2(request.p2());
        reply.setR3(static_cast<std::int32_t>(dataStreamPacketsBeforeLast(n)));
        // No data follows a reply that failed to go out.
        if (server.writeReplyPacket(reply.bytes()) != SimStatus::Ok) {
            return;
        }
        // For DMA the buffer has the wire size, 0xEE past the first n bytes; otherwise exactly n.
        // Example n = 3: bytes (i*7+3)&0xFF give 3, 10, 17.
        std::vector<std::uint8_t> data(dma ? dataStreamWireSize(n) : n, 0xEE);
        for (std::size_t i = 0; i < n; ++i) {
            data[i] = streamByte(n, i);
        }
        // Kept for lastStreamStatus(), so a test can see how the stream write ended.
        lastStreamStatus_ = dma ? server.writeDataPackets(data) : server.writeProcessorStream(data);
        return;
    }
    case LinkCommand::GetCurrentSettings: {
        CameraSettingsRecord record;
        setRecordText(record.modelTag, "VIRK");
        setRecordText(record.partNumber, "KY512SC");
        setRecordText(record.serialNumber, "00000000CAFE");
        record.programVersion = kTestCameraProgramVersion;
        record.sensorWidth = 512;
        record.sensorHeight = 512;
        reply.setStatus(LINK_OK);
        reply.setR1(static_cast<std::int32_t>(kCameraSettingsRecordSize));
        reply.setBlock(record.toBytes());
        server.writeReplyPacket(reply.bytes());
        return;
    }
    case LinkCommand::UpdateFirmware:
        reply.setStatus(LINK_SEND_PROGRAM);
        // Blocks are read only after the LINK_SEND_PROGRAM reply went out.
        if (server.writeReplyPacket(reply.bytes()) == SimStatus::Ok) {
            receiveFirmware(server);
        }
        return;
    default:
        reply.setStatus(LINK_UNKNOWN_COMMAND);
        server.writeReplyPacket(reply.bytes());
        return;
    }
}

// Appends block data in arrival order; a wait that is not Ok or a packet that does not parse as a
// block drops the partial image and leaves firmware_ as it was.
void TestCamera::receiveFirmware(SimLinkServer& server) {
    std::vector<std::uint8_t> image;
    for (;;) {
        PacketBytes packet{};
        if (server.waitForCommandPacket(packet, 10'000) != SimStatus::Ok) {
            return;
        }
        const auto block = FirmwareBlock::fromBytes(packet);
        if (!block) {
            return;
        }
        image.insert(image.end(), block->data().begin(), block->data().end());
        if (block->isLast()) {
            break;
        }
    }
    std::lock_guard lock(mutex_);
    // Only a complete image, ending with its last block, replaces firmware_.
    firmware_ = std::move(image);
}

} // namespace kestryl::simlink::testing
