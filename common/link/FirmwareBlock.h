#pragma once

// Firmware blocks: a firmware image travels on the command pipe as 512-byte blocks.
//
// Offset 0 checksum (unsigned 32-bit sum of the data bytes), 4 kind (0x11 data, 0x12 last),
// 5 zero, 6 block index (from 0), 8 number of data bytes (500 in data blocks, 0..499 in the last),
// 10 reserved, 12 the 500 data bytes (beyond the count zero). An image of s bytes is
// floor(s / 500) data blocks followed by exactly one last block with s mod 500 bytes.

#include "common/link/Packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestryl::link {

enum class FirmwareBlockKind : std::uint8_t {
    Data = 0x11,
    Last = 0x12,
};

inline constexpr std::size_t kFirmwareBlockDataCapacity = 500;
inline constexpr std::size_t kFirmwareBlockHeaderSize = 12;
static_assert(kFirmwareBlockHeaderSize + kFirmwareBlockDataCapacity == kPacketSize);

class FirmwareBlock {
public:
    // Builds a block; the checksum is computed. Throws std::length_error when data holds more
    // than 500 bytes (a programming error).
    static FirmwareBlock make(FirmwareBlockKind kind, std::uint16_t index,
                              std::span<const std::uint8_t> data);

    // Parses a received block. Returns nothing for an unknown kind or a data count above 500:
    // such a block cannot be appended without reading past its data.
    static std::optional<FirmwareBlock> fromBytes(PacketView bytes);

    std::uint32_t checksum() const { return checksum_; }
    FirmwareBlockKind kind() const { return kind_; }
    bool isLast() const { return kind_ == FirmwareBlockKind::Last; }
    std::uint16_t index() const { return index_; }
    std::span<const std::uint8_t> data() const { return std::span(data_).first(dataCount_); }

    // True when the stored checksum equals the sum of the data bytes.
    bool checksumMatches() const;

    PacketBytes toBytes() const;

private:
    std::uint32_t checksum_ = 0;
    FirmwareBlockKind kind_ = FirmwareBlockKind::Last;
    std::uint16_t index_ = 0;
    std::uint16_t dataCount_ = 0;
    std::array<std::uint8_t, kFirmwareBlockDataCapacity> data_{};
};

// Unsigned 32-bit sum of the bytes.
std::uint32_t firmwareChecksum(std::span<const std::uint8_t> data);

// Number of blocks for an image of `imageSize` bytes: floor(s / 500) + 1.
constexpr std::size_t firmwareBlockCount(std::size_t imageSize) {
    return imageSize / kFirmwareBlockDataCapacity + 1;
}

// Block number `blockNumber` (0 .. firmwareBlockCount - 1) of an image, built without copying the
// whole image. The 16-bit index field wraps for images above 32 MB, as on the camera.
FirmwareBlock firmwareBlockOf(std::span<const std::uint8_t> image, std::size_t blockNumber);

// All blocks of an image in sending order.
std::vector<FirmwareBlock> splitFirmwareImage(std::span<const std::uint8_t> image);

} // namespace kestryl::link
