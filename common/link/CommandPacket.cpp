/*
 * Builds and reads the command packet, in which each field is a little-endian int32 at 4 × its
 * word index, written by setWord and read by wordAt. makeShort fills words 0 to 7. makeLong reuses
 * makeLongWithoutBlock for words 0 to 4 and then copies the block from byte 20. The accessors read
 * words straight from the stored bytes, so a packet made by fromBytes reports whatever its sender
 * put there.
 */
#include "common/link/CommandPacket.h"

#include "common/link/ByteOrder.h"

#include <algorithm>
#include <stdexcept>

namespace kestryl::link {

namespace {

// Word positions of the command packet.
constexpr std::size_t kMarkerWord = 0;
constexpr std::size_t kCommandWord = 1;
constexpr std::size_t kReservedWord = 2;
constexpr std::size_t kP1Word = 3;
constexpr std::size_t kP2Word = 4;
constexpr std::size_t kP3Word = 5;
constexpr std::size_t kP4Word = 6;
constexpr std::size_t kP5Word = 7;
// The block begins right after p2, word 4, at byte 20; in the long form, p3 to p5 therefore read
// block bytes.
static_assert(kLongBlockOffset == 4 * (kP2Word + 1));

bool isAoiCommand(LinkCommand command) {
    return command == LinkCommand::SetAoi || command == LinkCommand::GetAoi;
}

std::int32_t wordAt(const PacketBytes& bytes, std::size_t word) {
    return readLeI32(bytes, 4 * word);
}

void setWord(PacketBytes& bytes, std::size_t word, std::int32_t value) {
    writeLeI32(bytes, 4 * word, value);
}

} // namespace

CommandPacket CommandPacket::makeShort(LinkCommand command, const ShortParams& params) {
    CommandPacket packet;
    const bool aoi = isAoiCommand(command);
    // SetAoi and GetAoi get marker 8 and reserved word -1; every other command gets 6 and 0.
    setWord(packet.bytes_, kMarkerWord, aoi ? kAoiCommandMarker : kCommandMarker);
    setWord(packet.bytes_, kCommandWord, toId(command));
    setWord(packet.bytes_, kReservedWord, aoi ? -1 : 0);
    setWord(packet.bytes_, kP1Word, params.p1);
    setWord(packet.bytes_, kP2Word, params.p2);
    setWord(packet.bytes_, kP3Word, params.p3);
    setWord(packet.bytes_, kP4Word, params.p4);
    setWord(packet.bytes_, kP5Word, params.p5);
    return packet;
}

CommandPacket CommandPacket::makeLong(LinkCommand command, std::int32_t p1,
                                      std::span<const std::uint8_t> block) {
    // The size is checked before anything is built, so no truncated packet is ever returned.
    if (block.size() > kLongBlockCapacity) {
        throw std::length_error("command block larger than the camera keeps");
    }
    // p2 carries the block length, so block() on the receiving side returns exactly these bytes.
    CommandPacket packet = makeLongWithoutBlock(command, p1, static_cast<std::int32_t>(block.size()));
    // Bytes after the block keep the zeros of the value-initialised array.
    std::copy(block.begin(), block.end(), packet.bytes_.begin() + kLongBlockOffset);
    return packet;
}

CommandPacket CommandPacket::makeLongWithoutBlock(LinkCommand command, std::int32_t p1, std::int32_t p2) {
    CommandPacket packet;
    // The marker is always 6, even for SetAoi and GetAoi, unlike in makeShort.
    setWord(packet.bytes_, kMarkerWord, kCommandMarker);
    setWord(packet.bytes_, kCommandWord, toId(command));
    setWord(packet.bytes_, kReservedWord, 0);
    setWord(packet.bytes_, kP1Word, p1);
    setWord(packet.bytes_, kP2Word, p2);
    return packet;
}

CommandPacket CommandPacket::fromBytes(PacketView bytes) {
    CommandPacket packet;
    std::copy(bytes.begin(), bytes.end(), packet.bytes_.begin());
    return packet;
}

std::int32_t CommandPacket::marker() const {
    return wordAt(bytes_, kMarkerWord);
}
std::int32_t CommandPacket::commandId() const {
    return wordAt(bytes_, kCommandWord);
}
std::int32_t CommandPacket::reserved() const {
    return wordAt(bytes_, kReservedWord);
}
std::int32_t CommandPacket::p1() const {
    return wordAt(bytes_, kP1Word);
}
std::int32_t CommandPacket::p2() const {
    return wordAt(bytes_, kP2Word);
}
std::int32_t CommandPacket::p3() const {
    return wordAt(bytes_, kP3Word);
}
std::int32_t CommandPacket::p4() const {
    return wordAt(bytes_, kP4Word);
}
std::int32_t CommandPacket::p5() const {
    return wordAt(bytes_, kP5Word);
}

std::span<const std::uint8_t> CommandPacket::block() const {
    const std::int32_t declared = p2();
    // A zero or negative p2 gives an empty span, and larger values are clamped. For example, p2 =
    // 1000 yields bytes 20 to 255.
    const std::size_t length =
        declared <= 0 ? 0 : std::min(static_cast<std::size_t>(declared), kLongBlockCapacity);
    return std::span<const std::uint8_t>(bytes_).subspan(kLongBlockOffset, length);
}

} // namespace kestryl::link
