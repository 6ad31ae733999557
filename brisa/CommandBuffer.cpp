/*
 * Word access to a command packet. Only the first 256 bytes are kept, and words are bounded by the
 * 512-byte reply.
 */
#include "brisa/CommandBuffer.h"

#include <algorithm>

namespace brisa {

void CommandBuffer::load(std::span<const uint8_t> packet) {
    // Clearing first means bytes past the copied part are zero, and so are reply words the handler
    // does not set.
    bytes_.fill(0);
    const size_t n = std::min(packet.size(), kRequestBytes);
    std::copy_n(packet.begin(), n, bytes_.begin());
}

int32_t CommandBuffer::word(size_t index) const {
    const size_t at = index * 4;
    // Words past the 512-byte reply read as 0 and writes to them are ignored: index 127 is the
    // last valid word, index 128 reads 0.
    if (at + 4 > kPacketBytes) {
        return 0;
    }
    const uint32_t value = static_cast<uint32_t>(bytes_[at]) | (static_cast<uint32_t>(bytes_[at + 1]) << 8) |
                           (static_cast<uint32_t>(bytes_[at + 2]) << 16) |
                           (static_cast<uint32_t>(bytes_[at + 3]) << 24);
    return static_cast<int32_t>(value);
}

void CommandBuffer::setWord(size_t index, int32_t value) {
    const size_t at = index * 4;
    if (at + 4 > kPacketBytes) {
        return;
    }
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        bytes_[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

std::span<const uint8_t> CommandBuffer::replyPacket() {
    // Word 0 is overwritten with the reply marker 1 every time this is called.
    setWord(0, 1);
    return std::span<const uint8_t>(bytes_).first(kPacketBytes);
}

} // namespace brisa
