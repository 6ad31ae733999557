#include "virklink/camera/FrameHeader.h"

#include "virklink/camera/LittleEndian.h"

#include <algorithm>

FrameHeader FrameHeader::Decode(std::span<const uint8_t, kSize> bytes) {
    FrameHeader h;
    std::copy(bytes.begin(), bytes.end(), h.Raw.begin());
    h.TimeStampUs = camle::ReadI32(bytes, kTimeStampUs);
    h.FrameCounter = camle::ReadI32(bytes, kFrameCounter);
    std::copy_n(bytes.begin() + kWaveBytes, kWaveByteCount, h.WaveBytes.begin());
    h.WaveChannels = bytes[kWaveChannels];
    h.WaveRange = bytes[kWaveRange];
    h.WaveSamplesPerFrame = bytes[kWaveSamplesPerFrame];
    h.FrameTimeMs = camle::ReadF32(bytes, kFrameTimeMs);
    h.MeasuredFps = camle::ReadI32(bytes, kMeasuredFps);
    return h;
}

void FrameHeader::Encode(std::span<uint8_t, kSize> out) const {
    std::copy(Raw.begin(), Raw.end(), out.begin());
    camle::WriteI32(out, kTimeStampUs, TimeStampUs);
    camle::WriteI32(out, kFrameCounter, FrameCounter);
    std::copy(WaveBytes.begin(), WaveBytes.end(), out.begin() + kWaveBytes);
    out[kWaveChannels] = WaveChannels;
    out[kWaveRange] = WaveRange;
    out[kWaveSamplesPerFrame] = WaveSamplesPerFrame;
    camle::WriteF32(out, kFrameTimeMs, FrameTimeMs);
    camle::WriteI32(out, kMeasuredFps, MeasuredFps);
}

std::array<uint8_t, FrameHeader::kSize> FrameHeader::Encode() const {
    std::array<uint8_t, kSize> out{};
    Encode(std::span<uint8_t, kSize>(out));
    return out;
}
