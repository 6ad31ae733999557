#pragma once
// The frame header as the application uses it: the fields of common/link/FrameHeader.h
// decoded into a record. Bytes the host does not interpret are kept so a decoded header
// encodes back to exactly the bytes it came from.

#include "common/link/FrameHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct FrameHeader {
    static constexpr std::size_t kSize = kestryl::link::kFrameHeaderSize;

    int32_t TimeStampUs = 0;  // frame time stamp, microseconds
    int32_t FrameCounter = 0; // capture frame counter
    std::array<uint8_t, kestryl::link::frame_header::kWaveSampleBytes> WaveBytes{}; // packed samples
    uint8_t WaveChannels = 0;                                                       // 0, 1, 2 or 4
    uint8_t WaveRange = 0;                                                          // range code
    uint8_t WaveSamplesPerFrame = 0;
    float FrameTimeMs = 0.0f; // ms since the trigger frame (Genie recordings)
    int32_t MeasuredFps = 0;  // Genie recording writers; stored, not read back

    // The whole header as received, including the bytes the host keeps but does not read.
    std::array<uint8_t, kSize> Raw{};

    static FrameHeader Decode(std::span<const uint8_t, kSize> bytes);
    // Writes Raw with the named fields laid over it.
    void Encode(std::span<uint8_t, kSize> out) const;
    std::array<uint8_t, kSize> Encode() const;
};
