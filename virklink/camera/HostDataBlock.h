#pragma once
// The host's own 1024-byte block, kept in a VIRK camera's user-data area and written as
// chunk 5 of a recording file. Little-endian; bytes the host does not interpret are kept.

#include "common/kyf/KyfFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct HostDataBlock {
    static constexpr std::size_t kSize = kestryl::kyf::kHostDataSize;

    static constexpr std::size_t kVersionMajor = 0;
    static constexpr std::size_t kVersionMinor = 1;
    static constexpr std::size_t kNickname = 2; // 1 + 50 bytes
    static constexpr std::size_t kChroma = 53;
    static constexpr std::size_t kGamma = 57;
    static constexpr std::size_t kWhiteBalanceMode = 61;
    static constexpr std::size_t kEnhance = 65;
    static constexpr std::size_t kLayoutLevel = 69;
    static constexpr std::size_t kMarker = 77; // 1 + 13 bytes
    static constexpr std::size_t kSubtractBlack = 128;
    static constexpr std::size_t kRotation = 136;
    static constexpr std::size_t kKeepFrame1024 = 140;
    static constexpr std::size_t kShutterDisplayMode = 144;
    static constexpr std::size_t kAutoExposureTarget = 148;
    static constexpr std::size_t kLastShutterUs = 152;
    static constexpr std::size_t kWaveChannels = 156;
    static constexpr std::size_t kWaveRange = 160;
    static constexpr std::size_t kCaption = 164; // 1 + 50 bytes
    static constexpr std::size_t kDoubleExposure = 215;
    static constexpr std::size_t kBayerPhase = 223;
    static constexpr std::size_t kOutputSize = 227;
    static constexpr std::size_t kZeroTail = 239;
    static constexpr std::size_t kTextChars = 50;
    static constexpr std::size_t kMarkerChars = 13;
    static_assert(kNickname + 1 + kTextChars == kChroma);
    static_assert(kMarker + 1 + kMarkerChars == 91);
    static_assert(kCaption + 1 + kTextChars == kDoubleExposure);
    static_assert(kZeroTail + 785 == kSize);

    static constexpr uint8_t kCurrentMajor = 7;
    static constexpr uint8_t kCurrentMinor = 1;
    static constexpr int32_t kCurrentLayoutLevel = 1074;
    static constexpr int32_t kSubtractBlackOn = 137;
    // Written on every save, never read back.
    static constexpr const char* kMarkerText = "Kestryl Link ";
    static_assert(std::char_traits<char>::length(kMarkerText) == kMarkerChars);

    uint8_t VersionMajor = kCurrentMajor;
    uint8_t VersionMinor = kCurrentMinor;
    std::string Nickname; // at most 50 characters are stored
    int32_t Chroma = 100;
    int32_t Gamma = 0;
    int32_t WhiteBalanceMode = 4;
    int32_t Enhance = 2;
    int32_t LayoutLevel = kCurrentLayoutLevel;
    int32_t SubtractBlackWord = 0; // 137 when black subtraction is on
    int32_t Rotation = 0;
    int32_t KeepFrame1024 = 0;
    int32_t ShutterDisplayMode = 0;
    int32_t AutoExposureTarget = 0;
    int32_t LastShutterUs = 0;
    int32_t WaveChannels = 0;
    int32_t WaveRange = 0;
    std::string Caption; // at most 50 characters are stored
    int32_t DoubleExposure = 0;
    int32_t BayerPhase = 0;
    int32_t OutputSize = 0;

    // The block as read, so kept bytes survive a read-modify-write.
    std::array<uint8_t, kSize> Raw{};

    bool SubtractBlack() const { return SubtractBlackWord == kSubtractBlackOn; }
    // The version pair read as the decimal text of major followed by minor: 7,1 -> 71.
    int VersionNumber() const;

    static HostDataBlock Decode(std::span<const uint8_t, kSize> bytes);
    // Writes Raw with the fields laid over it, the marker, and bytes 239..1023 zeroed.
    void Encode(std::span<uint8_t, kSize> out) const;
    std::array<uint8_t, kSize> Encode() const;
};
