/*
 * Restarts the camera by starting the board watchdog, and handles a hang by printing memory FPGA
 * status registers before restarting.
 */
#include "brisa/services/Restart.h"

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

void Restart::restart(uint32_t waitMs) {
    debug_.print("Restarting Camera Firmware...\r\n");
    // pending_ is set before the watchdog starts and is never cleared here, so pending() stays
    // true from the first restart on.
    pending_ = true;
    board_.startWatchdog(waitMs);
}

void Restart::hang() {
    const uint16_t capture = board_.readFpga(Fpga::Memory, reg::kMemCaptureStatus);
    const uint16_t dma = board_.readFpga(Fpga::Memory, reg::kMemDmaStatus);
    const uint16_t arbiter = board_.readFpga(Fpga::Memory, reg::kMemArbiterStatus);
    const uint16_t commander = board_.readFpga(Fpga::Memory, reg::kMemCommanderStatus);
    // Each label comes from masking the register and comparing it with one expected state; any
    // other value prints CaptureHang or Other.
    debug_.print("CAPSTAT         %04x %s\r\n", capture,
                 (capture & 0xFF0F) == 0x100 ? "CaptureDone" : "CaptureHang");
    debug_.print("DMASTAT         %04x %s\r\n", dma,
                 (dma & 0x0FF0) == 0x120 ? "DMA WaitingForData" : "Other");
    debug_.print("ARBSTAT         %04x %s\r\n", arbiter,
                 (arbiter & 0x3F) == 0x25 ? "Arbiter DmaWaitForRead" : "Other");
    debug_.print("CMRSTAT         %04x %s\r\n", commander,
                 (commander & 0x0F0F) == 0x303 ? "Commander Waiting" : "Other");
    // The three read-address registers print high word first, as one 48-bit hex value.
    debug_.print("DMAADDR %04x%04x%04x\r\n", board_.readFpga(Fpga::Memory, reg::kMemReadAddr2),
                 board_.readFpga(Fpga::Memory, reg::kMemReadAddr1),
                 board_.readFpga(Fpga::Memory, reg::kMemReadAddr0));
    // The short kHangWaitMs wait is used, then the loop below polls the watchdog every 1 ms.
    restart(kHangWaitMs);
    // Stop serving: nothing but the watchdog ends this.
    while (!board_.watchdogExpired()) {
        board_.delayMs(1);
    }
}

} // namespace brisa
