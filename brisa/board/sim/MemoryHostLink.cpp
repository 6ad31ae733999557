/*
 * Hands queued command packets to the camera one at a time, oldest first, without ever waiting.
 */
#include "brisa/board/sim/MemoryHostLink.h"

namespace brisa::sim {

bool MemoryHostLink::receive(Packet& packet, uint32_t /*timeoutMs*/) {
    if (incoming_.empty()) {
        return false;
    }
    packet = incoming_.front();
    incoming_.pop_front();
    return true;
}

} // namespace brisa::sim
