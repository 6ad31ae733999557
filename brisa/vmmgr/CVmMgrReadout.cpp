// Read-out: frame addresses in video memory, DMA queuing for GetImage and ReadFrames, processor reads.
#include "brisa/vmmgr/CVmMgr.h"

#include <algorithm>
#include <array>

#include "brisa/CameraControl.h"
#include "brisa/CameraState.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/DmaQueue.h"

namespace brisa {

// Every early return hands back reply as constructed. Status 1001 means the transfer buffer holds
// the image. For seg 0 that buffer is first filled from reference_; for seg -1 it is sent as it
// is. Status 1006 means a DMA transfer was queued. In the view state a fresh frame is captured
// first.
CVmMgr::ImageReply CVmMgr::getImage(int seg, int32_t frame, int32_t headerOnly) {
    ImageReply reply;
    const int state = control_.state();
    if (seg != -1 && !segmentExists(seg))
        return reply;
    if (state == kView && !captureViewFrame(seg))
        return reply; // no live frame: the host sees the failure, not an old or empty image
    if (seg == -1 && frame == 0) {
        reply.status = 1001;
        reply.bytes = transfer_.size();
        reply.stream = transfer_.bytes();
        return reply;
    }
    if (seg == 0 && frame == 0) {
        reference_.copyTo(transfer_.bytes());
        reply.status = 1001;
        reply.bytes = transfer_.size();
        reply.stream = transfer_.bytes();
        return reply;
    }
    if (seg == -1)
        return reply;
    if (state != kView && !fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmGetImage: segment %d lies beyond the video memory\r\n", seg);
        return reply;
    }
    uint64_t address = 0;
    uint32_t F = frameSize(seg);
    if (state == kView) {
        const int captured = segmentExists(seg) ? seg : 0;
        F = frameSize(captured);
        // In view, the frame is always at slot 0's ring base. The frame size is that of the
        // requested segment when it exists, otherwise slot 0's.
        address = slots_[0].ringBaseAddress;
    } else if (state == kArm || state == kRec) {
        address = slots_[size_t(seg)].ringBaseAddress + uint64_t(newestFrameIndex(seg)) * F;
    } else {
        if (seg != 0 && !segmentHasRecording(seg)) {
            debug_.print("CVmMgr::VmGetImage: segment %d holds no recording\r\n", seg);
            return reply;
        }
        // Outside view, arm and record, the frame number is looked up relative to the trigger, and
        // one trial read must succeed before DMA is queued.
        address = frameAddress(seg, frame);
        if (!videoMemoryReadable("CVmMgr::VmGetImage", address))
            return reply;
    }
    if (F == 0)
        return reply;
    // Only headerOnly == 512 limits the reply to 512 bytes. The DMA length is rounded up to whole
    // 512-byte blocks, so F 1000 queues 1024.
    reply.bytes = headerOnly == 512 ? 512 : F;
    reply.address8 = address / 8;
    if (dma_.queue(reply.address8, (reply.bytes + 511) / 512 * 512) != 0)
        return reply;
    reply.status = 1006;
    return reply;
}

CVmMgr::FramesReply CVmMgr::readFrames(int seg, int32_t first, int32_t count) {
    FramesReply reply;
    const int state = control_.state();
    // Works only on created segments (seg > 0), and only in the kReady or kRecd state, with a
    // positive count.
    if (seg <= 0 || !segmentExists(seg) || (state != kReady && state != kRecd) || count <= 0)
        return reply;
    if (!fitsVideoMemory(seg)) {
        debug_.print("CVmMgr::VmReadFrames: segment %d lies beyond the video memory\r\n", seg);
        return reply;
    }
    if (!segmentHasRecording(seg)) {
        debug_.print("CVmMgr::VmReadFrames: segment %d holds no recording\r\n", seg);
        return reply;
    }
    const uint32_t F = frameSize(seg);
    if (F == 0 || !videoMemoryReadable("CVmMgr::VmReadFrames", frameAddress(seg, first)))
        return reply;
    const uint32_t padded = (F + 511) / 512 * 512;
    // Each frame is queued padded to 512 bytes. The reply counts unpadded bytes and each frame's
    // blocks minus one, so F 1000 adds 1000 bytes and 1 packet. If the first frame is refused,
    // status stays as constructed.
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t address8 = frameAddress(seg, first + i) / 8;
        if (dma_.queue(address8, padded) != 0)
            break; // queue full: the rest is not sent
        if (i == 0)
            reply.firstAddress8 = address8;
        reply.bytes += F;
        reply.packets += (F + 511) / 512 - 1;
        reply.status = 1006;
    }
    return reply;
}

uint64_t CVmMgr::frameAddress(int seg, int32_t frame) const {
    const Record& r = slots_[size_t(seg)];
    const uint32_t F = frameSize(seg);
    // ringIndexOf turns a frame number relative to the trigger into a ring slot. A negative
    // capacity is passed as 0.
    const uint32_t index = ringIndexOf(r.triggerFrameAddress, r.ringBaseAddress,
                                       uint32_t(std::max(r.frameCapacity, 0)), F, frame);
    return r.ringBaseAddress + uint64_t(index) * F;
}

// Polls up to 100 ms for the frame counter to leave 0. A counter of n puts the newest frame at (n
// - 1) mod capacity, so 250 with capacity 100 gives 49. With no frames or no capacity it returns
// 0.
uint32_t CVmMgr::newestFrameIndex(int seg) {
    const Record& r = slots_[size_t(seg)];
    const uint32_t start = board().milliseconds();
    uint32_t counter = frameCounter();
    while (counter == 0 && board().milliseconds() - start < 100) {
        board().delayMs(1);
        counter = frameCounter();
    }
    if (r.frameCapacity <= 0 || counter == 0)
        return 0;
    return (counter - 1) % uint32_t(r.frameCapacity);
}

// A 64-byte trial read at the address. Any nonzero result from the board is logged and reported as
// unreadable.
bool CVmMgr::videoMemoryReadable(const char* where, uint64_t address) {
    std::array<uint8_t, 64> block{};
    if (board().readVideoMemory(address, block) == 0)
        return true;
    debug_.print("%s: video memory could not be read at 0x%llX\r\n", where,
                 static_cast<unsigned long long>(address));
    return false;
}

uint32_t CVmMgr::readVideoMemoryToTransferBuffer(uint64_t byteAddress, uint32_t bytes) {
    return transfer_.readVideoMemory(byteAddress, bytes);
}

} // namespace brisa
