#include "brisa/Dispatcher.h"

#include "brisa/services/FirmwareUpdateStatus.h"

namespace brisa {

namespace {
constexpr int32_t kStatusBusy = 6;
constexpr int32_t kStatusUnknownCommand = -99;

// Served even while an FPGA image is written, so the host can follow it.
bool alwaysServed(int id) { return id == 5 || id == 66 || id == 79; }
}  // namespace

void Dispatcher::add(int commandId, CommandHandler handler)
{
    if (commandId >= 1 && commandId <= kMaxCommandId) {
        handlers_[static_cast<size_t>(commandId)] = std::move(handler);
    }
}

bool Dispatcher::has(int commandId) const
{
    return commandId >= 1 && commandId <= kMaxCommandId && handlers_[static_cast<size_t>(commandId)] != nullptr;
}

void Dispatcher::dispatch(CommandBuffer& buffer) const
{
    const int32_t id = buffer.command();
    if (!alwaysServed(id) && update_.busy()) {
        buffer.setStatus(kStatusBusy);
        return;
    }
    if (!has(id)) {
        buffer.setStatus(kStatusUnknownCommand);
        return;
    }
    handlers_[static_cast<size_t>(id)](buffer);
}

}  // namespace brisa
