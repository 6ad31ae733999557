// KYF recording file: chunk layout, chunk types and the additive payload checksum.
//
// A KYF file is a sequence of chunks, each a 16-byte little-endian header (magic, type,
// payload size, check value) followed by its payload. The driver writes the chunks in the
// order 0, 1, 3, 2, 5, 4...; the application's writers use 0, 1, 2, 3, 5, 4...; readers
// accept the leading chunks in any order and stop at the first frame chunk.
#pragma once

#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestryl::kyf {

// The ASCII bytes "VIRK" in file order, read as a little-endian int32.
inline constexpr std::int32_t kMagic = 0x4B524956;

// Check value the application's writers store instead of a checksum.
inline constexpr std::int32_t kNoChecksum = 999;

enum class ChunkType : std::int32_t {
    FileHeader = 0,
    Settings = 1,
    Segment = 2,
    BlackReference = 3,
    Frame = 4,
    HostData = 5,
};

// Chunk 1 holds a link::CameraSettingsRecord, chunk 2 a link::SegmentControlRecord after its
// prefix, chunk 3 and every frame chunk start with a link::FrameHeader block.
inline constexpr std::size_t kChunkHeaderSize = 16;
inline constexpr std::size_t kSettingsSize = link::kCameraSettingsRecordSize;
inline constexpr std::size_t kSegmentRecordSize = link::kSegmentControlRecordSize;
inline constexpr std::size_t kSegmentPrefixSize = 12; // segment, first frame, last frame
inline constexpr std::size_t kHostDataSize = 1024;    // HostDataBlock

struct ChunkHeader {
    std::int32_t magic = kMagic;
    std::int32_t type = 0;
    std::int32_t size = 0;
    std::int32_t check = 0;
};

using ChunkHeaderBytes = std::array<std::uint8_t, kChunkHeaderSize>;

ChunkHeaderBytes encodeChunkHeader(const ChunkHeader& header);
ChunkHeader decodeChunkHeader(std::span<const std::uint8_t, kChunkHeaderSize> bytes);

// Additive checksum of a payload: consecutive little-endian int32 words summed with 32-bit
// wrap-around; 1 to 3 trailing bytes count as one little-endian partial word.
std::int32_t payloadChecksum(std::span<const std::uint8_t> payload);

// Continues a checksum over a payload delivered in pieces. Every piece but the last must have a
// length that is a multiple of 4 so the words stay aligned to the payload's start.
std::uint32_t accumulateChecksum(std::uint32_t sum, std::span<const std::uint8_t> piece);

} // namespace kestryl::kyf
