/*
 * Converts LinkDateTime between its packed word form and its 16-byte record form. toWords and
 * fromWords pair the eight fields two to a 32-bit word, with the first field of each pair in the
 * low half. writeTo and readFrom store the fields as eight little-endian 16-bit values in
 * declaration order.
 */
#include "common/link/LinkDateTime.h"

#include "common/link/ByteOrder.h"

namespace kestryl::link {

namespace {

// The shift is done in unsigned arithmetic, so a high half of 0x8000 or more sets the sign bit
// without overflow; year 2024, month 3 gives 0x000307E8.
std::int32_t packPair(std::uint16_t low, std::uint16_t high) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) |
                                     (static_cast<std::uint32_t>(high) << 16));
}

// Converting to unsigned first keeps the split exact for negative words.
std::uint16_t lowHalf(std::int32_t word) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(word) & 0xFFFFu);
}

std::uint16_t highHalf(std::int32_t word) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(word) >> 16);
}

} // namespace

std::array<std::int32_t, 4> LinkDateTime::toWords() const {
    return {packPair(year, month), packPair(dayOfWeek, day), packPair(hour, minute),
            packPair(second, millisecond)};
}

LinkDateTime LinkDateTime::fromWords(std::int32_t w1, std::int32_t w2, std::int32_t w3, std::int32_t w4) {
    LinkDateTime time;
    time.year = lowHalf(w1);
    time.month = highHalf(w1);
    time.dayOfWeek = lowHalf(w2);
    time.day = highHalf(w2);
    time.hour = lowHalf(w3);
    time.minute = highHalf(w3);
    time.second = lowHalf(w4);
    time.millisecond = highHalf(w4);
    return time;
}

void LinkDateTime::writeTo(std::span<std::uint8_t, kSize> bytes) const {
    const std::array<std::uint16_t, 8> values = {year, month,  dayOfWeek, day,
                                                 hour, minute, second,    millisecond};
    // Writes at offsets 0, 2, ..., 14, the same fixed offsets readFrom reads.
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeLe16(bytes, 2 * i, values[i]);
    }
}

LinkDateTime LinkDateTime::readFrom(std::span<const std::uint8_t, kSize> bytes) {
    LinkDateTime time;
    time.year = readLe16(bytes, 0);
    time.month = readLe16(bytes, 2);
    time.dayOfWeek = readLe16(bytes, 4);
    time.day = readLe16(bytes, 6);
    time.hour = readLe16(bytes, 8);
    time.minute = readLe16(bytes, 10);
    time.second = readLe16(bytes, 12);
    time.millisecond = readLe16(bytes, 14);
    return time;
}

} // namespace kestryl::link
