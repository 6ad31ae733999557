// Firmware update commands. This camera program has no update support yet:
// UpdateFirmware is checked for state and target as usual and then refused, so
// the host never starts sending an image.

#include "brisa/CameraProgram.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

void registerFirmwareHandlers(CameraProgram& program)
{
    program.dispatcher().add(toId(LinkCommand::UpdateFirmware), [&program](CommandBuffer& b) {
        const int state = program.control().state();
        if (state != kReady && state != kRecd) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        const int target = b.param(1);
        if (target < 0 || target > 3) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        program.debug().print("Firmware update is not available in this program\r\n");
        b.setStatus(status::LINK_FAILED);
    });
}

}  // namespace brisa
