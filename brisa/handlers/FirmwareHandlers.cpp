// UpdateFirmware (59): state and target checks here; the image itself is
// received by the main loop after the reply (FirmwareUpdate).

#include <memory>

#include "brisa/CameraProgram.h"
#include "brisa/firmware/FirmwareUpdate.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;

void registerFirmwareHandlers(CameraProgram& program)
{
    auto update = std::make_unique<firmware::FirmwareUpdate>(program);
    firmware::FirmwareUpdate& updateRef = *update;
    program.adoptFirmwareUpdate(std::move(update));

    program.dispatcher().add(toId(LinkCommand::UpdateFirmware), [&program, &updateRef](CommandBuffer& b) {
        b.setStatus(updateRef.acceptUpdate(program.control().state(), b.param(1), b.param(2)));
    });
    program.setFirmwareReceiver(
        [&updateRef](int32_t status, int32_t size) { updateRef.receiveAndInstall(status, size); });
}

}  // namespace brisa
