// Video memory manager commands: segments, capture settings, arming and triggering, frames,
// the reference frame and the segment descriptor file. The manager is brisa/vmmgr/CVmMgr.

#include <algorithm>

#include "brisa/CameraControl.h"
#include "brisa/Dispatcher.h"
#include "brisa/ProcessorStream.h"
#include "brisa/handlers/Handlers.h"
#include "brisa/vmmgr/CVmMgr.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

namespace {

// Handlers that change capture settings are refused while the camera is armed.
template <typename Action> CommandHandler refusedInArm(const CameraControl& control, Action action) {
    // The closure holds control by reference, so the CameraControl must outlive the dispatcher.
    // The state is checked on every call, not when the handler is registered.
    return [&control, action](CommandBuffer& b) {
        // Only kArm is refused here. Handlers wrapped this way still run in kRec, unlike
        // EnterViewState and EnterArmState.
        if (control.state() == kArm) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        action(b);
    };
}

} // namespace

void registerVmHandlers(Dispatcher& d, const CameraControl& control, CVmMgr& vm, ProcessorStream& stream) {

    // The segment number comes from param 5 and the rectangle from params 1 to 4. GetAoi returns
    // these as top, left, bottom and right in results 1 to 4.
    d.add(toId(LinkCommand::SetAoi), refusedInArm(control, [&vm](CommandBuffer& b) {
              b.setStatus(vm.setAoi(b.param(5), Aoi{b.param(1), b.param(2), b.param(3), b.param(4)}));
          }));
    d.add(toId(LinkCommand::GetAoi), [&vm](CommandBuffer& b) {
        // GetAoi reads its segment from param 5 to match SetAoi, while the other segment commands
        // use param 1.
        const int seg = b.param(5);
        if (!vm.segmentExists(seg)) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        const auto& r = vm.slot(seg);
        b.setStatus(status::LINK_OK);
        b.setResult(1, r.aoiTop);
        b.setResult(2, r.aoiLeft);
        b.setResult(3, r.aoiBottom);
        b.setResult(4, r.aoiRight);
    });
    // Builds a getter for one int32 field of a segment's record through a pointer-to-member. The
    // field's value becomes the status word itself, and LINK_FAILED stands in for a missing
    // segment.
    const auto slotValue = [&vm](int32_t CVmMgr::Record::*field) {
        return [&vm, field](CommandBuffer& b) {
            const int seg = b.param(1);
            b.setStatus(vm.segmentExists(seg) ? vm.slot(seg).*field : status::LINK_FAILED);
        };
    };
    d.add(toId(LinkCommand::GetFps), slotValue(&CVmMgr::Record::fps));
    d.add(toId(LinkCommand::GetShutter), slotValue(&CVmMgr::Record::shutter));
    d.add(toId(LinkCommand::GetDigShift), slotValue(&CVmMgr::Record::digitalShiftApplied));
    d.add(toId(LinkCommand::GetGain), slotValue(&CVmMgr::Record::gain));
    d.add(toId(LinkCommand::SetFps),
          refusedInArm(control, [&vm](CommandBuffer& b) { b.setStatus(vm.setFps(b.param(1), b.param(2))); }));
    // SetShutter is not wrapped in refusedInArm, so it is accepted while the camera is armed.
    d.add(toId(LinkCommand::SetShutter),
          [&vm](CommandBuffer& b) { b.setStatus(vm.setShutter(b.param(1), b.param(2))); });
    d.add(toId(LinkCommand::CreateSegment),
          refusedInArm(control, [&vm](CommandBuffer& b) { b.setStatus(vm.createSegment(b.param(1))); }));
    // The status is always LINK_OK, because setTriggerArmMode's outcome is not examined.
    d.add(toId(LinkCommand::SetTriggerArmMode), refusedInArm(control, [&vm](CommandBuffer& b) {
              vm.setTriggerArmMode(b.param(1));
              b.setStatus(status::LINK_OK);
          }));
    // The constant 1 or 2 picks which trigger position setTriggerPosition sets. SetTriggerValB
    // passes 2.
    d.add(toId(LinkCommand::SetTriggerValP), refusedInArm(control, [&vm](CommandBuffer& b) {
              b.setStatus(vm.setTriggerPosition(b.param(1), 1, b.param(2)));
          }));
    d.add(toId(LinkCommand::SetTriggerValB), refusedInArm(control, [&vm](CommandBuffer& b) {
              b.setStatus(vm.setTriggerPosition(b.param(1), 2, b.param(2)));
          }));
    // Trigger sets no status and no results, and it runs in any camera state.
    d.add(toId(LinkCommand::Trigger), [&vm](CommandBuffer&) { vm.trigger(); });
    d.add(toId(LinkCommand::GetFrameRange), [&vm](CommandBuffer& b) {
        const int seg = b.param(1);
        if (!vm.segmentExists(seg)) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        b.setStatus(status::LINK_OK);
        // Segment 0 passes the existence check but gets LINK_OK with no frame range written.
        if (seg == 0)
            return;
        const auto& r = vm.slot(seg);
        // The hardware frame counter is truncated to 32 bits, and only a holdsRecording value of
        // exactly 1 counts as a recording.
        const FrameRange range =
            frameRangeOf(r.preTriggerFrames, r.postTriggerFrames, uint32_t(r.hardwareFrameCounter),
                         r.holdsRecording == 1, r.frameCapacity);
        b.setResult(1, range.first);
        b.setResult(2, range.last);
    });
    d.add(toId(LinkCommand::GetTriggerTime), [&vm](CommandBuffer& b) {
        const int seg = b.param(1);
        if (!vm.segmentExists(seg)) {
            b.setStatus(status::LINK_FAILED);
            // On failure, results 1 to 4 are zeroed so no trigger time from an earlier reply is
            // left in them.
            for (int i = 1; i <= 4; ++i)
                b.setResult(i, 0);
            return;
        }
        const auto& r = vm.slot(seg);
        // The trigger time goes out as four words in results 1 to 4, with the microseconds in
        // result 5.
        const auto words = r.triggerTime.toWords();
        b.setStatus(status::LINK_OK);
        for (int i = 0; i < 4; ++i)
            b.setResult(i + 1, words[size_t(i)]);
        b.setResult(5, r.triggerMicroseconds);
    });
    d.add(toId(LinkCommand::SetDigShift), refusedInArm(control, [&vm](CommandBuffer& b) {
              b.setStatus(vm.setDigitalShift(b.param(1), b.param(2)));
          }));
    d.add(toId(LinkCommand::SetGain), refusedInArm(control, [&vm](CommandBuffer& b) {
              b.setStatus(vm.setGain(b.param(1), b.param(2)));
          }));
    d.add(toId(LinkCommand::GetFrameSize), [&vm](CommandBuffer& b) {
        const int seg = b.param(1);
        b.setStatus(vm.segmentExists(seg) ? int32_t(vm.frameSize(seg)) : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetImage), [&vm, &stream](CommandBuffer& b) {
        // Only params 1, 2 and 4 are passed on, and the reply's status is returned unchanged.
        const CVmMgr::ImageReply reply = vm.getImage(b.param(1), b.param(2), b.param(4));
        b.setStatus(reply.status);
        // The stream is prepared only for a PIO reply. A negative status then returns before any
        // result is written.
        if (reply.status == status::LINK_DATA_PIO)
            stream.prepare(reply.stream);
        if (reply.status < 0)
            return;
        b.setResult(2, int32_t(reply.bytes));
        // Result 3 is the index of the last 512-byte block. For example, 1000 bytes gives
        // (1000+511)/512 - 1 = 1 and 512 bytes gives 0, while zero bytes is reported as 0.
        b.setResult(3, int32_t(reply.bytes == 0 ? 0 : (reply.bytes + 511) / 512 - 1));
        // Only a DMA reply carries the start address, in 8-byte units, in result 4.
        if (reply.status == status::LINK_DATA_DMA)
            b.setResult(4, int32_t(reply.address8));
    });
    d.add(toId(LinkCommand::GenerateTestData), refusedInArm(control, [&vm](CommandBuffer& b) {
              vm.generateTestData(b.param(1), b.param(2));
              b.setStatus(status::LINK_OK);
          }));
    d.add(toId(LinkCommand::CaptureReferenceFrame),
          refusedInArm(control, [&vm](CommandBuffer& b) { b.setStatus(vm.captureReferenceFrame()); }));
    d.add(toId(LinkCommand::EnterViewState), [&control, &vm](CommandBuffer& b) {
        // Entering view is refused in both arm and record states.
        if (control.state() == kArm || control.state() == kRec) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        b.setStatus(vm.enterView(b.param(1)));
    });
    d.add(toId(LinkCommand::EnterArmState), [&control, &vm](CommandBuffer& b) {
        if (control.state() == kArm || control.state() == kRec) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        b.setStatus(vm.armSegment(b.param(1)));
    });
    d.add(toId(LinkCommand::ResetSegmentControl), [&vm](CommandBuffer& b) {
        // The status is always LINK_OK, because the reset's outcome is not examined.
        vm.resetSegmentControl();
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::ReturnToReady), [&vm](CommandBuffer& b) {
        vm.returnToReady(b.param(1));
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::ReadFrames), [&vm](CommandBuffer& b) {
        const CVmMgr::FramesReply reply = vm.readFrames(b.param(1), b.param(2), b.param(3));
        b.setStatus(reply.status);
        if (reply.status < 0)
            return;
        b.setResult(2, int32_t(reply.bytes));
        b.setResult(3, int32_t(reply.packets));
        b.setResult(4, int32_t(reply.firstAddress8));
    });
    d.add(toId(LinkCommand::SaveSegmentControl), [&vm](CommandBuffer& b) {
        // A descriptor file that could not be written is reported, not hidden behind success.
        b.setStatus(vm.saveSegmentFile() == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetSegmentControlRecord), [&vm](CommandBuffer& b) {
        const int seg = b.param(1);
        // validSlotNumber is used rather than segmentExists, so the record of any valid slot can
        // be read even when no segment exists there.
        if (!CVmMgr::validSlotNumber(seg)) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        const auto bytes = vm.slot(seg).toBytes();
        // The record's bytes are copied to the start of the reply block, and their count is
        // returned in result 1.
        std::copy(bytes.begin(), bytes.end(), b.block().begin());
        b.setStatus(status::LINK_OK);
        b.setResult(1, int32_t(bytes.size()));
    });
    d.add(toId(LinkCommand::SetReferenceFrame), [&vm](CommandBuffer& b) {
        // The length is clamped to the block: with a 512-byte block, 600 becomes 512 and -5
        // becomes 0. Only that prefix is handed to referenceUploadChunk.
        const int32_t length = std::clamp<int32_t>(b.param(2), 0, int32_t(b.block().size()));
        b.setStatus(vm.referenceUploadChunk(b.param(1), b.block().first(size_t(length))));
    });
}

} // namespace brisa
