/*
 * Converts firmware images to and from 512-byte command-pipe blocks. make checks the size and
 * computes the checksum. toBytes writes the header fields little-endian with the data at offset
 * 12, and fromBytes reads them back. fromBytes rejects a bad kind or count but keeps the received
 * checksum, which checksumMatches then verifies. firmwareBlockOf builds one block straight from
 * the image, and splitFirmwareImage calls it for each block number in order.
 */
#include "common/link/FirmwareBlock.h"

#include "common/link/ByteOrder.h"

#include <algorithm>
#include <stdexcept>

namespace kestryl::link {

namespace {

// These offsets must agree with the layout in the header comment, since both fromBytes and toBytes
// use them.
constexpr std::size_t kChecksumOffset = 0;
constexpr std::size_t kKindOffset = 4;
constexpr std::size_t kIndexOffset = 6;
constexpr std::size_t kCountOffset = 8;
constexpr std::size_t kDataOffset = kFirmwareBlockHeaderSize;

} // namespace

// A block carries at most 500 bytes, so its sum is at most 500 * 255 = 127500 and fits well inside
// 32 bits.
std::uint32_t firmwareChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::uint8_t byte : data) {
        sum += byte;
    }
    return sum;
}

FirmwareBlock FirmwareBlock::make(FirmwareBlockKind kind, std::uint16_t index,
                                  std::span<const std::uint8_t> data) {
    // The check comes before anything is written, so data_ is never overrun; exactly 500 bytes is
    // allowed.
    if (data.size() > kFirmwareBlockDataCapacity) {
        throw std::length_error("firmware block data larger than 500 bytes");
    }
    FirmwareBlock block;
    block.kind_ = kind;
    block.index_ = index;
    block.dataCount_ = static_cast<std::uint16_t>(data.size());
    std::copy(data.begin(), data.end(), block.data_.begin());
    block.checksum_ = firmwareChecksum(data);
    return block;
}

std::optional<FirmwareBlock> FirmwareBlock::fromBytes(PacketView bytes) {
    // An unknown kind byte gives nullopt at once, before any other field is read.
    const std::uint8_t kind = readU8(bytes, kKindOffset);
    if (kind != static_cast<std::uint8_t>(FirmwareBlockKind::Data) &&
        kind != static_cast<std::uint8_t>(FirmwareBlockKind::Last)) {
        return std::nullopt;
    }
    const std::uint16_t count = readLe16(bytes, kCountOffset);
    // This bound keeps the copy_n below inside both the packet and data_.
    if (count > kFirmwareBlockDataCapacity) {
        return std::nullopt;
    }
    FirmwareBlock block;
    // The checksum is kept as sent, not recomputed, so a corrupted block is still parsed and only
    // checksumMatches reports it.
    block.checksum_ = readLe32(bytes, kChecksumOffset);
    block.kind_ = static_cast<FirmwareBlockKind>(kind);
    block.index_ = readLe16(bytes, kIndexOffset);
    block.dataCount_ = count;
    std::copy_n(bytes.begin() + kDataOffset, count, block.data_.begin());
    return block;
}

bool FirmwareBlock::checksumMatches() const {
    return checksum_ == firmwareChecksum(data());
}

PacketBytes FirmwareBlock::toBytes() const {
    // Value-initialised, so byte 5, the reserved bytes at 10 and the data past dataCount_ are sent
    // as zero.
    PacketBytes bytes{};
    writeLe32(bytes, kChecksumOffset, checksum_);
    writeU8(bytes, kKindOffset, static_cast<std::uint8_t>(kind_));
    writeLe16(bytes, kIndexOffset, index_);
    writeLe16(bytes, kCountOffset, dataCount_);
    std::copy_n(data_.begin(), dataCount_, bytes.begin() + kDataOffset);
    return bytes;
}

FirmwareBlock firmwareBlockOf(std::span<const std::uint8_t> image, std::size_t blockNumber) {
    // Counts full blocks: a 1200-byte image has 2, and its block 2, the last, carries the 200
    // bytes from offset 1000.
    const std::size_t dataBlocks = image.size() / kFirmwareBlockDataCapacity;
    const auto index = static_cast<std::uint16_t>(blockNumber & 0xFFFFu);
    // Clamping to dataBlocks keeps subspan's start inside the image even for block numbers past
    // the last one.
    const std::size_t start = std::min(blockNumber, dataBlocks) * kFirmwareBlockDataCapacity;
    if (blockNumber < dataBlocks) {
        return FirmwareBlock::make(FirmwareBlockKind::Data, index,
                                   image.subspan(start, kFirmwareBlockDataCapacity));
    }
    // Any number at or beyond the data blocks names the last block (the remainder, maybe empty).
    return FirmwareBlock::make(FirmwareBlockKind::Last, static_cast<std::uint16_t>(dataBlocks & 0xFFFFu),
                               image.subspan(start));
}

// An image whose size is a multiple of 500 ends with an empty last block, and an empty image
// yields one empty last block.
std::vector<FirmwareBlock> splitFirmwareImage(std::span<const std::uint8_t> image) {
    const std::size_t count = firmwareBlockCount(image.size());
    std::vector<FirmwareBlock> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(firmwareBlockOf(image, i));
    }
    return blocks;
}

} // namespace kestryl::link
