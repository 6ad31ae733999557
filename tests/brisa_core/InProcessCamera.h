#pragma once
// The camera program in this process on a simulated board with a virtual
// clock and an in-memory USB link: start-up costs no real time and a test can
// step the main loop pass by pass.

#include <filesystem>
#include <memory>
#include <optional>

#include "brisa/CameraProgram.h"
#include "brisa/board/sim/MemoryHostLink.h"
#include "brisa/board/sim/SimBoard.h"
#include "common/link/CommandPacket.h"

namespace brisa::test {

class InProcessCamera {
public:
    // stateDir must exist and stay for the object's lifetime. With the plain
    // capture device the capture never triggers by itself, so a test can set
    // the camera state directly; otherwise the board's capture simulation runs.
    explicit InProcessCamera(const std::filesystem::path& stateDir, int model = 512,
                             bool plainCapture = true);
    // With a given capture device (register files of the memory and image FPGA).
    InProcessCamera(const std::filesystem::path& stateDir, std::unique_ptr<sim::ISimCaptureDevice> capture);

    CameraProgram& program() { return *program_; }
    sim::SimBoard& board() { return *board_; }
    sim::MemoryHostLink& link() { return *link_; }

    // Queues a packet and runs main loop passes until it was served.
    void serve(const sim::Packet& packet);
    // Short-form command; the reply, or nothing when the camera sent none.
    std::optional<sim::Packet> command(kestryl::link::LinkCommand command,
                                       const kestryl::link::ShortParams& params = {});
    // Runs passes for a span of virtual time (the link is silent meanwhile).
    void idle(uint32_t ms);

    static int32_t word(const sim::Packet& packet, size_t index);

private:
    void build(const sim::SimBoardConfig& config, std::unique_ptr<sim::SimClock> clock,
               std::unique_ptr<sim::ISimCaptureDevice> capture);

    sim::SimBoard* board_ = nullptr;
    sim::MemoryHostLink* link_ = nullptr;
    std::unique_ptr<CameraProgram> program_;
};

// A fresh, empty temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace brisa::test
