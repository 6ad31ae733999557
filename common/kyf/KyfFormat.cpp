/*
 * Encodes and decodes the 16-byte chunk header as four little-endian int32 fields at offsets 0, 4,
 * 8 and 12. It also computes the additive payload checksum, which can be carried across successive
 * pieces of one payload.
 */
#include "common/kyf/KyfFormat.h"

#include "common/link/ByteOrder.h"

#include <bit>
#include <cstring>

namespace kestryl::kyf {

static_assert(sizeof(ChunkHeaderBytes) == kChunkHeaderSize);

using link::readLe32;
using link::readLeI32;
using link::writeLeI32;

ChunkHeaderBytes encodeChunkHeader(const ChunkHeader& header) {
    ChunkHeaderBytes bytes{};
    writeLeI32(bytes, 0, header.magic);
    writeLeI32(bytes, 4, header.type);
    writeLeI32(bytes, 8, header.size);
    writeLeI32(bytes, 12, header.check);
    return bytes;
}

ChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes) {
    ChunkHeader header;
    header.magic = readLeI32(bytes, 0);
    header.type = readLeI32(bytes, 4);
    header.size = readLeI32(bytes, 8);
    header.check = readLeI32(bytes, 12);
    return header;
}

std::uint32_t accumulateChecksum(std::uint32_t sum, std::span<const std::uint8_t> piece) {
    // The length rounded down to a multiple of 4. For example, 7 bytes give one summed word and a
    // 3-byte partial word.
    const std::size_t whole = piece.size() / 4 * 4;
    if constexpr (std::endian::native == std::endian::little) {
        // Whole frames pass through here: plain word loads let the compiler vectorise the sum.
        for (std::size_t i = 0; i < whole; i += 4) {
            std::uint32_t word;
            // memcpy loads the word without alignment or aliasing issues. On a little-endian host,
            // the raw word already equals the little-endian value.
            std::memcpy(&word, piece.data() + i, sizeof word);
            sum += word;
        }
    } else {
        for (std::size_t i = 0; i < whole; i += 4) {
            sum += readLe32(piece, i);
        }
    }
    std::uint32_t partial = 0;
    for (std::size_t i = whole; i < piece.size(); ++i) {
        // Tail byte k lands in bits 8k to 8k+7. For example, a tail of 0x01 0x02 adds 0x0201.
        partial |= std::uint32_t{piece[i]} << (8 * (i - whole));
    }
    return sum + partial;
}

std::int32_t payloadChecksum(std::span<const std::uint8_t> payload) {
    // The unsigned sum wraps modulo 2^32. It is reinterpreted as int32 to compare with the stored
    // check value.
    return static_cast<std::int32_t>(accumulateChecksum(0, payload));
}

} // namespace kestryl::kyf
