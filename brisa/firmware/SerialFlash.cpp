/*
 * Drives a serial flash chip by sending command bytes over the port between begin and end, with
 * each pair framing one command. Every erase and program first sends its own write-enable command
 * and then polls the status. A modifying call therefore returns only when the chip is idle or the
 * poll limit runs out. The tick callback runs once per 1024 bytes read or status polls, so the
 * caller can update progress during long operations.
 */
#include "brisa/firmware/SerialFlash.h"

#include "brisa/board/FlashPortRegisters.h"

namespace brisa::firmware {

namespace sf = brisa::spiflash;

namespace {
constexpr uint32_t kTickEveryReads = 1024;
}

void SerialFlash::writeEnable() {
    port_.begin();
    port_.exchange(sf::kWriteEnable);
    port_.end();
}

void SerialFlash::sendAddress(uint32_t address) {
    // The address goes out as three bytes, most significant first, and the top byte of the 32-bit
    // value is dropped: 0x0FFF00 sends 0x0F, 0xFF, 0x00.
    port_.exchange(static_cast<uint8_t>(address >> 16));
    port_.exchange(static_cast<uint8_t>(address >> 8));
    port_.exchange(static_cast<uint8_t>(address));
}

bool SerialFlash::waitReady() {
    // One read-status command; the chip repeats its status in every byte.
    port_.begin();
    port_.exchange(sf::kReadStatus);
    bool ready = false;
    for (uint32_t i = 0; i < kMaxStatusReads; ++i) {
        // Clocking out 0xFF returns the next status byte, and a clear busy bit means the erase or
        // program has finished.
        if ((port_.exchange(0xFF) & sf::kStatusBusy) == 0) {
            ready = true;
            break;
        }
        // i % 1024 == 1023 fires after reads 1024, 2048 and so on, and only when a tick callback
        // was given.
        if (i % kTickEveryReads == kTickEveryReads - 1 && tick_) {
            tick_();
        }
    }
    port_.end();
    return ready;
}

bool SerialFlash::chipErase() {
    writeEnable();
    port_.begin();
    port_.exchange(sf::kChipErase);
    port_.end();
    return waitReady();
}

bool SerialFlash::sectorErase(uint32_t address) {
    writeEnable();
    port_.begin();
    port_.exchange(sf::kSectorErase);
    sendAddress(address);
    port_.end();
    return waitReady();
}

bool SerialFlash::pageProgram(uint32_t address, std::span<const uint8_t> page) {
    writeEnable();
    port_.begin();
    port_.exchange(sf::kPageProgram);
    sendAddress(address);
    for (const uint8_t byte : page) {
        port_.exchange(byte);
    }
    port_.end();
    return waitReady();
}

void SerialFlash::read(uint32_t address, std::span<uint8_t> out) {
    port_.begin();
    port_.exchange(sf::kRead);
    sendAddress(address);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = port_.exchange(0xFF);
        if (i % kTickEveryReads == kTickEveryReads - 1 && tick_) {
            tick_();
        }
    }
    port_.end();
}

} // namespace brisa::firmware
