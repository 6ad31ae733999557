// View: live frames into slot 0, entering view, the return to ready, capturing the reference frame.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>

#include "brisa/CameraControl.h"
#include "brisa/CameraState.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/DmaQueue.h"

namespace brisa {

namespace {

constexpr uint32_t kViewMinTimeoutMs = 1000;
constexpr uint32_t kReturnMinTimeoutMs = 5000;
constexpr uint32_t kDmaTimeoutMs = 20000;

} // namespace

bool CVmMgr::captureViewFrame(int seg) {
    const int s = segmentExists(seg) ? seg : 0;
    Record& view = slots_[0];
    Record& settingsSlot = slots_[size_t(s)];
    stopCapture();
    loadPostCount(uint32_t(std::max(view.frameCapacity - 1, 0)));
    applyAll(settingsSlot);
    const uint32_t F = frameSize(s);
    loadRing(view.ringBaseAddress, view.ringBaseAddress + uint64_t(view.frameCapacity) * F);
    const uint32_t start = board().milliseconds();
    startCapture(true);
    const uint32_t expected =
        settingsSlot.fps > 0 ? uint32_t(double(view.frameCapacity) / settingsSlot.fps * 1200.0) : 0;
    const bool complete = waitForCapture(std::max(expected, kViewMinTimeoutMs));
    if (!complete) {
        debug_.print("VmCaptureViewFrame: Capture incomplete after %.2f second time out\r\n",
                     double(board().milliseconds() - start) / 1000.0);
    }
    stopCapture();
    return complete && !videoMemoryFault("VmCaptureViewFrame");
}

int32_t CVmMgr::enterView(int seg) {
    const int s = segmentExists(seg) ? seg : 0;
    control_.setActiveSegment(s);
    applySlot(s);
    control_.changeState(kView);
    return 0;
}

void CVmMgr::returnToReady(int seg) {
    CameraControl& control = control_;
    if (control.state() == kRec) {
        control.requestStop();
        return;
    }
    if (control.state() == kArm) {
        runPendingDma();
        const uint32_t savedPost = readPostCount();
        loadPostCount(20);
        trigger();
        const uint32_t timeoutMs =
            std::max(expectedCaptureTimeMs(control.activeSegment()), kReturnMinTimeoutMs);
        if (!waitForCapture(timeoutMs))
            debug_.print("CamReturnToReady: Capture incomplete after %d second time out\r\n",
                         int(timeoutMs / 1000));
        loadPostCount(savedPost);
    }
    const uint16_t doubleExposure = readImg(reg::kImgDoubleExposure);
    writeImg(reg::kImgDoubleExposure, uint16_t(doubleExposure | 0x2));
    board().delayMs(10);
    writeImg(reg::kImgDoubleExposure, uint16_t(doubleExposure & ~0x2));
    const uint16_t imageControl = readImg(reg::kImgControl);
    writeImg(reg::kImgControl, uint16_t(imageControl | 0x4));
    board().delayUs(5);
    writeImg(reg::kImgControl, uint16_t(imageControl & ~0x4));
    board().delayMs(55);
    captureViewFrame(seg);
    control.changeState(kReady);
}

void CVmMgr::runPendingDma() {
    while (dma_.hasPending()) {
        const int32_t result = dma_.runFirstPending(kDmaTimeoutMs);
        if (result < 0)
            debug_.print("DMA transfer timed out, error code = %d\r\n", result);
    }
}

int32_t CVmMgr::captureReferenceFrame() {
    log("Capture reference frame...\n\r");
    const bool captured = captureViewFrame(0);
    control_.changeState(kReady);
    if (!captured)
        return -1; // the reference in use stays
    return reference_.takeFromVideoMemory(slots_[0].ringBaseAddress);
}

void CVmMgr::clearReferenceFrame() {
    reference_.clear();
}

int32_t CVmMgr::referenceUploadChunk(int32_t offset, std::span<const uint8_t> block) {
    return reference_.uploadChunk(offset, block);
}

} // namespace brisa
