#pragma once
// The MD5 digest of a received image, which the FPGA writer logs so the
// operator can compare it with the file sent.
//
// Threading: a pure function, safe from any thread.

#include <cstdint>
#include <span>
#include <string>

namespace brisa::firmware {

// 32 lower-case hexadecimal digits; empty if the digest could not be computed.
std::string md5Hex(std::span<const uint8_t> data);

} // namespace brisa::firmware
