/*
 * Builds the two leading signatures once as constant arrays and compares image prefixes against
 * them; each version reader first requires a matching signature and enough bytes, then assembles
 * the version little-endian.
 */
#include "brisa/board/FirmwareImageFormat.h"

#include <algorithm>

namespace brisa::imageformat {

namespace {

// Layout: 0xFF, 0x00, the 43 characters of the text without its terminator, then a final 0x00; the
// static_assert ties that count to the 46-byte size.
constexpr std::array<uint8_t, kBitstreamSignatureBytes> makeBitstreamSignature() {
    constexpr char kText[] = "Lattice Semiconductor Corporation Bitstream";
    static_assert(sizeof kText - 1 + 3 == kBitstreamSignatureBytes);
    std::array<uint8_t, kBitstreamSignatureBytes> bytes{};
    bytes[0] = 0xFF;
    bytes[1] = 0x00;
    for (size_t i = 0; i + 1 < sizeof kText; ++i) {
        bytes[2 + i] = static_cast<uint8_t>(kText[i]);
    }
    bytes[kBitstreamSignatureBytes - 1] = 0x00;
    return bytes;
}

constexpr std::array<uint8_t, kProgramSignatureBytes> kProgramSignature{
    0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
constexpr std::array<uint8_t, kBitstreamSignatureBytes> kBitstreamSignature = makeBitstreamSignature();

// The size check runs first, so std::equal never reads past the end of a shorter image.
template <size_t N> bool startsWith(std::span<const uint8_t> image, const std::array<uint8_t, N>& prefix) {
    return image.size() >= N && std::equal(prefix.begin(), prefix.end(), image.begin());
}

} // namespace

const std::array<uint8_t, kProgramSignatureBytes>& programSignature() {
    return kProgramSignature;
}
const std::array<uint8_t, kBitstreamSignatureBytes>& bitstreamSignature() {
    return kBitstreamSignature;
}

bool hasProgramSignature(std::span<const uint8_t> image) {
    return startsWith(image, kProgramSignature);
}
bool hasBitstreamSignature(std::span<const uint8_t> image) {
    return startsWith(image, kBitstreamSignature);
}

std::optional<uint16_t> bitstreamVersion(std::span<const uint8_t> image) {
    if (!hasBitstreamSignature(image) || image.size() < kBitstreamVersionOffset + 2) {
        return std::nullopt;
    }
    // Example: byte 0x34 at offset 46 and byte 0x12 at offset 47 give version 0x1234.
    return static_cast<uint16_t>(image[kBitstreamVersionOffset] | (image[kBitstreamVersionOffset + 1] << 8));
}

std::optional<int32_t> programVersion(std::span<const uint8_t> image) {
    if (!hasProgramSignature(image) || image.size() < kProgramVersionOffset + 4) {
        return std::nullopt;
    }
    const uint32_t word =
        uint32_t{image[kProgramVersionOffset]} | uint32_t{image[kProgramVersionOffset + 1]} << 8 |
        uint32_t{image[kProgramVersionOffset + 2]} << 16 | uint32_t{image[kProgramVersionOffset + 3]} << 24;
    // A zero word means the image carries no version number, so it is reported as absent rather
    // than as version 0.
    if (word == 0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(word);
}

} // namespace brisa::imageformat
