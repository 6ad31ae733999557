#pragma once
// The 384-byte header the camera writes in front of every frame; recording files store it
// unchanged. Bytes the host does not interpret are kept so a decoded header encodes back to
// exactly the bytes it came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct FrameHeader {
    static constexpr std::size_t kSize = 384;

    // Byte offsets of the fields the host reads.
    static constexpr std::size_t kTimeStampUs = 0;
    static constexpr std::size_t kFrameCounter = 8;
    static constexpr std::size_t kWaveBytes = 16;
    static constexpr std::size_t kWaveByteCount = 80;
    static constexpr std::size_t kWaveChannels = 96;
    static constexpr std::size_t kWaveRange = 97;
    static constexpr std::size_t kWaveSamplesPerFrame = 104;
    static constexpr std::size_t kFrameTimeMs = 112;
    static constexpr std::size_t kMeasuredFps = 116;
    static constexpr std::size_t kKeptTail = 120;
    static_assert(kWaveBytes + kWaveByteCount == kWaveChannels);
    static_assert(kMeasuredFps + 4 == kKeptTail);
    static_assert(kKeptTail + 264 == kSize);

    int32_t TimeStampUs = 0;          // frame time stamp, microseconds
    int32_t FrameCounter = 0;         // capture frame counter
    std::array<uint8_t, kWaveByteCount> WaveBytes{};  // packed waveform samples
    uint8_t WaveChannels = 0;         // 0, 1, 2 or 4
    uint8_t WaveRange = 0;            // range code
    uint8_t WaveSamplesPerFrame = 0;
    float FrameTimeMs = 0.0f;         // ms since the trigger frame (Genie recordings)
    int32_t MeasuredFps = 0;          // Genie recording writers; stored, not read back

    // The whole header as received, including the bytes the host keeps but does not read.
    std::array<uint8_t, kSize> Raw{};

    static FrameHeader Decode(std::span<const uint8_t, kSize> bytes);
    // Writes Raw with the named fields laid over it.
    void Encode(std::span<uint8_t, kSize> out) const;
    std::array<uint8_t, kSize> Encode() const;
};
