#pragma once
// The camera state holder: state with its single change routine, active
// segment, stop request, sync modes, video output, and the status queue with
// the host activity flags.
//
// Threading: main thread only, except the status queue (internally locked).

#include <cstdint>
#include <functional>

#include "brisa/CameraState.h"
#include "brisa/StatusQueue.h"

namespace brisa {

class ICameraBoard;

class CameraControl {
public:
    // onEnterArm runs when ARM is entered from another state (stores the
    // armed segment's settings); it is set once the settings store exists.
    explicit CameraControl(ICameraBoard& board);

    void setEnterArmAction(std::function<void(int seg)> action) { onEnterArm_ = std::move(action); }

    int state() const { return state_; }
    // The one routine every state change goes through: settings on entering
    // ARM, status queue, ARM/REC lamps, sync output in sync output mode 4.
    void changeState(int newState);

    int activeSegment() const { return activeSegment_; }
    void setActiveSegment(int seg) { activeSegment_ = seg; }

    void requestStop() { stopRequest_ = true; }
    // Returns the stop request and clears it.
    bool takeStopRequest();

    int externalSyncMode() const { return externalSyncMode_; }
    // Values outside 0..3 become 0; drives the external sync indicator line.
    void setExternalSyncMode(int mode);
    int syncOutputMode() const { return syncOutputMode_; }
    // 0, 1 and 4 are kept, anything else becomes 0.
    void setSyncOutputMode(int mode);
    bool videoOutputOn() const { return videoOutputOn_; }
    void setVideoOutput(bool on) { videoOutputOn_ = on; }

    // Host activity: the queue records state changes only while the host polls.
    bool queueActive() const { return queueActive_; }
    void deactivateQueue() { queueActive_ = false; }
    // A command arrived: after a silence the next GetStatus(0) reports the
    // current state directly.
    void noteCommandArrived();
    // GetStatus(0): the current state once after a silence, else the next
    // queued state.
    int nextStatusForHost();

private:
    void driveSyncOutput();

    ICameraBoard& board_;
    std::function<void(int)> onEnterArm_;
    StatusQueue queue_;
    int state_ = kReady;
    int activeSegment_ = 0;
    bool stopRequest_ = false;
    int externalSyncMode_ = 0;
    int syncOutputMode_ = 4;
    bool videoOutputOn_ = false;
    bool queueActive_ = false;
    bool reportCurrentOnce_ = false;
};

} // namespace brisa
