/*
 * Routes each command by its ID to a registered handler. Unknown IDs get an unknown-command
 * status, and while an FPGA write is busy most commands get a busy status instead.
 */
#include "brisa/Dispatcher.h"

#include "brisa/services/FirmwareUpdateStatus.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

void Dispatcher::add(int commandId, CommandHandler handler) {
    // IDs outside 1 to kMaxCommandId are dropped silently, and a second add for the same ID
    // replaces the first handler.
    if (commandId >= 1 && commandId <= kMaxCommandId) {
        handlers_[static_cast<size_t>(commandId)] = std::move(handler);
    }
}

bool Dispatcher::has(int commandId) const {
    return commandId >= 1 && commandId <= kMaxCommandId &&
           handlers_[static_cast<size_t>(commandId)] != nullptr;
}

void Dispatcher::dispatch(CommandBuffer& buffer) const {
    const int32_t id = buffer.command();
    // While an FPGA image is written only the commands the host follows the write with are served.
    if (update_.busy() &&
        !kestryl::link::isServedDuringFirmwareWrite(static_cast<kestryl::link::LinkCommand>(id))) {
        buffer.setStatus(kestryl::link::LINK_BUSY);
        return;
    }
    if (!has(id)) {
        buffer.setStatus(kestryl::link::LINK_UNKNOWN_COMMAND);
        return;
    }
    handlers_[static_cast<size_t>(id)](buffer);
}

} // namespace brisa
