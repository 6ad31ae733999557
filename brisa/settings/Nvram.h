#pragma once
// The camera's NVRAM: an I2C EEPROM (write address 0xA2, read address 0xA3, 16-bit byte
// addresses high byte first, 32-byte write pages). Holds the settings record with its CRC and
// the host's user data area.
//
// Threading: main thread only.

#include <cstdint>
#include <span>

namespace brisa {

class ICameraBoard;

class Nvram {
public:
    static constexpr uint8_t kWriteAddress = 0xA2;
    static constexpr uint8_t kReadAddress = 0xA3;
    static constexpr uint32_t kPageBytes = 32;
    static constexpr uint32_t kAckTimeoutMs = 200;
    static constexpr uint32_t kRecordAddress = 0;
    static constexpr uint32_t kCrcAddress = 216;
    static constexpr uint32_t kUserDataAddress = 6144;
    static constexpr uint32_t kUserDataBytes = 1024;

    explicit Nvram(ICameraBoard& board) : board_(board) {}

    // Sets the address, then reads all bytes in one transfer. 0 or -1.
    int32_t read(uint32_t address, std::span<uint8_t> out);
    // Single bytes up to the next page boundary, whole pages, then single bytes; every write is
    // followed by an acknowledge poll of at most 200 ms. 0 or -1.
    int32_t write(uint32_t address, std::span<const uint8_t> data);

private:
    int32_t writeChunk(uint32_t address, std::span<const uint8_t> data);
    bool waitForAcknowledge();

    ICameraBoard& board_;
};

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial 0xFFFFFFFF, final complement).
uint32_t settingsCrc(std::span<const uint8_t> bytes);

} // namespace brisa
