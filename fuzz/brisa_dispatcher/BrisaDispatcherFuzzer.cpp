// Arbitrary packet sequences into the camera program running in process on the
// simulated board (virtual clock, in-memory link). After every input the
// camera must still answer GetStatus, unless it restarted itself through the
// watchdog (reboot command or hang procedure), which ends that camera; the
// next input then gets a fresh one on the same state folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/link/ByteOrder.h"
#include "common/link/CommandPacket.h"
#include "tests/brisa_core/InProcessCamera.h"

namespace {

constexpr size_t kPacket = 512;
constexpr size_t kMaxPackets = 64;

struct Harness {
    brisa::test::TemporaryFolder folder;
    std::unique_ptr<brisa::test::InProcessCamera> camera;

    brisa::test::InProcessCamera& get() {
        if (!camera || camera->board().watchdogExpired()) {
            camera.reset();
            camera = std::make_unique<brisa::test::InProcessCamera>(folder.path(), 512, false);
        }
        return *camera;
    }
};

Harness& harness() {
    static Harness instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brisa::test::InProcessCamera& camera = harness().get();
    for (size_t offset = 0, count = 0; offset < size && count < kMaxPackets; offset += kPacket, ++count) {
        brisa::sim::Packet packet{};
        const size_t n = std::min(kPacket, size - offset);
        std::copy_n(data + offset, n, packet.begin());
        camera.serve(packet);
        camera.link().replies().clear();
        camera.link().data().clear();
        if (camera.board().watchdogExpired()) {
            return 0; // restarted on purpose; the next input gets a new camera
        }
    }
    const auto reply = camera.command(kestryl::link::LinkCommand::GetStatus, {.p1 = 0});
    if (camera.board().watchdogExpired()) {
        return 0;
    }
    if (!reply || kestryl::link::readLeI32(*reply, 0) != 1 || kestryl::link::readLeI32(*reply, 4) != 5) {
        std::abort(); // the camera stopped answering
    }
    const int32_t state = kestryl::link::readLeI32(*reply, 8);
    if (state < -1 || state > 4) {
        std::abort();
    }
    return 0;
}
