#pragma once

// The camera's date and time: eight 16-bit values. In records it takes 16 bytes; in command and
// reply words it is packed two values per word, low half first (GetTriggerTime, SetClock,
// GetClockTime).

#include <array>
#include <cstdint>
#include <span>

namespace kestryl::link {

struct LinkDateTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;

    static constexpr std::size_t kSize = 16;

    // Four words: (month << 16 | year), (day << 16 | dayOfWeek), (minute << 16 | hour),
    // (millisecond << 16 | second).
    std::array<std::int32_t, 4> toWords() const;
    static LinkDateTime fromWords(std::int32_t w1, std::int32_t w2, std::int32_t w3, std::int32_t w4);

    void writeTo(std::span<std::uint8_t, kSize> bytes) const;
    static LinkDateTime readFrom(std::span<const std::uint8_t, kSize> bytes);

    bool operator==(const LinkDateTime&) const = default;
};

} // namespace kestryl::link
