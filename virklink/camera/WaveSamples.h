#pragma once
// The waveform inserter's samples packed into the frame header (kestryl::link::frame_header::
// kWaveSamples, kWaveSampleBytes long).

#include "common/link/FrameHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Channels 0..3 and the digital word; 41 entries each, unused ones zero.
struct WaveSampleSet {
    static constexpr std::size_t kEntries = 41;
    std::array<std::array<uint16_t, kEntries>, 4> Channel{};
    std::array<uint16_t, kEntries> Digital{};
};

// Unpacks the 80 sample bytes for 1, 2 or 4 channels; any other count clears every array.
// A 12-bit sample is byte k << 4 | high nibble of byte k+1; the low nibble is digital.
using WaveSampleBytes = std::span<const uint8_t, kestryl::link::frame_header::kWaveSampleBytes>;
WaveSampleSet DecodeWaveSamples(WaveSampleBytes bytes, int channels);

// Samples of one channel per frame header for the given channel count (0 when unknown).
int WaveSamplesPerChannel(int channels);

// Full-scale value of a range code (0 for an unknown code) and whether the code is bipolar.
double WaveFullScale(int rangeCode);
bool WaveRangeIsBipolar(int rangeCode);

// A raw 12-bit sample in volts for a range code.
float ScaleWaveSample(uint16_t raw, int rangeCode);
