/*
 * Converts between the raw frame header bytes and the FrameHeader record, reading and writing each
 * named field through the accessors of kestryl::link::frame_header. Decode keeps the whole input
 * in Raw, and Encode starts from Raw before laying the fields over it. Because of this, bytes the
 * record does not name survive a decode-encode round trip.
 */
#include "virklink/camera/FrameHeader.h"

#include <algorithm>

namespace fh = kestryl::link::frame_header;

FrameHeader FrameHeader::Decode(std::span<const uint8_t, kSize> bytes) {
    FrameHeader h;
    std::copy(bytes.begin(), bytes.end(), h.Raw.begin());
    h.TimeStampUs = fh::timeStampUs(bytes);
    h.FrameCounter = fh::frameCounter(bytes);
    const auto wave = fh::waveSamples(bytes);
    std::copy(wave.begin(), wave.end(), h.WaveBytes.begin());
    h.WaveChannels = fh::waveChannels(bytes);
    h.WaveRange = fh::waveRange(bytes);
    h.WaveSamplesPerFrame = fh::waveSamplesPerFrame(bytes);
    h.FrameTimeMs = fh::frameTimeMs(bytes);
    h.MeasuredFps = fh::measuredFps(bytes);
    return h;
}

// Raw is copied first and the fields then overwrite their own bytes, so a default-constructed
// record encodes as zeros plus its field values.
void FrameHeader::Encode(std::span<uint8_t, kSize> out) const {
    std::copy(Raw.begin(), Raw.end(), out.begin());
    fh::setTimeStampUs(out, TimeStampUs);
    fh::setFrameCounter(out, FrameCounter);
    std::copy(WaveBytes.begin(), WaveBytes.end(), fh::writableWaveSamples(out).begin());
    fh::setWaveChannels(out, WaveChannels);
    fh::setWaveRange(out, WaveRange);
    fh::setWaveSamplesPerFrame(out, WaveSamplesPerFrame);
    fh::setFrameTimeMs(out, FrameTimeMs);
    fh::setMeasuredFps(out, MeasuredFps);
}

std::array<uint8_t, FrameHeader::kSize> FrameHeader::Encode() const {
    std::array<uint8_t, kSize> out{};
    Encode(std::span<uint8_t, kSize>(out));
    return out;
}
