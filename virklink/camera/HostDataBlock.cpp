/*
 * Reads and writes the host data block at the fixed offsets declared in HostDataBlock.h, using the
 * little-endian integer and length-prefixed text helpers of common/link/ByteOrder.h. Decode copies
 * the whole block into Raw before picking out the fields. Encode starts from Raw, lays the fields
 * and the fixed marker text over it, and zeroes everything from kZeroTail on. A read-modify-write
 * therefore keeps the uninterpreted bytes below that offset and clears those above it.
 */
#include "virklink/camera/HostDataBlock.h"

#include "common/link/ByteOrder.h"

#include <algorithm>
#include <string>

namespace link = kestryl::link;

// The version bytes are joined as decimal digit strings, not computed as major times ten plus
// minor: 7 and 1 give "71" and so 71, while 7 and 12 would give "712" and so 712.
int HostDataBlock::VersionNumber() const {
    return std::stoi(std::to_string(VersionMajor) + std::to_string(VersionMinor));
}

// The marker field is not decoded into any member; Encode rewrites it from kMarkerText every time,
// whatever Raw held there.
HostDataBlock HostDataBlock::Decode(std::span<const uint8_t, kSize> b) {
    HostDataBlock h;
    std::copy(b.begin(), b.end(), h.Raw.begin());
    h.VersionMajor = b[kVersionMajor];
    h.VersionMinor = b[kVersionMinor];
    h.Nickname = link::readShortText(b, kNickname, kTextChars);
    h.Chroma = link::readLeI32(b, kChroma);
    h.Gamma = link::readLeI32(b, kGamma);
    h.WhiteBalanceMode = link::readLeI32(b, kWhiteBalanceMode);
    h.Enhance = link::readLeI32(b, kEnhance);
    h.LayoutLevel = link::readLeI32(b, kLayoutLevel);
    h.SubtractBlackWord = link::readLeI32(b, kSubtractBlack);
    h.Rotation = link::readLeI32(b, kRotation);
    h.KeepFrame1024 = link::readLeI32(b, kKeepFrame1024);
    h.ShutterDisplayMode = link::readLeI32(b, kShutterDisplayMode);
    h.AutoExposureTarget = link::readLeI32(b, kAutoExposureTarget);
    h.LastShutterUs = link::readLeI32(b, kLastShutterUs);
    h.WaveChannels = link::readLeI32(b, kWaveChannels);
    h.WaveRange = link::readLeI32(b, kWaveRange);
    h.Caption = link::readShortText(b, kCaption, kTextChars);
    h.DoubleExposure = link::readLeI32(b, kDoubleExposure);
    h.BayerPhase = link::readLeI32(b, kBayerPhase);
    h.OutputSize = link::readLeI32(b, kOutputSize);
    return h;
}

void HostDataBlock::Encode(std::span<uint8_t, kSize> out) const {
    std::copy(Raw.begin(), Raw.end(), out.begin());
    out[kVersionMajor] = VersionMajor;
    out[kVersionMinor] = VersionMinor;
    link::writeShortText(out, kNickname, kTextChars, Nickname);
    link::writeLeI32(out, kChroma, Chroma);
    link::writeLeI32(out, kGamma, Gamma);
    link::writeLeI32(out, kWhiteBalanceMode, WhiteBalanceMode);
    link::writeLeI32(out, kEnhance, Enhance);
    link::writeLeI32(out, kLayoutLevel, LayoutLevel);
    link::writeShortText(out, kMarker, kMarkerChars, kMarkerText);
    link::writeLeI32(out, kSubtractBlack, SubtractBlackWord);
    link::writeLeI32(out, kRotation, Rotation);
    link::writeLeI32(out, kKeepFrame1024, KeepFrame1024);
    link::writeLeI32(out, kShutterDisplayMode, ShutterDisplayMode);
    link::writeLeI32(out, kAutoExposureTarget, AutoExposureTarget);
    link::writeLeI32(out, kLastShutterUs, LastShutterUs);
    link::writeLeI32(out, kWaveChannels, WaveChannels);
    link::writeLeI32(out, kWaveRange, WaveRange);
    link::writeShortText(out, kCaption, kTextChars, Caption);
    link::writeLeI32(out, kDoubleExposure, DoubleExposure);
    link::writeLeI32(out, kBayerPhase, BayerPhase);
    link::writeLeI32(out, kOutputSize, OutputSize);
    // The 785 bytes from kZeroTail to the end are cleared even when the decoded Raw had data
    // there, so only bytes before offset 239 are carried over from a decoded block.
    std::fill(out.begin() + kZeroTail, out.end(), uint8_t{0});
}

std::array<uint8_t, HostDataBlock::kSize> HostDataBlock::Encode() const {
    std::array<uint8_t, kSize> out{};
    Encode(std::span<uint8_t, kSize>(out));
    return out;
}
