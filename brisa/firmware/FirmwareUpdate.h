#pragma once
// Firmware update of the camera: command 59 decides whether an image may come,
// the main loop then receives it as firmware blocks, and it is either stored as
// the camera program for the next boot (target 0) or handed to the FPGA writer
// thread (targets 1 to 3: CPU, memory and image FPGA).
//
// Threading: main thread; the FPGA writer runs its own thread (FpgaWriter.h).
// The object belongs to the camera program and ends before the board and the
// services it was given do.

#include <cstdint>

#include "brisa/firmware/FpgaWriter.h"

namespace brisa {
class UsbFifo;
}

namespace brisa::firmware {

class FirmwareUpdate {
public:
    static constexpr int kProgramTarget = 0;
    static constexpr int kLastFpgaTarget = 3;
    static constexpr int32_t kFirstSendStatus = 1002; // 1002 + target
    // The flash file system holds program images far below this.
    static constexpr int32_t kMaxProgramImageBytes = 64 << 20;

    // The image arrives through `fifo`; the FPGA writer drives the board's
    // flash ports, the front panel and the update status word.
    FirmwareUpdate(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel, UsbFifo& fifo,
                   FirmwareUpdateStatus& status);

    // Reply status for UpdateFirmware(target, size) in the given camera state.
    int32_t acceptUpdate(int state, int32_t target, int32_t size) const;
    // Receives and installs the image announced by reply status 1002..1005.
    void receiveAndInstall(int32_t replyStatus, int32_t size);

private:
    ICameraBoard& board_;
    DebugOutput& debug_;
    UsbFifo& fifo_;
    FpgaWriter writer_;
};

} // namespace brisa::firmware
