/*
 * Turns each camera operation into an exchange on the CameraLink and maps its outcome to an int32
 * result through the caller's Pattern. An overload without an Operation builds one, which holds
 * the command lock until it returns, and hands it to the overload that takes it, so no step locks
 * twice. Each step validates the camera id, which opens its slot, then exchanges one command;
 * image and readFrames go on to read the announced data stream.
 */
#include "vidhost/CameraSession.h"

#include "common/link/LinkCommand.h"
#include "common/link/LinkConstants.h"
#include "common/link/LinkStatus.h"

#include <algorithm>
#include <cstring>

namespace vidhost {
namespace {

using namespace kestryl::link;

} // namespace

// Copies min(size, block length) bytes, so a 64-byte block into a 200-byte buffer fills only the
// first 64; a null destination or a size of zero or less copies nothing.
void copyReplyBlock(const ReplyPacket& reply, std::uint8_t* destination, std::int32_t size) {
    if (destination == nullptr || size <= 0) {
        return;
    }
    const auto block = reply.block();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), block.size());
    std::memcpy(destination, block.data(), n);
}

// A valid reply gives its status, except under V and W, which give 0. Otherwise the outcome picks
// the value: under A, NotSent gives 0 and a failed or mismatched reply gives VIRK_ERR_NO_REPLY;
// under Z, NotSent gives VIRK_ERR_NO_REPLY, ReplyTransferFailed gives 0 and ReplyMismatch gives
// -1; S always gives -1 and B always gives VIRK_ERR_NO_REPLY.
std::int32_t patternResult(Pattern pattern, const Exchange& exchange) {
    const ExchangeOutcome outcome = exchange.outcome;
    if (outcome == ExchangeOutcome::Replied) {
        return pattern == Pattern::V || pattern == Pattern::W ? 0 : exchange.reply.status();
    }
    switch (pattern) {
    case Pattern::S:
        return -1;
    case Pattern::A:
        return outcome == ExchangeOutcome::NotSent ? 0 : VIRK_ERR_NO_REPLY;
    case Pattern::B:
        return VIRK_ERR_NO_REPLY;
    case Pattern::V:
        return outcome == ExchangeOutcome::NotSent ? VIRK_ERR_NO_REPLY : -1;
    case Pattern::W:
        return outcome == ExchangeOutcome::NotSent ? 0 : VIRK_ERR_NO_REPLY;
    case Pattern::Z:
        if (outcome == ExchangeOutcome::NotSent) {
            return VIRK_ERR_NO_REPLY;
        }
        return outcome == ExchangeOutcome::ReplyTransferFailed ? 0 : -1;
    }
    // Reached only for a value outside the enumerators, since every named pattern returns inside
    // the switch.
    return VIRK_ERR_NO_REPLY;
}

CameraSession::CameraSession(std::vector<std::unique_ptr<ITransport>> transports, Notifier& notifier)
    : link_(std::move(transports), notifier) {}

// The Operation holds the command lock until this returns; the overload below takes the lock as
// given and must not lock again, because the lock is a plain mutex.
std::int32_t CameraSession::command(std::int32_t camId, Pattern pattern, const CommandPacket& packet,
                                    const ReplyHandler& onReply) {
    const Operation operation(*this);
    return command(operation, camId, pattern, packet, onReply);
}

std::int32_t CameraSession::command(const Operation& operation, std::int32_t camId, Pattern pattern,
                                    const CommandPacket& packet, const ReplyHandler& onReply) {
    if (!operation.link().validate(camId)) {
        return VIRK_ERR_NO_CAMERA;
    }
    const Exchange exchange = operation.link().exchange(camId, packet);
    // onReply never sees a mismatched or missing reply; the result follows the pattern either way.
    if (exchange.replied() && onReply) {
        onReply(exchange.reply);
    }
    return patternResult(pattern, exchange);
}

std::int32_t CameraSession::currentSettings(std::int32_t camId, std::uint8_t* settings, std::int32_t size) {
    const Operation operation(*this);
    return currentSettings(operation, camId, settings, size);
}

std::int32_t CameraSession::currentSettings(const Operation& operation, std::int32_t camId,
                                            std::uint8_t* settings, std::int32_t size) {
    // size goes to the camera as the command parameter and also caps the copy; the lambda's
    // reference captures stay valid because the handler runs inside this call.
    return command(operation, camId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::GetCurrentSettings, {size}),
                   [&](const ReplyPacket& reply) { copyReplyBlock(reply, settings, size); });
}

std::int32_t CameraSession::frameSize(std::int32_t camId, std::int32_t segment) {
    return command(camId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetFrameSize, {segment}));
}

std::int32_t CameraSession::segmentControlRecord(std::int32_t camId, std::int32_t segment,
                                                 std::uint8_t* record, std::int32_t size) {
    return command(camId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::GetSegmentControlRecord, {segment, size}),
                   [&](const ReplyPacket& reply) { copyReplyBlock(reply, record, size); });
}

std::int32_t CameraSession::maxUserSize(std::int32_t camId) {
    return command(camId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetMaxUserSize));
}

