#pragma once
// Command table and dispatch: one handler per command id 1..87. GetStatus,
// GetTemp and GetFpgaStatus are always served; everything else is refused with
// status 6 while an FPGA image is being written; ids without a handler get -99.
//
// Threading: main thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "brisa/CommandBuffer.h"

namespace brisa {

class FirmwareUpdateStatus;

using CommandHandler = std::function<void(CommandBuffer&)>;

class Dispatcher {
public:
    static constexpr int kMaxCommandId = 87;

    explicit Dispatcher(const FirmwareUpdateStatus& update) : update_(update) {}

    // Registering an id twice replaces the handler.
    void add(int commandId, CommandHandler handler);
    bool has(int commandId) const;

    // Runs the handler for the buffer's command id and leaves the reply status
    // in the buffer.
    void dispatch(CommandBuffer& buffer) const;

private:
    const FirmwareUpdateStatus& update_;
    std::array<CommandHandler, kMaxCommandId + 1> handlers_{};
};

} // namespace brisa
