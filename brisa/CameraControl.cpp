/*
 * Holds the camera state and sync settings and mirrors each change onto the board. changeState
 * runs the enter-ARM callback, feeds the status queue, sets the lamps and refreshes the sync
 * output bit. noteCommandArrived and nextStatusForHost work as a pair: the first poll after a
 * silence resets the queue to the current state.
 */
#include "brisa/CameraControl.h"

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"

namespace brisa {

CameraControl::CameraControl(ICameraBoard& board) : board_(board) {}

void CameraControl::changeState(int newState) {
    // This test reads the old state_, so it must come before the assignment; a change from ARM to
    // ARM does not store the settings again.
    if (newState == kArm && state_ != kArm && onEnterArm_) {
        onEnterArm_(activeSegment_);
    }
    state_ = newState;
    if (queueActive_) {
        queue_.push(newState);
    }
    board_.gpioDrive(gpio::kLampArm, newState == kArm);
    board_.gpioDrive(gpio::kLampRec, newState == kRec);
    driveSyncOutput();
}

void CameraControl::driveSyncOutput() {
    if (syncOutputMode_ != 4) {
        return;
    }
    // Read-modify-write, so that the other bits of the CPU control register keep their values.
    const uint16_t control = board_.readFpga(Fpga::Cpu, reg::kCpuControl);
    const uint16_t updated = state_ == kArm ? static_cast<uint16_t>(control | reg::kCpuControlSyncOut)
                                            : static_cast<uint16_t>(control & ~reg::kCpuControlSyncOut);
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl, updated);
}

bool CameraControl::takeStopRequest() {
    const bool requested = stopRequest_;
    stopRequest_ = false;
    return requested;
}

void CameraControl::setExternalSyncMode(int mode) {
    // Example: mode 3 is kept, while mode 7 or -1 becomes 0.
    externalSyncMode_ = (mode >= 0 && mode <= 3) ? mode : 0;
    board_.gpioDrive(gpio::kExtSyncIndicator, externalSyncMode_ != 1);
}

void CameraControl::setSyncOutputMode(int mode) {
    syncOutputMode_ = (mode == 0 || mode == 1 || mode == 4) ? mode : 0;
    driveSyncOutput();
}

void CameraControl::noteCommandArrived() {
    if (!queueActive_) {
        reportCurrentOnce_ = true;
    }
    queueActive_ = true;
}

int CameraControl::nextStatusForHost() {
    // This flag is only set when a command ends a silence, so only one poll per silence takes this
    // path.
    if (reportCurrentOnce_) {
        reportCurrentOnce_ = false;
        // States queued before the silence are stale: start again from the
        // current one, so the next poll cannot go back in time.
        queue_.reset(state_);
        return queue_.pop();
    }
    return queue_.pop();
}

} // namespace brisa
