/*
 * Checks the layer below the camera process: the settings CRC against the standard CRC-32 check
 * value, how Nvram splits writes into page writes and single-byte writes on a simulated EEPROM,
 * and the text forms of DAC values and serial numbers. The EEPROM test keeps its board state in a
 * per-process temp folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <numeric>
#include <string>
#include <unistd.h>

#include "brisa/board/sim/MemoryHostLink.h"
#include "brisa/board/sim/SimBoard.h"
#include "brisa/settings/Nvram.h"
#include "brisa/settings/SettingsRecordRules.h"

using namespace brisa;

TEST(SettingsCrc, IsTheIeeeCrc32) {
    const std::string check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
    EXPECT_EQ(
        settingsCrc(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(check.data()), check.size())),
        0xCBF43926u);
}

TEST(Nvram, PageRulesOnTheSimulatedEeprom) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("brisa_settings_nvram_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        sim::SimBoardConfig config;
        config.stateDir = dir;
        config.virtualTime = true;
        sim::SimBoard::Parts parts;
        parts.link = std::make_unique<sim::MemoryHostLink>();
        sim::SimBoard board(config, std::move(parts));
        Nvram nvram(board);

        std::array<uint8_t, 216> record{};
        std::iota(record.begin(), record.end(), uint8_t(1));
        ASSERT_EQ(nvram.write(0, record), 0);
        // The counts add up as 6 pages of 32 bytes plus 24 single bytes: 6 * 32 + 24 = 216.
        EXPECT_EQ(board.eeprom().pageWrites(), 6u);
        EXPECT_EQ(board.eeprom().byteWrites(), 24u);
        const std::array<uint8_t, 4> crc = {0xDE, 0xAD, 0xBE, 0xEF};
        ASSERT_EQ(nvram.write(216, crc), 0);
        EXPECT_EQ(board.eeprom().pageWrites(), 6u);
        EXPECT_EQ(board.eeprom().byteWrites(), 28u) << "the CRC goes as four single bytes";

        std::array<uint8_t, 220> back{};
        ASSERT_EQ(nvram.read(0, back), 0);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
        EXPECT_TRUE(std::equal(crc.begin(), crc.end(), back.begin() + 216));

        // An unaligned write below address 32 must not wrap inside a page.
        std::array<uint8_t, 40> piece{};
        piece.fill(0x5A);
        // Bytes 5 to 44 must become 0x5A while the rest of the first 64 keep the iota record,
        // whose byte i is i + 1.
        ASSERT_EQ(nvram.write(5, piece), 0);
        std::array<uint8_t, 64> check{};
        ASSERT_EQ(nvram.read(0, check), 0);
        for (size_t i = 0; i < 64; ++i) {
            const uint8_t expected = (i >= 5 && i < 45) ? 0x5A : record[i];
            EXPECT_EQ(check[i], expected) << "byte " << i;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(SettingsRecordRules, DacTextsAndSerialText) {
    // A zeroed record gets the default DAC table as four-digit texts that must read back to the
    // same values; 0x56789ABC prints as twelve upper-case hex digits padded with zeros.
    kestryl::link::CameraSettingsRecord r{};
    writeDacTexts(kDefaultDacTable, r);
    EXPECT_EQ(std::string(r.dacSettings[0].data(), 4), "0350");
    EXPECT_EQ(std::string(r.dacSettings[9].data(), 4), "1000");
    const DacTable back = readDacTexts(r);
    for (int i = 0; i < kDacChannels; ++i)
        EXPECT_EQ(back[size_t(i)], kDefaultDacTable[size_t(i)]);
    EXPECT_EQ(serialNumberText(0x56789ABCull), "000056789ABC");
}
