#pragma once
// The camera program's end of an FPGA's serial-flash port: chip select with
// its pauses, and byte exchange through the SPI bridge when the FPGA has one,
// otherwise by driving the SPI lines bit by bit (1 us per half clock, most
// significant bit first).
//
// Threading: used by the FPGA writer thread only; the main loop keeps away from
// the FPGAs while an image is written.

#include <cstdint>

#include "brisa/board/ICameraBoard.h"

namespace brisa::firmware {

class ConfigFlashPort {
public:
    ConfigFlashPort(ICameraBoard& board, Fpga fpga) : board_(board), fpga_(fpga) {}

    // Writes 0 to the bridge status register and reads it back: 16 means a
    // bridge is fitted. Decides how bytes are exchanged from then on.
    bool probeBridge();
    bool hasBridge() const { return bridge_; }

    void begin(); // 1 us pause, chip select active
    void end();   // chip select inactive, 1 us pause
    uint8_t exchange(uint8_t out);

    // Bound on the bridge's busy bit, so a stuck bridge cannot hang the writer.
    static constexpr int kBridgeWaitReads = 1000000;

private:
    uint8_t exchangeBridge(uint8_t out);
    uint8_t exchangeBitBanged(uint8_t out);

    ICameraBoard& board_;
    Fpga fpga_;
    bool bridge_ = false;
};

} // namespace brisa::firmware
