#pragma once
// The formats of the images a camera runs: the leading signatures of a camera
// program and of an FPGA bitstream, and where an image carries its version
// number. The camera program checks the images it is sent against them; the
// board (its FPGAs and its boot loader) reads the versions.
//
// Version conventions:
// - FPGA bitstream: the 16-bit little-endian word right after the 46-byte
//   signature (bytes 46 and 47). The FPGA's version register shows it once the
//   FPGA has loaded that image. For the image FPGA the low byte is its first
//   revision register and the high byte its second.
// - Camera program: the 32-bit little-endian word at byte 0x28, the first of
//   the reserved words of the executable header (zero in an ordinary
//   executable). Zero means the image carries no version number.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace brisa::imageformat {

inline constexpr size_t kProgramSignatureBytes = 16;
inline constexpr size_t kBitstreamSignatureBytes = 46;
inline constexpr size_t kBitstreamVersionOffset = kBitstreamSignatureBytes;
inline constexpr size_t kProgramVersionOffset = 0x28;

const std::array<uint8_t, kProgramSignatureBytes>& programSignature();
const std::array<uint8_t, kBitstreamSignatureBytes>& bitstreamSignature();

bool hasProgramSignature(std::span<const uint8_t> image);
bool hasBitstreamSignature(std::span<const uint8_t> image);

// Version carried by a bitstream, if the image is one and is long enough.
std::optional<uint16_t> bitstreamVersion(std::span<const uint8_t> image);
// Version carried by a camera program image, if it is one and carries one.
std::optional<int32_t> programVersion(std::span<const uint8_t> image);

} // namespace brisa::imageformat
