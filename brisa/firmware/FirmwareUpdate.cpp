/*
 * Decides whether an update may be sent and then receives and installs it. acceptUpdate encodes
 * the target in its reply status, and receiveAndInstall decodes it back, so the same value must be
 * passed from one to the other. Program images are installed on the calling thread; FPGA images
 * are handed to the FpgaWriter thread.
 */
#include "brisa/firmware/FirmwareUpdate.h"

#include "brisa/CameraState.h"
#include "brisa/board/FlashPortRegisters.h"
#include "brisa/firmware/ImageReceiver.h"
#include "brisa/firmware/ProgramInstaller.h"
#include "brisa/services/DebugOutput.h"
#include "common/link/LinkStatus.h"

namespace brisa::firmware {

FirmwareUpdate::FirmwareUpdate(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel, UsbFifo& fifo,
                               FirmwareUpdateStatus& status)
    : board_(board), debug_(debug), fifo_(fifo), writer_(board, debug, panel, status) {}

int32_t FirmwareUpdate::acceptUpdate(int state, int32_t target, int32_t size) const {
    // An update is only accepted in the kReady or kRecd state.
    if (state != kReady && state != kRecd) {
        return kestryl::link::LINK_BUSY;
    }
    if (target < kProgramTarget || target > kLastFpgaTarget) {
        return kestryl::link::LINK_FAILED;
    }
    // An image that cannot fit its destination is refused before it is sent.
    const int64_t limit =
        target == kProgramTarget ? kMaxProgramImageBytes : static_cast<int64_t>(spiflash::kBytes);
    if (size < 0 || size > limit) {
        debug_.print("Firmware image of %d bytes refused\r\n", static_cast<int>(size));
        return kestryl::link::LINK_FAILED;
    }
    // For example, target 2 gives status 1004.
    return kFirstSendStatus + target;
}

void FirmwareUpdate::receiveAndInstall(int32_t replyStatus, int32_t size) {
    // This reverses the encoding of acceptUpdate: 1004 gives target 2.
    const int target = replyStatus - kFirstSendStatus;
    ImageReceiver receiver(fifo_, debug_);
    ReceivedImage image = receiver.receive(static_cast<size_t>(size));
    // A failed program image only prints an error and does not touch the writer's status word.
    if (target == kProgramTarget) {
        if (!image.complete) {
            debug_.print("FIRMWARE UPGRADE ERROR\r\n");
            return;
        }
        installProgramImage(board_.flashFolder(), image.bytes, debug_);
        return;
    }
    if (!image.complete) {
        // An incomplete FPGA image still ends through the writer, so the status word, lamps and
        // beep report the failure.
        writer_.reportFailure(target); // nothing is flashed
        return;
    }
    // The image buffer is moved to the writer thread without copying.
    writer_.start(target, std::move(image.bytes));
}

} // namespace brisa::firmware
