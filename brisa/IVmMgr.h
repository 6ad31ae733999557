#pragma once
// What the main loop and the control and hardware commands need from the video
// memory manager (segments, arming, capture bookkeeping). The manager itself
// is brisa/vmmgr/CVmMgr, its commands brisa/handlers/VmHandlers.cpp.
//
// Threading: main thread only; arming and segment creation take the manager's
// own lock where the FPGA writer thread could interleave.

#include <cstdint>
#include <span>

namespace brisa {

class IVmMgr {
public:
    virtual ~IVmMgr() = default;

    // Power-on: rebuild the segments from the descriptor file (0), or a
    // negative status when the file is missing or invalid.
    virtual int32_t createSegmentsFromStore() = 0;
    // Fresh segment control (command 61 and the power-on fallback).
    virtual void initSegControl() = 0;
    // Allocates the transfer and reference buffers (one full-sensor frame each).
    virtual void allocateBuffers() = 0;

    // 1 re-arm after each recording, 2 single recording, 64 gated recording.
    virtual int triggerArmMode() const = 0;
    virtual bool segmentExists(int seg) const = 0;
    virtual bool segmentHasRecording(int seg) const = 0;

    // Automatic segment selection; 0 means none.
    virtual int selectSegmentToArm() = 0;
    // Arms a segment (the arm sequence ends with camera state ARM). 0 or -1.
    virtual int32_t armSegment(int seg) = 0;
    // Software trigger in ARM (state becomes REC); logs and does nothing otherwise.
    virtual void trigger() = 0;
    virtual void recordTriggerTime(int seg) = 0;
    // Capture completed in REC: trigger address, frame counter, recorded flag.
    virtual void completeRecording(int seg) = 0;
    // Expected capture time of the segment in milliseconds.
    virtual uint32_t expectedCaptureTimeMs(int seg) const = 0;
    // Frame size in bytes of a segment (0 for an invalid area of interest).
    virtual uint32_t frameSize(int seg) const = 0;

    // Processor-side transfer buffer: the source of every 1001 data stream.
    virtual std::span<uint8_t> transferBuffer() = 0;
    // Reads bytes of video memory (byte address) into the transfer
    // buffer through the read port; returns the count read (at most the
    // buffer size).
    virtual uint32_t readVideoMemoryToTransferBuffer(uint64_t byteAddress, uint32_t bytes) = 0;
};

} // namespace brisa
