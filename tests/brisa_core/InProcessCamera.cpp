/*
 * Runs the camera program on a simulated board inside the test process and lets a test drive its
 * main loop. The constructors choose a capture device and a virtual-time clock. build then hands
 * the clock, the capture device and an in-memory host link to the board, the board to the program,
 * and starts the program up. Raw pointers to the link and the board are taken before ownership
 * moves away. serve, command and idle each advance the camera only by calling runOnePass, until
 * the link's command queue is empty or a span of board time has passed. TemporaryFolder creates
 * the per-test state directory and removes it again.
 */
#include "tests/brisa_core/InProcessCamera.h"

#include <cstdlib>

#include "brisa/board/sim/ISimCaptureDevice.h"
#include "brisa/board/sim/PlainCaptureDevice.h"
#include "common/link/ByteOrder.h"

namespace brisa::test {

namespace {

// Height follows width: model 1280 gives 1024 rows and any other model gives 512, so the default
// model 512 yields a 512 x 512 sensor.
sim::SimBoardConfig configFor(const std::filesystem::path& stateDir, int model) {
    sim::SimBoardConfig config;
    config.stateDir = stateDir;
    config.sensorWidth = model;
    config.sensorHeight = model == 1280 ? 1024 : 512;
    config.virtualTime = true;
    return config;
}

} // namespace

InProcessCamera::InProcessCamera(const std::filesystem::path& stateDir, int model, bool plainCapture) {
    const sim::SimBoardConfig config = configFor(stateDir, model);
    // The clock is passed by reference to the capture simulation before ownership moves into
    // build. Moving the unique_ptr does not move the SimClock object itself.
    auto clock = std::make_unique<sim::SimClock>(true);
    std::unique_ptr<sim::ISimCaptureDevice> capture;
    if (plainCapture) {
        capture = std::make_unique<sim::PlainCaptureDevice>(config);
    } else {
        capture = sim::createSimCaptureDevice(config, *clock);
    }
    build(config, std::move(clock), std::move(capture));
}

InProcessCamera::InProcessCamera(const std::filesystem::path& stateDir,
                                 std::unique_ptr<sim::ISimCaptureDevice> capture) {
    // A capture device supplied by the caller always gets the 512 model configuration.
    build(configFor(stateDir, 512), std::make_unique<sim::SimClock>(true), std::move(capture));
}

void InProcessCamera::build(const sim::SimBoardConfig& config, std::unique_ptr<sim::SimClock> clock,
                            std::unique_ptr<sim::ISimCaptureDevice> capture) {
    auto link = std::make_unique<sim::MemoryHostLink>();
    // The pointer is taken before the link moves into the board parts, because after that the
    // board owns it.
    link_ = link.get();
    sim::SimBoard::Parts parts;
    parts.capture = std::move(capture);
    parts.clock = std::move(clock);
    parts.link = std::move(link);
    auto board = std::make_unique<sim::SimBoard>(config, std::move(parts));
    board_ = board.get();
    program_ = std::make_unique<CameraProgram>(std::move(board));
    // startUp runs here once, so every test begins after the camera's start-up sequence has run on
    // virtual time.
    program_->startUp();
}

void InProcessCamera::serve(const sim::Packet& packet) {
    link_->pushCommand(packet);
    // At most 1000 passes are run. The loop stops earlier when no command is pending or when
    // runOnePass reports that the program serves no more.
    for (int pass = 0; pass < 1000 && link_->pendingCommands() > 0; ++pass) {
        if (!program_->runOnePass(1)) {
            break;
        }
    }
}

std::optional<sim::Packet> InProcessCamera::command(kestryl::link::LinkCommand command,
                                                    const kestryl::link::ShortParams& params) {
    // Both buffers are cleared first, so replies().back() is the reply to this command and data
    // packets left over from earlier calls are dropped.
    link_->replies().clear();
    link_->data().clear();
    serve(kestryl::link::CommandPacket::makeShort(command, params).bytes());
    if (link_->replies().empty()) {
        return std::nullopt;
    }
    return link_->replies().back();
}

void InProcessCamera::idle(uint32_t ms) {
    // end is computed in uint32 and the difference is cast to int32, so the check survives
    // wraparound. With now at 0xFFFFFF00 and ms 512, end is 0x100, and end - now is 512, which is
    // still positive.
    const uint32_t end = board_->milliseconds() + ms;
    while (static_cast<int32_t>(end - board_->milliseconds()) > 0 && program_->runOnePass(10)) {
    }
}

int32_t InProcessCamera::word(const sim::Packet& packet, size_t index) {
    // The index counts 32-bit little-endian words, so word 2 starts at byte 8.
    return kestryl::link::readLeI32(packet, index * 4);
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisa-core-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer. If it fails, path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

} // namespace brisa::test
