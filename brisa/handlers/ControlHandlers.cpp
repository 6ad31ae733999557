// Camera control object commands: connection, status, video output, sync modes,
// active segment.

#include "brisa/CameraControl.h"
#include "brisa/Dispatcher.h"
#include "brisa/IVmMgr.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

void registerControlHandlers(Dispatcher& d, CameraControl& control, const IVmMgr& vm) {

    // Connect and Disconnect share one reply, LINK_OK with result 1 cleared, and neither of them
    // changes any camera state.
    const auto connectionReply = [](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        b.setResult(1, 0);
    };
    d.add(toId(LinkCommand::Connect), connectionReply);
    d.add(toId(LinkCommand::Disconnect), connectionReply);

    // Parameter 1 picks the segment. 0 returns the next status queued for the host. The active
    // segment reports the live control state. Any other existing segment reports recorded or ready
    // from the video memory manager, and an unknown segment fails.
    d.add(toId(LinkCommand::GetStatus), [&control, &vm](CommandBuffer& b) {
        const int seg = b.param(1);
        if (seg == 0) {
            b.setStatus(control.nextStatusForHost());
        } else if (seg == control.activeSegment()) {
            b.setStatus(control.state());
        } else if (vm.segmentExists(seg)) {
            b.setStatus(vm.segmentHasRecording(seg) ? kRecd : kReady);
        } else {
            b.setStatus(status::LINK_FAILED);
        }
    });

    // The status word itself carries the answer: 1 when video output is on, 0 when it is off.
    d.add(toId(LinkCommand::GetVoutStatus),
          [&control](CommandBuffer& b) { b.setStatus(control.videoOutputOn() ? 1 : 0); });
    d.add(toId(LinkCommand::SetVout), [&control](CommandBuffer& b) {
        // Only exactly 1 turns the output on; every other value turns it off.
        control.setVideoOutput(b.param(1) == 1);
        b.setStatus(status::LINK_OK);
    });

    d.add(toId(LinkCommand::SetExSyncMode), [&control](CommandBuffer& b) {
        // In ARM only external sync mode 3 (external arm) may be left.
        if (control.state() == kArm && control.externalSyncMode() != 3) {
            // When the request is refused, the external sync mode is left unchanged.
            b.setStatus(status::LINK_BUSY);
            return;
        }
        control.setExternalSyncMode(b.param(1));
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetExSyncMode),
          [&control](CommandBuffer& b) { b.setStatus(control.externalSyncMode()); });

    d.add(toId(LinkCommand::SetSyncOut), [&control](CommandBuffer& b) {
        // The sync output, unlike the external sync mode, cannot be changed in ARM in any mode.
        if (control.state() == kArm) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        control.setSyncOutputMode(b.param(1));
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetSyncOut),
          [&control](CommandBuffer& b) { b.setStatus(control.syncOutputMode()); });

    d.add(toId(LinkCommand::GetActiveSegment),
          [&control](CommandBuffer& b) { b.setStatus(control.activeSegment()); });
}

} // namespace brisa
