#pragma once
// The camera's work area for one command: the first 256 bytes of the received
// packet, in which the handler builds the reply (words it does not set keep the
// value the host sent). Words are little-endian signed 32-bit values.

#include <array>
#include <cstdint>
#include <span>

namespace brisa {

class CommandBuffer {
public:
    static constexpr size_t kPacketBytes = 512;
    static constexpr size_t kRequestBytes = 256; // bytes of a command the camera keeps
    static constexpr size_t kBlockOffset = 20;
    static constexpr size_t kBlockBytes = 256;
    static constexpr size_t kWorkBytes = 1024;

    // Clears the area and copies the first 256 bytes of the packet.
    void load(std::span<const uint8_t> packet);

    int32_t word(size_t index) const;
    void setWord(size_t index, int32_t value);

    int32_t command() const { return word(1); }
    int32_t status() const { return word(2); }
    void setStatus(int32_t status) { setWord(2, status); }
    int32_t param(int n) const { return word(2 + static_cast<size_t>(n)); }              // p1..p5
    void setResult(int n, int32_t value) { setWord(2 + static_cast<size_t>(n), value); } // r1..r5

    std::span<uint8_t> block() { return std::span<uint8_t>(bytes_).subspan(kBlockOffset, kBlockBytes); }
    // The 512 reply bytes, with the reply marker in word 0.
    std::span<const uint8_t> replyPacket();

private:
    std::array<uint8_t, kWorkBytes> bytes_{};
};

} // namespace brisa
