/*
 * Reads from the USB FIFO exactly as many firmware blocks as the image size calls for and appends
 * their data in order. After the first bad block, later blocks are still read but their data is
 * dropped, and the result is marked incomplete. A timeout ends the read at once and returns what
 * was gathered, with complete left false.
 */
#include "brisa/firmware/ImageReceiver.h"

#include "brisa/services/DebugOutput.h"
#include "brisa/services/UsbFifo.h"
#include "common/link/FirmwareBlock.h"
#include "common/link/Packet.h"

namespace brisa::firmware {

using kestryl::link::FirmwareBlock;
using kestryl::link::firmwareBlockCount;
using kestryl::link::kFirmwareBlockDataCapacity;

ReceivedImage ImageReceiver::receive(size_t size) {
    ReceivedImage image;
    image.bytes.reserve(size);
    const size_t expectedBlocks = firmwareBlockCount(size);
    bool intact = true;
    for (size_t n = 0; n < expectedBlocks; ++n) {
        kestryl::link::PacketBytes packet{};
        if (!fifo_.readPacket(packet, kBlockTimeoutMs)) {
            debug_.print("Firmware block %d did not arrive\r\n", static_cast<int>(n));
            return image; // the host is gone; nothing more will come
        }
        const auto block = FirmwareBlock::fromBytes(packet);
        if (!block) {
            debug_.print("Firmware block %d is malformed\r\n", static_cast<int>(n));
            intact = false;
            continue;
        }
        const bool lastExpected = n + 1 == expectedBlocks;
        // The last block carries only the remainder: a size of 1200 with a 500-byte capacity
        // expects three blocks, and the last one holds 1200 % 500 = 200 bytes.
        const size_t expectedCount =
            lastExpected ? size % kFirmwareBlockDataCapacity : kFirmwareBlockDataCapacity;
        // Once intact is false, the remaining blocks are only drained so that they are not taken
        // for commands, and their data is never appended.
        if (intact) {
            if (block->index() != static_cast<uint16_t>(n)) {
                debug_.print("Firmware block %d arrived as block %d\r\n", static_cast<int>(n),
                             static_cast<int>(block->index()));
                intact = false;
            } else if (!block->checksumMatches()) {
                debug_.print("Firmware block %d checksum error\r\n", static_cast<int>(n));
                intact = false;
            } else if (block->isLast() != lastExpected || block->data().size() != expectedCount) {
                debug_.print("Firmware block %d has the wrong kind or length\r\n", static_cast<int>(n));
                intact = false;
            } else {
                image.bytes.insert(image.bytes.end(), block->data().begin(), block->data().end());
            }
        }
        // A block marked last ends the loop even if fewer blocks came than expected, and the size
        // check below then leaves the image incomplete.
        if (block->isLast()) {
            break; // the host sends nothing after its last block
        }
    }
    // Both conditions are needed, because an intact run that stopped at an early last block holds
    // fewer bytes than size.
    image.complete = intact && image.bytes.size() == size;
    if (intact && !image.complete) {
        debug_.print("Firmware image incomplete: %d of %d bytes\r\n", static_cast<int>(image.bytes.size()),
                     static_cast<int>(size));
    }
    return image;
}

} // namespace brisa::firmware
