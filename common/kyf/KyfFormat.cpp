#include "common/kyf/KyfFormat.h"

#include <bit>
#include <cstring>

namespace kestryl::kyf {

static_assert(sizeof(ChunkHeaderBytes) == kChunkHeaderSize);

std::int32_t readLe32(const std::uint8_t* bytes) {
    const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    return static_cast<std::int32_t>(value);
}

std::uint16_t readLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeLe32(std::uint8_t* bytes, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(v);
    bytes[1] = static_cast<std::uint8_t>(v >> 8);
    bytes[2] = static_cast<std::uint8_t>(v >> 16);
    bytes[3] = static_cast<std::uint8_t>(v >> 24);
}

ChunkHeaderBytes encodeChunkHeader(const ChunkHeader& header) {
    ChunkHeaderBytes bytes{};
    writeLe32(bytes.data() + 0, header.magic);
    writeLe32(bytes.data() + 4, header.type);
    writeLe32(bytes.data() + 8, header.size);
    writeLe32(bytes.data() + 12, header.check);
    return bytes;
}

ChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes) {
    ChunkHeader header;
    header.magic = readLe32(bytes.data() + 0);
    header.type = readLe32(bytes.data() + 4);
    header.size = readLe32(bytes.data() + 8);
    header.check = readLe32(bytes.data() + 12);
    return header;
}

std::uint32_t accumulateChecksum(std::uint32_t sum, std::span<const std::uint8_t> piece) {
    const std::size_t whole = piece.size() / 4 * 4;
    if constexpr (std::endian::native == std::endian::little) {
        // Whole frames pass through here: plain word loads let the compiler vectorise the sum.
        for (std::size_t i = 0; i < whole; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, piece.data() + i, sizeof word);
            sum += word;
        }
    } else {
        for (std::size_t i = 0; i < whole; i += 4) {
            sum += static_cast<std::uint32_t>(readLe32(piece.data() + i));
        }
    }
    std::uint32_t partial = 0;
    for (std::size_t i = whole; i < piece.size(); ++i) {
        partial |= std::uint32_t{piece[i]} << (8 * (i - whole));
    }
    return sum + partial;
}

std::int32_t payloadChecksum(std::span<const std::uint8_t> payload) {
    return static_cast<std::int32_t>(accumulateChecksum(0, payload));
}

} // namespace kestryl::kyf
