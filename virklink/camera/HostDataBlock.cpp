#include "virklink/camera/HostDataBlock.h"

#include "virklink/camera/LittleEndian.h"

#include <algorithm>
#include <string>

int HostDataBlock::VersionNumber() const {
    return std::stoi(std::to_string(VersionMajor) + std::to_string(VersionMinor));
}

HostDataBlock HostDataBlock::Decode(std::span<const uint8_t, kSize> b) {
    HostDataBlock h;
    std::copy(b.begin(), b.end(), h.Raw.begin());
    h.VersionMajor = b[kVersionMajor];
    h.VersionMinor = b[kVersionMinor];
    h.Nickname = camle::ReadShortText(b, kNickname, kTextChars);
    h.Chroma = camle::ReadI32(b, kChroma);
    h.Gamma = camle::ReadI32(b, kGamma);
    h.WhiteBalanceMode = camle::ReadI32(b, kWhiteBalanceMode);
    h.Enhance = camle::ReadI32(b, kEnhance);
    h.LayoutLevel = camle::ReadI32(b, kLayoutLevel);
    h.SubtractBlackWord = camle::ReadI32(b, kSubtractBlack);
    h.Rotation = camle::ReadI32(b, kRotation);
    h.KeepFrame1024 = camle::ReadI32(b, kKeepFrame1024);
    h.ShutterDisplayMode = camle::ReadI32(b, kShutterDisplayMode);
    h.AutoExposureTarget = camle::ReadI32(b, kAutoExposureTarget);
    h.LastShutterUs = camle::ReadI32(b, kLastShutterUs);
    h.WaveChannels = camle::ReadI32(b, kWaveChannels);
    h.WaveRange = camle::ReadI32(b, kWaveRange);
    h.Caption = camle::ReadShortText(b, kCaption, kTextChars);
    h.DoubleExposure = camle::ReadI32(b, kDoubleExposure);
    h.BayerPhase = camle::ReadI32(b, kBayerPhase);
    h.OutputSize = camle::ReadI32(b, kOutputSize);
    return h;
}

void HostDataBlock::Encode(std::span<uint8_t, kSize> out) const {
    std::copy(Raw.begin(), Raw.end(), out.begin());
    out[kVersionMajor] = VersionMajor;
    out[kVersionMinor] = VersionMinor;
    camle::WriteShortText(out, kNickname, kTextChars, Nickname);
    camle::WriteI32(out, kChroma, Chroma);
    camle::WriteI32(out, kGamma, Gamma);
    camle::WriteI32(out, kWhiteBalanceMode, WhiteBalanceMode);
    camle::WriteI32(out, kEnhance, Enhance);
    camle::WriteI32(out, kLayoutLevel, LayoutLevel);
    camle::WriteShortText(out, kMarker, kMarkerChars, kMarkerText);
    camle::WriteI32(out, kSubtractBlack, SubtractBlackWord);
    camle::WriteI32(out, kRotation, Rotation);
    camle::WriteI32(out, kKeepFrame1024, KeepFrame1024);
    camle::WriteI32(out, kShutterDisplayMode, ShutterDisplayMode);
    camle::WriteI32(out, kAutoExposureTarget, AutoExposureTarget);
    camle::WriteI32(out, kLastShutterUs, LastShutterUs);
    camle::WriteI32(out, kWaveChannels, WaveChannels);
    camle::WriteI32(out, kWaveRange, WaveRange);
    camle::WriteShortText(out, kCaption, kTextChars, Caption);
    camle::WriteI32(out, kDoubleExposure, DoubleExposure);
    camle::WriteI32(out, kBayerPhase, BayerPhase);
    camle::WriteI32(out, kOutputSize, OutputSize);
    std::fill(out.begin() + kZeroTail, out.end(), uint8_t{0});
}

std::array<uint8_t, HostDataBlock::kSize> HostDataBlock::Encode() const {
    std::array<uint8_t, kSize> out{};
    Encode(std::span<uint8_t, kSize>(out));
    return out;
}
