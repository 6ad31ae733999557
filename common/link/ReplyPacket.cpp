/*
 * Builds and reads the 512-byte reply packet as an array of little-endian 32-bit words, with a
 * fixed 256-byte block window at byte 20. Camera code starts from answering(), which copies the
 * request's work area and stamps the marker, and then fills status, results and the block through
 * the setters. Host code wraps received bytes with fromBytes() and checks isValidReplyTo() before
 * reading any field. Every accessor goes through wordAt or setWord, so word n is always bytes 4n
 * to 4n+3.
 */
#include "common/link/ReplyPacket.h"

#include "common/link/ByteOrder.h"

#include <algorithm>
#include <stdexcept>

namespace kestryl::link {

namespace {

// Word indices, not byte offsets: kR5Word 7 covers bytes 28 to 31.
constexpr std::size_t kMarkerWord = 0;
constexpr std::size_t kCommandWord = 1;
constexpr std::size_t kStatusWord = 2;
constexpr std::size_t kR1Word = 3;
constexpr std::size_t kR2Word = 4;
constexpr std::size_t kR3Word = 5;
constexpr std::size_t kR4Word = 6;
constexpr std::size_t kR5Word = 7;
// Byte 20 is word 5, so the block area covers r3, r4 and r5 (bytes 20 to 31). setBlock rewrites
// those words, and setR3 to setR5 rewrite the block's first 12 bytes, so the call that runs last
// wins.
constexpr std::size_t kBlockOffset = 20;
// 20 + 256 = 276 fits in 512, so the block subspans cannot run past the packet.
static_assert(kBlockOffset + kReplyBlockSize <= kPacketSize);

std::int32_t wordAt(const PacketBytes& bytes, std::size_t word) {
    return readLeI32(bytes, 4 * word);
}

void setWord(PacketBytes& bytes, std::size_t word, std::int32_t value) {
    writeLeI32(bytes, 4 * word, value);
}

} // namespace

ReplyPacket ReplyPacket::answering(const CommandPacket& request) {
    ReplyPacket reply;
    const PacketBytes& source = request.bytes();
    // Only the work area is copied. The remaining bytes stay zero from the value-initialised
    // bytes_, and result words a handler leaves unset read back as the host sent them.
    std::copy(source.begin(), source.begin() + kRequestWorkAreaSize, reply.bytes_.begin());
    // Set after the copy, because word 0 arrived holding the request's own value.
    setWord(reply.bytes_, kMarkerWord, kReplyMarker);
    return reply;
}

ReplyPacket ReplyPacket::fromBytes(PacketView bytes) {
    ReplyPacket reply;
    // The fixed-extent view guarantees exactly kPacketSize bytes, so the copy always fills the
    // whole array.
    std::copy(bytes.begin(), bytes.end(), reply.bytes_.begin());
    return reply;
}

bool ReplyPacket::isValidReplyTo(LinkCommand sent) const {
    // The command check rejects a well-formed reply that answers a different command than the one
    // just sent.
    return marker() == kReplyMarker && commandId() == toId(sent);
}

std::int32_t ReplyPacket::marker() const {
    return wordAt(bytes_, kMarkerWord);
}
std::int32_t ReplyPacket::commandId() const {
    return wordAt(bytes_, kCommandWord);
}
std::int32_t ReplyPacket::status() const {
    return wordAt(bytes_, kStatusWord);
}
std::int32_t ReplyPacket::r1() const {
    return wordAt(bytes_, kR1Word);
}
std::int32_t ReplyPacket::r2() const {
    return wordAt(bytes_, kR2Word);
}
std::int32_t ReplyPacket::r3() const {
    return wordAt(bytes_, kR3Word);
}
std::int32_t ReplyPacket::r4() const {
    return wordAt(bytes_, kR4Word);
}
std::int32_t ReplyPacket::r5() const {
    return wordAt(bytes_, kR5Word);
}

std::span<const std::uint8_t, kReplyBlockSize> ReplyPacket::block() const {
    return std::span<const std::uint8_t>(bytes_).subspan<kBlockOffset, kReplyBlockSize>();
}

void ReplyPacket::setStatus(std::int32_t status) {
    setWord(bytes_, kStatusWord, status);
}
void ReplyPacket::setR1(std::int32_t value) {
    setWord(bytes_, kR1Word, value);
}
void ReplyPacket::setR2(std::int32_t value) {
    setWord(bytes_, kR2Word, value);
}
void ReplyPacket::setR3(std::int32_t value) {
    setWord(bytes_, kR3Word, value);
}
void ReplyPacket::setR4(std::int32_t value) {
    setWord(bytes_, kR4Word, value);
}
void ReplyPacket::setR5(std::int32_t value) {
    setWord(bytes_, kR5Word, value);
}

void ReplyPacket::setBlock(std::span<const std::uint8_t> block) {
    if (block.size() > kReplyBlockSize) {
        throw std::length_error("reply block larger than 256 bytes");
    }
    auto area = std::span<std::uint8_t>(bytes_).subspan(kBlockOffset, kReplyBlockSize);
    // Zeroing first means a short block leaves no old bytes behind. A 100-byte block leaves area
    // bytes 100 to 255 (packet bytes 120 to 275) at zero. An empty span only clears the area.
    std::fill(area.begin(), area.end(), std::uint8_t{0});
    std::copy(block.begin(), block.end(), area.begin());
}

} // namespace kestryl::link
