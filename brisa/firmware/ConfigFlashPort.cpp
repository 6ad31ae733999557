/*
 * Drives one FPGA's flash port through ICameraBoard register accesses. probeBridge should run
 * first: it sets bridge_, which exchange uses to choose between the bridge data register and
 * bit-banged SPI. begin and end bracket each chip-select period.
 */
#include "brisa/firmware/ConfigFlashPort.h"

#include "brisa/board/FlashPortRegisters.h"

namespace brisa::firmware {

namespace fp = brisa::flashport;

bool ConfigFlashPort::probeBridge() {
    // With no bridge the status register echoes the written 0; a bridge answers kBridgePresent
    // instead.
    board_.writeFpga(fpga_, fp::kBridgeStatus, 0);
    bridge_ = board_.readFpga(fpga_, fp::kBridgeStatus) == fp::kBridgePresent;
    // Chip select is left inactive after probing.
    board_.writeFpga(fpga_, fp::kControl, fp::kChipSelectHigh);
    return bridge_;
}

void ConfigFlashPort::begin() {
    board_.delayUs(1);
    // Writing 0 sets chip select active and the clock low.
    board_.writeFpga(fpga_, fp::kControl, 0);
}

void ConfigFlashPort::end() {
    board_.writeFpga(fpga_, fp::kControl, fp::kChipSelectHigh);
    board_.delayUs(1);
}

uint8_t ConfigFlashPort::exchange(uint8_t out) {
    return bridge_ ? exchangeBridge(out) : exchangeBitBanged(out);
}

uint8_t ConfigFlashPort::exchangeBridge(uint8_t out) {
    board_.writeFpga(fpga_, fp::kBridgeData, out);
    // The wait is bounded; after kBridgeWaitReads busy reads, the data register is read anyway.
    for (int i = 0;
         i < kBridgeWaitReads && (board_.readFpga(fpga_, fp::kBridgeStatus) & fp::kBridgeBusy) != 0; ++i) {
    }
    return static_cast<uint8_t>(board_.readFpga(fpga_, fp::kBridgeData));
}

uint8_t ConfigFlashPort::exchangeBitBanged(uint8_t out) {
    uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        // The most significant bit goes first, with data set while the clock is low.
        const uint16_t data = ((out >> bit) & 1) != 0 ? fp::kDataOut : 0;
        board_.writeFpga(fpga_, fp::kControl, data); // clock low, chip select active
        board_.delayUs(1);
        board_.writeFpga(fpga_, fp::kControl, static_cast<uint16_t>(data | fp::kClock));
        board_.delayUs(1);
        // Data-in is sampled after the rising edge and shifted in, so the first bit read ends up
        // as bit 7.
        const bool high = (board_.readFpga(fpga_, fp::kControl) & fp::kDataIn) != 0;
        in = static_cast<uint8_t>((in << 1) | (high ? 1 : 0));
    }
    board_.writeFpga(fpga_, fp::kControl, 0); // clock back low between bytes
    return in;
}

} // namespace brisa::firmware