std::int32_t CameraSession::image(std::int32_t camId, std::int32_t segment, std::int32_t frame,
                                  bool headerOnly, std::uint8_t* buffer, std::int32_t bufferSize) {
    const Operation operation(*this);
    CameraLink& link = operation.link();
    if (!link.validate(camId)) {
        return VIRK_ERR_NO_CAMERA;
    }
    const std::int32_t p4 = headerOnly ? kHeaderOnlyRequest : 0;
    const Exchange exchange =
        link.exchange(camId, CommandPacket::makeShort(LinkCommand::GetImage, {segment, frame, 0, p4, 0}));
    std::int32_t result = patternResult(Pattern::A, exchange);
    // The stream is read only after a valid reply whose status announces one; a refused request
    // keeps its status as the result.
    if (exchange.replied() && announcesDataStream(result)) {
        const std::int32_t n = exchange.reply.dataStreamSize();
        // A null buffer or a negative size reads as capacity zero. With headerOnly passed as
        // readAnyway, a stream of n = 1000 into bufferSize 512 still yields its first 512 bytes;
        // without headerOnly the same stream is drained and the result becomes VIRK_ERR_NO_REPLY.
        const std::size_t capacity =
            buffer == nullptr ? 0 : static_cast<std::size_t>(std::max(bufferSize, 0));
        if (n < 0 || !link.readStream(camId, static_cast<std::size_t>(n), buffer, capacity, headerOnly)) {
            result = VIRK_ERR_NO_REPLY;
        }
    }
    return result;
}

std::int32_t CameraSession::userDataPiece(const Operation& operation, std::int32_t camId, bool write,
                                          std::uint8_t* readInto, const std::uint8_t* writeFrom,
                                          std::int32_t offset, std::int32_t length) {
    CameraLink& link = operation.link();
    // Each piece asks GetMaxUserSize again and reads the limit from the reply status. The sum is
    // taken in 64 bits so it cannot wrap: offset 900 with length 200 against a limit of 1000 gives
    // 1100, and the piece returns -1 before its data command is sent.
    const Exchange size = link.exchange(camId, CommandPacket::makeShort(LinkCommand::GetMaxUserSize));
    if (!size.replied() || static_cast<std::int64_t>(offset) + length > size.reply.status()) {
        return -1;
    }
    const auto n = static_cast<std::size_t>(length);
    const CommandPacket packet =
        write ? CommandPacket::makeLong(LinkCommand::SetUserData, offset, {writeFrom, n})
              : CommandPacket::makeLongWithoutBlock(LinkCommand::GetUserData, offset, length);
    const Exchange exchange = link.exchange(camId, packet);
    // Read bytes are copied only on status 0 and no further than the block reaches, so a shorter
    // block leaves the rest of readInto as it was.
    if (exchange.replied() && !write && exchange.reply.status() == 0) {
        std::memcpy(readInto, exchange.reply.block().data(), std::min(n, exchange.reply.block().size()));
    }
    return patternResult(Pattern::S, exchange);
}

std::int32_t CameraSession::transferUserData(std::int32_t camId, bool write, std::uint8_t* readInto,
                                             const std::uint8_t* writeFrom, std::int32_t offset,
                                             std::int32_t size) {
    const Operation operation(*this);
    if (!operation.link().validate(camId)) {
        return VIRK_ERR_NO_CAMERA;
    }
    const bool missingBuffer = write ? writeFrom == nullptr : readInto == nullptr;
    // A null buffer passes only when size is 0.
    if (size < 0 || offset < 0 || (size > 0 && missingBuffer)) {
        return -1;
    }
    std::int32_t status = 0;
    std::int32_t done = 0;
    // The do-while sends at least one piece, so size 0 still runs one zero-length piece. For size
    // = 2 * kUserDataPieceSize + 10 it runs three pieces, the third of 10 bytes; the first nonzero
    // status ends the loop and is returned.
    do {
        const std::int32_t piece = std::min(size - done, kUserDataPieceSize);
        status = userDataPiece(operation, camId, write, write ? nullptr : readInto + done,
                               write ? writeFrom + done : nullptr, offset + done, piece);
        done += piece;
    } while (status == 0 && done < size);
    return status;
}

FramesTransfer CameraSession::readFrames(std::int32_t camId, std::int32_t segment, std::int32_t first,
                                         std::int32_t count, std::size_t slotSize,
                                         std::uint8_t* destination) {
    const Operation operation(*this);
    CameraLink& link = operation.link();
    FramesTransfer transfer;
    // cameraGone is read after the attempt, so it reports a slot that was closed during this call.
    const auto outcome = [&](FramesTransfer::Outcome what) {
        transfer.outcome = what;
        transfer.cameraGone = !link.isOpen(camId);
        return transfer;
    };
    if (!link.validate(camId)) {
        return outcome(FramesTransfer::Outcome::NoCamera);
    }
    const Exchange exchange = link.exchange(
        camId, CommandPacket::makeShort(LinkCommand::ReadFrames, {segment, first, count, 0, 0}));
    if (!exchange.replied()) {
        return outcome(FramesTransfer::Outcome::NoAnswer);
    }
    // Only read when the camera announced the frames: reading after a refusal would only end in
    // the data pipe's time-out.
    if (exchange.reply.status() != LINK_DATA_DMA) {
        transfer.status = exchange.reply.status();
        return outcome(FramesTransfer::Outcome::Refused);
    }
    // destination must hold count slots of slotSize bytes, and their product must be a multiple of
    // 512 for readDataExact; a short stream counts as DataLost.
    if (!link.readDataExact(camId, destination, slotSize * static_cast<std::size_t>(count))) {
        return outcome(FramesTransfer::Outcome::DataLost);
    }
    return outcome(FramesTransfer::Outcome::Arrived);
}

std::chrono::milliseconds CameraSession::silenceLimit(std::int32_t camId) {
    const Operation operation(*this);
    // validate opens the slot first, so the link is never asked for the limit of a closed slot.
    return operation.link().validate(camId) ? operation.link().silenceLimit(camId)
                                            : std::chrono::milliseconds(0);
}

} // namespace vidhost
