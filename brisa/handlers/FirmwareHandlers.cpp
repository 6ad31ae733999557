// UpdateFirmware (59): state and target checks here; the image itself is
// received by the main loop after the reply (FirmwareUpdate).

#include "brisa/CameraControl.h"
#include "brisa/Dispatcher.h"
#include "brisa/firmware/FirmwareUpdate.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;

void registerFirmwareHandlers(Dispatcher& dispatcher, const CameraControl& control,
                              firmware::FirmwareUpdate& update) {
    dispatcher.add(toId(LinkCommand::UpdateFirmware), [&control, &update](CommandBuffer& b) {
        b.setStatus(update.acceptUpdate(control.state(), b.param(1), b.param(2)));
    });
}

} // namespace brisa
