#pragma once
// The video memory manager: the 33-slot segment table, video memory accounting, capture
// settings applied to the memory and image FPGAs, arming, triggering, capture completion,
// frame lookup, view and reference frame capture, and the segment descriptor file.
//
// It works through the references it is given: the board, the debug output, the camera
// control object (state, active segment), the DMA queue for frame read-out, the segment
// fields of the settings record and the hardware options found at start-up.
//
// One class, one translation unit per responsibility:
//   CVmMgr.cpp                 construction, queries, slot defaults, segment table set-up
//   CVmMgrSegments.cpp         creating, restoring and choosing segments; the descriptor file
//   CVmMgrCaptureSettings.cpp  AOI, frame rate, shutter, gain, shift, test data -> image FPGA
//   CVmMgrArming.cpp           trigger arm mode, arming, trigger, finished recordings
//   CVmMgrCaptureHardware.cpp  memory FPGA capture sequences and capture waits
//   CVmMgrView.cpp             live view capture, return to ready, reference frame capture
//   CVmMgrReadout.cpp          frame addresses, GetImage and ReadFrames
// with collaborators of their own where the state stands apart: SegmentFile (the descriptor
// file), ReferenceFrame (the reference image and its upload), TransferBuffer (the processor's
// frame buffer), TestData (test patterns) and SegmentMath (the arithmetic of all of them).
//
// Threading: main thread only. Segment creation, restoring and arming also take the
// manager's lock, so their bookkeeping never interleaves with another thread's view of it.

#include <cstdint>
#include <mutex>
#include <span>

#include "brisa/HardwareOptions.h"
#include "brisa/ISegmentSettings.h"
#include "brisa/IViewSegment.h"
#include "brisa/IVmMgr.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/vmmgr/ReferenceFrame.h"
#include "brisa/vmmgr/SegmentFile.h"
#include "brisa/vmmgr/SegmentMath.h"
#include "brisa/vmmgr/TransferBuffer.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"

namespace brisa {

class CameraControl;
class DebugOutput;
class DmaQueue;

static_assert(kSegmentSlots == kestryl::link::kMaxRecordingSegment + 1);

class CVmMgr final : public IVmMgr, public IViewSegment {
public:
    using Record = kestryl::link::SegmentControlRecord;

    // Every reference outlives the manager; `settings` and `options` are only read once the
    // start-up has filled them (power-on load).
    CVmMgr(ICameraBoard& board, DebugOutput& debug, CameraControl& control, DmaQueue& dma,
           ISegmentSettings& settings, const HardwareOptions& options);

    // IVmMgr
    int32_t createSegmentsFromStore() override;
    void initSegControl() override;
    void allocateBuffers() override;
    int triggerArmMode() const override { return armMode_; }
    bool segmentExists(int seg) const override;
    bool segmentHasRecording(int seg) const override;
    int selectSegmentToArm() override;
    int32_t armSegment(int seg) override;
    void trigger() override;
    void recordTriggerTime(int seg) override;
    void completeRecording(int seg) override;
    uint32_t expectedCaptureTimeMs(int seg) const override;
    uint32_t frameSize(int seg) const override;
    std::span<uint8_t> transferBuffer() override { return transfer_.bytes(); }
    uint32_t readVideoMemoryToTransferBuffer(uint64_t byteAddress, uint32_t bytes) override;

    // IViewSegment
    const Record& slot(int seg) const override { return slots_[size_t(seg)]; }
    Record slot0Defaults() const override;
    void resetSlot0() override;
    void loadSlot0FromSettings(const kestryl::link::CameraSettingsRecord& record, bool powerOn) override;
    void applySlot(int seg) override;
    void applyVideoMode(int mode) override;
    int videoMode() const override { return videoMode_; }
    uint32_t segmentCounter() const override { return segmentCounter_; }
    void clearReferenceFrame() override;

    // Segment table.
    const MemoryAccount& memory() const { return memory_; }
    uint64_t bankBoundary() const { return bankBoundary_; }
    int sensorWidth() const;
    int sensorHeight() const;
    uint32_t referenceFrameSize() const;

