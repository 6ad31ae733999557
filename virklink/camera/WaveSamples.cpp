/*
 * Unpacks the waveform samples from the frame header and converts them to volts. Every sample
 * takes two bytes holding 12 analog bits and a 4-bit digital nibble, and the channels are
 * interleaved within each time step. The nibbles of one time step are combined into a single
 * digital word, with each channel's nibble in its own hex digit. A range code selects a full scale
 * and whether samples are centred on zero, and ScaleWaveSample uses both.
 */
#include "virklink/camera/WaveSamples.h"

namespace {
// One packed sample: 12 analog bits and the 4-bit digital nibble that shares its bytes.
struct PackedSample {
    uint16_t analog;
    uint16_t nibble;
};

PackedSample Unpack(WaveSampleBytes b, std::size_t k) {
    // For example, bytes 0xAB and 0xCD give analog 0xABC and nibble 0xD.
    return {static_cast<uint16_t>((b[k] << 4) | (b[k + 1] >> 4)), static_cast<uint16_t>(b[k + 1] & 0x0F)};
}
} // namespace

int WaveSamplesPerChannel(int channels) {
    switch (channels) {
    case 1:
        return 40;
    case 2:
        return 20;
    case 4:
        return 10;
    default:
        return 0;
    }
}

WaveSampleSet DecodeWaveSamples(WaveSampleBytes b, int channels) {
    WaveSampleSet s;
    const int count = WaveSamplesPerChannel(channels);
    for (int i = 0; i < count; ++i) {
        // Each time step takes 2 bytes per channel. The counts 40, 20 and 10 therefore read
        // exactly 80 bytes for every supported channel count; with 4 channels, step 3 starts at
        // byte 24.
        const std::size_t at = static_cast<std::size_t>(i) * 2 * static_cast<std::size_t>(channels);
        if (channels == 1) {
            const PackedSample p = Unpack(b, at);
            s.Channel[0][i] = p.analog;
            s.Digital[i] = static_cast<uint16_t>(p.nibble * 4096);
        } else if (channels == 2) {
            // A pair carries channels 0 and 2.
            const PackedSample p0 = Unpack(b, at);
            const PackedSample p1 = Unpack(b, at + 2);
            s.Channel[0][i] = p0.analog;
            s.Channel[2][i] = p1.analog;
            // Channel 0's nibble fills the top hex digit and channel 2's the next one; the low two
            // digits stay zero.
            s.Digital[i] = static_cast<uint16_t>(p0.nibble * 4096 + p1.nibble * 256);
        } else {
            uint16_t digital = 0;
            static constexpr uint16_t kWeight[4] = {4096, 256, 16, 1};
            for (std::size_t c = 0; c < 4; ++c) {
                const PackedSample p = Unpack(b, at + 2 * c);
                s.Channel[c][i] = p.analog;
                digital = static_cast<uint16_t>(digital + p.nibble * kWeight[c]);
            }
            s.Digital[i] = digital;
        }
    }
    return s;
}

double WaveFullScale(int rangeCode) {
    switch (rangeCode) {
    case 5:
    case 50:
        return 5.0;
    case 10:
    case 100:
        return 10.0;
    case 20:
        return 20.0;
    case 25:
        return 2.5;
    default:
        return 0.0;
    }
}

bool WaveRangeIsBipolar(int rangeCode) {
    // Codes 25, 50 and 100 are bipolar; 5, 10 and 20 are not.
    return rangeCode > 20;
}

float ScaleWaveSample(uint16_t raw, int rangeCode) {
    const double fullScale = WaveFullScale(rangeCode);
    if (WaveRangeIsBipolar(rangeCode))
        return static_cast<float>((raw - 2047.5) / 4095.0 * fullScale);
    return static_cast<float>(raw / 4095.0 * fullScale);
}
