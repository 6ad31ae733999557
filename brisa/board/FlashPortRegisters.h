#pragma once
// The serial-flash port every FPGA offers for its configuration flash, and the
// serial-flash commands the camera program sends through it.
//
// Each FPGA window holds the same three 16-bit registers:
//   control        bit-banged SPI lines: bit 0 clock, bit 1 chip select
//                  (active low), bit 2 data out, bit 3 data in (read only)
//   bridge status  SPI bridge: reads back 16 after a write of 0 when a bridge
//                  is fitted; bit 0 is set while a byte is being exchanged
//   bridge data    SPI bridge: a write starts the exchange of one byte, a read
//                  returns the byte received in that exchange

#include <cstddef>
#include <cstdint>

namespace brisa::flashport {

constexpr uint32_t kControl = 0x070;
constexpr uint32_t kBridgeStatus = 0x072;
constexpr uint32_t kBridgeData = 0x074;

constexpr uint16_t kClock = 1u << 0;
constexpr uint16_t kChipSelectHigh = 1u << 1; // high: deselected
constexpr uint16_t kDataOut = 1u << 2;
constexpr uint16_t kDataIn = 1u << 3;

constexpr uint16_t kBridgePresent = 16;
constexpr uint16_t kBridgeBusy = 1u << 0;

constexpr bool isPortRegister(uint32_t offset) {
    return offset == kControl || offset == kBridgeStatus || offset == kBridgeData;
}

} // namespace brisa::flashport

namespace brisa::spiflash {

constexpr size_t kBytes = size_t{1} << 20; // 1 MiB behind every FPGA
constexpr size_t kPageBytes = 256;
constexpr size_t kSectorBytes = 0x10000;

constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kChipErase = 0xC7;
constexpr uint8_t kSectorErase = 0xD8;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kStatusBusy = 1u << 0;
constexpr uint8_t kStatusWriteEnabled = 1u << 1;

} // namespace brisa::spiflash