    // Command level operations (status as the reply carries it).
    int32_t setAoi(int seg, const Aoi& aoi);
    int32_t setFps(int seg, int32_t fps);
    int32_t setShutter(int seg, int32_t shutter);
    int32_t createSegment(int32_t frames);
    void setTriggerArmMode(int32_t mode);
    int32_t setTriggerPosition(int seg, int32_t type, int32_t value);
    int32_t setDigitalShift(int seg, int32_t shift);
    int32_t setGain(int seg, int32_t gain);
    void generateTestData(int32_t enable, int32_t pattern);
    // Command 55: 0, or -1 when no frame could be captured (the reference in use stays).
    int32_t captureReferenceFrame();
    int32_t enterView(int seg);
    void returnToReady(int seg);
    void resetSegmentControl();
    int32_t saveSegmentFile();
    // GetImage: the reply status, byte count, video memory address (8-byte units, 1006 only)
    // and the bytes of a processor data stream (1001 only; valid until the next command).
    struct ImageReply {
        int32_t status = -1;
        uint32_t bytes = 0;
        uint64_t address8 = 0;
        std::span<const uint8_t> stream;
    };
    ImageReply getImage(int seg, int32_t frame, int32_t headerOnly);
    // ReadFrames: queues up to `count` frames from `first`; status of the last, sums and first address.
    struct FramesReply {
        int32_t status = -1;
        uint32_t bytes = 0;
        uint32_t packets = 0;
        uint64_t firstAddress8 = 0;
    };
    FramesReply readFrames(int seg, int32_t first, int32_t count);
    // Reference upload (command 76): first chunk, further chunk, end. Status 0 or -1.
    int32_t referenceUploadChunk(int32_t offset, std::span<const uint8_t> block);

    // The view capture into slot 0's memory with the settings of `seg` (slot 0 when missing).
    // False when it did not complete or its frames could not be stored.
    bool captureViewFrame(int seg);

private:
    ICameraBoard& board() { return board_; }
    ISegmentSettings& settings() { return settings_; }
    void log(const char* text);
    static Aoi aoiOf(const Record& r) { return Aoi{r.aoiTop, r.aoiLeft, r.aoiBottom, r.aoiRight}; }

    // Slot defaults (CVmMgr.cpp).
    Record clearedSlot() const;
    int32_t defaultFps() const;

    // Segments (CVmMgrSegments.cpp).
    int32_t createSegmentLocked(int32_t frames);
    // Why a segment read from the descriptor file is damaged, or nullptr when it is whole.
    const char* storedSegmentFault(const Record& r) const;
    // False for a segment kept from the descriptor file whose memory lies beyond the video
    // memory (only after the stored settings were lost); it is neither read nor armed.
    bool fitsVideoMemory(int seg) const;
    int32_t updateSegmentFile(int slot, uint32_t frames);
    void setSegmentCounter(uint32_t counter);

    // Capture settings into the image FPGA (CVmMgrCaptureSettings.cpp).
    uint32_t lineTimeNs();
    void applyFrameRate(Record& r);
    void applyShutter(const Record& r);
    void applyAoi(const Record& r);
    void applyGain(const Record& r);
    void applyDigitalShift(const Record& r);
    void applyAll(Record& r);

    // Memory FPGA capture sequences (CVmMgrCaptureHardware.cpp).
    void writeMem(uint32_t offset, uint16_t value);
    uint16_t readMem(uint32_t offset);
    void writeImg(uint32_t offset, uint16_t value);
    uint16_t readImg(uint32_t offset);
    void writeMem48(uint32_t firstOffset, uint64_t byteAddress);
    void loadPostCount(uint32_t post);
    uint32_t readPostCount();
    void loadRing(uint64_t ringBase, uint64_t ringEnd);
    uint64_t ringEndOf(int seg, uint32_t frameSize) const;
    uint16_t captureControlBase() const;
    void stopCapture();
    void startCapture(bool triggerNow);
    // Lets the selected trigger input through to the capture hardware again.
    void unmaskTrigger();
    void pulseSoftTrigger();
    bool captureCompleteNow();
    bool waitForCapture(uint32_t timeoutMs);
    uint32_t frameCounter();
    // True (and logged once while it lasts) when the capture hardware reports frames it could
    // not store in video memory.
    bool videoMemoryFault(const char* where);

    // View (CVmMgrView.cpp).
    void runPendingDma();

    // Read-out (CVmMgrReadout.cpp).
    // Reads one block at `address` through the read port; false (logged) when the memory
    // cannot give it, so that no data stream of zeros is announced for it.
    bool videoMemoryReadable(const char* where, uint64_t address);
    uint32_t newestFrameIndex(int seg);
    uint64_t frameAddress(int seg, int32_t frame) const;

    ICameraBoard& board_;
    DebugOutput& debug_;
    CameraControl& control_;
    DmaQueue& dma_;
    ISegmentSettings& settings_;
    const HardwareOptions& options_;

    std::mutex lock_;
    // Segment table and video memory.
    SegmentTable slots_{};
    MemoryAccount memory_;
    uint64_t bankBoundary_ = 60 * kGiB;
    uint32_t segmentCounter_ = 1;
    SegmentFile segmentFile_;
    // Capture settings as last written to the hardware.
    int armMode_ = kArmModeSingle;
    int triggerInput_ = 32;
    int videoMode_ = 0;
    uint32_t skip_ = 0;
    uint32_t programmedPeriodCount_ = 0;
    uint32_t programmedShutterCount_ = 0;
    bool memoryFaultReported_ = false;
    // Read-out and reference frame.
    TransferBuffer transfer_;
    ReferenceFrame reference_;
};

} // namespace brisa
