/*
 * Reads and writes the camera's I2C EEPROM through the board and computes the settings CRC. A read
 * is one address-setting write followed by a single read transfer. write() splits data into
 * single-byte and whole-page chunks, and writeChunk() sends each one as address plus data.
 * waitForAcknowledge() then confirms each chunk by repeating empty writes until the board reports
 * success or the timeout passes.
 */
#include "brisa/settings/Nvram.h"

#include <algorithm>
#include <vector>
#include <zlib.h>

#include "brisa/board/ICameraBoard.h"

namespace brisa {

uint32_t settingsCrc(std::span<const uint8_t> bytes) {
    // The inner call gives zlib's starting CRC value, so the result covers these bytes alone; the
    // length is cast to uInt.
    return uint32_t(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

int32_t Nvram::read(uint32_t address, std::span<uint8_t> out) {
    // Only the low 16 bits of the address are sent, high byte first; bits above 15 are dropped.
    const uint8_t setAddress[2] = {uint8_t(address >> 8), uint8_t(address)};
    if (board_.i2cWrite(kWriteAddress, setAddress) != 0)
        return -1;
    return board_.i2cRead(kReadAddress, out) == 0 ? 0 : -1;
}

bool Nvram::waitForAcknowledge() {
    const uint32_t start = board_.milliseconds();
    for (;;) {
        if (board_.i2cWrite(kWriteAddress, {}) == 0)
            return true;
        // Unsigned subtraction keeps the elapsed time right even when the millisecond counter
        // wraps round.
        if (board_.milliseconds() - start > kAckTimeoutMs)
            return false;
        board_.delayMs(1);
    }
}

int32_t Nvram::writeChunk(uint32_t address, std::span<const uint8_t> data) {
    std::vector<uint8_t> transfer;
    transfer.reserve(2 + data.size());
    transfer.push_back(uint8_t(address >> 8));
    transfer.push_back(uint8_t(address));
    transfer.insert(transfer.end(), data.begin(), data.end());
    if (board_.i2cWrite(kWriteAddress, transfer) != 0)
        return -1;
    return waitForAcknowledge() ? 0 : -1;
}

// Example: the 216-byte record at address 0 skips the leading step and goes out as 6 pages (192
// bytes), then 24 single bytes. Four bytes at address 216 become four single-byte writes, because
// the page boundary is 8 bytes away.
int32_t Nvram::write(uint32_t address, std::span<const uint8_t> data) {
    size_t done = 0;
    uint32_t a = address;
    // Leading single bytes up to a page boundary. Unaligned starts below 32 are aligned too:
    // a page write that crosses a page boundary would wrap inside the page and corrupt it.
    if (a > 31 || a % kPageBytes != 0) {
        const uint32_t toBoundary = kPageBytes - a % kPageBytes;
        const size_t lead = std::min<size_t>(toBoundary, data.size());
        for (size_t i = 0; i < lead; ++i, ++a, ++done)
            if (writeChunk(a, data.subspan(done, 1)) != 0)
                return -1;
    }
    const size_t remaining = data.size() - done;
    if (remaining >= 33) {
        const size_t pages = remaining / kPageBytes;
        for (size_t p = 0; p < pages; ++p, a += kPageBytes, done += kPageBytes)
            if (writeChunk(a, data.subspan(done, kPageBytes)) != 0)
                return -1;
    }
    for (; done < data.size(); ++a, ++done)
        if (writeChunk(a, data.subspan(done, 1)) != 0)
            return -1;
    return 0;
}

} // namespace brisa
