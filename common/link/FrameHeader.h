#pragma once

// The 384-byte header the capture hardware writes in front of every stored frame. It travels
// unchanged with the frame over the data pipe and into recording files. All fields are
// little-endian; offsets count from the first header byte. Bytes not named here are kept by
// every reader and writer as they are.
//
// The host reads the fields in the first 120 bytes. The simulated capture hardware also keeps
// its own record in the bytes the host does not read (sim_record below), from which it renders
// a frame's pixels on read-out.

#include "common/link/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestryl::link {

inline constexpr std::size_t kFrameHeaderSize = 384;

using FrameHeaderBytes = std::span<const std::uint8_t, kFrameHeaderSize>;
using MutableFrameHeaderBytes = std::span<std::uint8_t, kFrameHeaderSize>;

namespace frame_header {

inline constexpr std::size_t kTimeStampUs = 0;        // int32: frame time stamp in microseconds
inline constexpr std::size_t kTimeStampHighUs = 4;    // int32: upper half of the time stamp (host keeps it)
inline constexpr std::size_t kFrameCounter = 8;       // int32: capture frame counter
inline constexpr std::size_t kSensorFrameNumber = 12; // int32: absolute sensor frame number (host keeps it)
inline constexpr std::size_t kWaveSamples = 16;       // 80 bytes: packed waveform inserter samples
inline constexpr std::size_t kWaveSampleBytes = 80;
inline constexpr std::size_t kWaveChannels = 96;         // uint8: 0 (none), 1, 2 or 4
inline constexpr std::size_t kWaveRange = 97;            // uint8: range code
inline constexpr std::size_t kWaveSamplesPerFrame = 104; // uint8
inline constexpr std::size_t kFrameTimeMs = 112; // float32: ms since the trigger frame (Genie writers)
inline constexpr std::size_t kMeasuredFps = 116; // int32: measured rate (Genie writers); not read back
inline constexpr std::size_t kKeptTail = 120;    // from here on the host reads nothing

static_assert(kWaveSamples + kWaveSampleBytes == kWaveChannels);
static_assert(kMeasuredFps + 4 == kKeptTail);
static_assert(kKeptTail < kFrameHeaderSize);

inline std::int32_t timeStampUs(FrameHeaderBytes h) {
    return readLeI32(h, kTimeStampUs);
}
inline std::int32_t frameCounter(FrameHeaderBytes h) {
    return readLeI32(h, kFrameCounter);
}
inline std::span<const std::uint8_t, kWaveSampleBytes> waveSamples(FrameHeaderBytes h) {
    return h.subspan<kWaveSamples, kWaveSampleBytes>();
}
inline std::uint8_t waveChannels(FrameHeaderBytes h) {
    return h[kWaveChannels];
}
inline std::uint8_t waveRange(FrameHeaderBytes h) {
    return h[kWaveRange];
}
inline std::uint8_t waveSamplesPerFrame(FrameHeaderBytes h) {
    return h[kWaveSamplesPerFrame];
}
inline float frameTimeMs(FrameHeaderBytes h) {
    return readLeF32(h, kFrameTimeMs);
}
inline std::int32_t measuredFps(FrameHeaderBytes h) {
    return readLeI32(h, kMeasuredFps);
}

inline void setTimeStampUs(MutableFrameHeaderBytes h, std::int32_t value) {
    writeLeI32(h, kTimeStampUs, value);
}
inline void setFrameCounter(MutableFrameHeaderBytes h, std::int32_t value) {
    writeLeI32(h, kFrameCounter, value);
}
inline std::span<std::uint8_t, kWaveSampleBytes> writableWaveSamples(MutableFrameHeaderBytes h) {
    return h.subspan<kWaveSamples, kWaveSampleBytes>();
}
inline void setWaveChannels(MutableFrameHeaderBytes h, std::uint8_t value) {
    h[kWaveChannels] = value;
}
inline void setWaveRange(MutableFrameHeaderBytes h, std::uint8_t value) {
    h[kWaveRange] = value;
}
inline void setWaveSamplesPerFrame(MutableFrameHeaderBytes h, std::uint8_t value) {
    h[kWaveSamplesPerFrame] = value;
}
inline void setFrameTimeMs(MutableFrameHeaderBytes h, float value) {
    writeLeF32(h, kFrameTimeMs, value);
}
inline void setMeasuredFps(MutableFrameHeaderBytes h, std::int32_t value) {
    writeLeI32(h, kMeasuredFps, value);
}

} // namespace frame_header

// The simulated capture hardware's record inside the kept bytes (docs/sim-scene.md).
namespace sim_record {

inline constexpr std::uint32_t kMagic = 0x4D524653; // "SFRM"
inline constexpr std::size_t kRecord = 128;         // u32 kMagic
inline constexpr std::size_t kAddress = 132;        // u64 byte address of this frame in video memory
inline constexpr std::size_t kFrameSize = 140;      // u32 stored frame size, header included
inline constexpr std::size_t kFrameNumber = 144;    // u32 absolute sensor frame number
inline constexpr std::size_t kAoi = 148;            // u16 top, left, width, height
inline constexpr std::size_t kSensor = 156;         // u16 width, height
inline constexpr std::size_t kGain = 160;           // u8 gain, pixel path, test value A, test value B
inline constexpr std::size_t kExposure = 164;       // u16 per mille, u8 colour, u8 skip
inline constexpr std::size_t kTimeMicros = 168;     // u64 sensor time of the frame
inline constexpr std::size_t kEnd = 176;

static_assert(kRecord >= frame_header::kKeptTail && kEnd <= kFrameHeaderSize);

} // namespace sim_record

} // namespace kestryl::link
