#pragma once
// In-memory host link: tests and the fuzzer push command packets and read the
// replies and data packets the camera wrote.
//
// Threading: single thread (the one running the camera program).

#include <deque>
#include <vector>

#include "brisa/board/sim/IHostLink.h"

namespace brisa::sim {

class MemoryHostLink : public IHostLink {
public:
    void pushCommand(const Packet& packet) { incoming_.push_back(packet); }
    bool receive(Packet& packet, uint32_t timeoutMs) override;
    void sendReply(const Packet& packet) override { replies_.push_back(packet); }
    void sendData(const Packet& packet) override { data_.push_back(packet); }

    std::deque<Packet>& replies() { return replies_; }
    std::deque<Packet>& data() { return data_; }
    size_t pendingCommands() const { return incoming_.size(); }

private:
    std::deque<Packet> incoming_;
    std::deque<Packet> replies_;
    std::deque<Packet> data_;
};

} // namespace brisa::sim
