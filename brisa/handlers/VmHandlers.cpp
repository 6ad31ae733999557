// Video memory manager commands. Until the segment manager of brisa/vmmgr/ is
// wired in here, the camera answers as a freshly reset camera: only the view
// segment (slot 0) exists, with its reset settings, and no segment can be
// created. The capture simulation of the board plugs in through
// createSimCaptureDevice() below.

#include <algorithm>
#include <vector>

#include "brisa/CameraProgram.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/board/sim/ISimCaptureDevice.h"
#include "brisa/board/sim/PlainCaptureDevice.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

namespace sim {
std::unique_ptr<ISimCaptureDevice> createSimCaptureDevice(const SimBoardConfig& config, ISimClock& /*clock*/)
{
    return std::make_unique<PlainCaptureDevice>(config);
}
}  // namespace sim

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

namespace {

constexpr uint32_t kHeaderBytes = 384;
constexpr int32_t kResetDigitalShift = 0x10000002;

// The view segment of a freshly reset camera.
class FreshVmMgr : public IVmMgr {
public:
    explicit FreshVmMgr(CameraProgram& program) : program_(program) {}

    int32_t createSegmentsFromStore() override { return -1; }
    void initSegControl() override { program_.control().setActiveSegment(0); }
    void allocateBuffers() override
    {
        const auto& o = program_.options();
        transfer_.assign(static_cast<size_t>(o.sensorWidth) * static_cast<size_t>(o.sensorHeight) + kHeaderBytes, 0);
    }

    int triggerArmMode() const override { return 2; }
    bool segmentExists(int seg) const override { return seg == 0; }
    bool segmentHasRecording(int /*seg*/) const override { return false; }
    int selectSegmentToArm() override { return 0; }

    int32_t armSegment(int seg) override
    {
        if (!segmentExists(seg)) {
            return -1;
        }
        program_.control().setActiveSegment(seg);
        program_.control().changeState(kArm);
        return 0;
    }

    void trigger() override
    {
        if (program_.control().state() != kArm) {
            program_.debug().print("CVmMgr::CamTrigger not armed\r\n");
            return;
        }
        recordTriggerTime(program_.control().activeSegment());
        program_.control().changeState(kRec);
    }

    void recordTriggerTime(int /*seg*/) override {}
    void completeRecording(int /*seg*/) override {}
    uint32_t expectedCaptureTimeMs(int /*seg*/) const override { return 4 * 1000 * 12 / (10 * fps()); }

    uint32_t frameSize(int seg) const override
    {
        if (!segmentExists(seg)) {
            return 0;
        }
        const auto& o = program_.options();
        return static_cast<uint32_t>(o.sensorWidth * o.sensorHeight) + kHeaderBytes;
    }

    std::span<uint8_t> transferBuffer() override { return transfer_; }

    uint32_t readVideoMemoryToTransferBuffer(uint64_t byteAddress, uint32_t bytes) override
    {
        const uint32_t count = std::min<uint32_t>(bytes, static_cast<uint32_t>(transfer_.size()));
        program_.board().readVideoMemory(byteAddress, std::span<uint8_t>(transfer_.data(), count));
        return count;
    }

    int fps() const { return program_.options().sensorWidth <= 512 ? 4000 : 800; }

private:
    CameraProgram& program_;
    std::vector<uint8_t> transfer_;
};

}  // namespace

std::unique_ptr<IVmMgr> createVmMgr(CameraProgram& program) { return std::make_unique<FreshVmMgr>(program); }

void registerVmHandlers(CameraProgram& program)
{
    Dispatcher& d = program.dispatcher();
    CameraControl& control = program.control();
    auto& vm = static_cast<FreshVmMgr&>(program.vm());

    // A freshly reset camera has no recording segments and cannot change slot 0.
    for (LinkCommand command :
         {LinkCommand::SetAoi, LinkCommand::SetFps, LinkCommand::SetShutter, LinkCommand::SetTriggerArmMode,
          LinkCommand::SetTriggerValP, LinkCommand::SetTriggerValB, LinkCommand::SetDigShift, LinkCommand::SetGain,
          LinkCommand::GenerateTestData, LinkCommand::GetTriggerTime, LinkCommand::GetImage, LinkCommand::ReadFrames}) {
        d.add(toId(command), [](CommandBuffer& b) { b.setStatus(status::LINK_FAILED); });
    }
    d.add(toId(LinkCommand::CreateSegment), [](CommandBuffer& b) { b.setStatus(status::LINK_NO_SEGMENT); });

    d.add(toId(LinkCommand::GetAoi), [&program](CommandBuffer& b) {
        if (b.param(5) != 0) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        b.setStatus(status::LINK_OK);
        b.setResult(1, 0);
        b.setResult(2, 0);
        b.setResult(3, program.options().sensorHeight - 1);
        b.setResult(4, program.options().sensorWidth - 1);
    });
    const auto slot0Value = [&vm](int32_t value) {
        return [&vm, value](CommandBuffer& b) { b.setStatus(vm.segmentExists(b.param(1)) ? value : status::LINK_FAILED); };
    };
    d.add(toId(LinkCommand::GetFps), [&vm](CommandBuffer& b) {
        b.setStatus(vm.segmentExists(b.param(1)) ? vm.fps() : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetShutter), [&vm](CommandBuffer& b) {
        b.setStatus(vm.segmentExists(b.param(1)) ? 1000000 / vm.fps() : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetDigShift), slot0Value(kResetDigitalShift));
    d.add(toId(LinkCommand::GetGain), slot0Value(4));
    d.add(toId(LinkCommand::GetFrameSize), [&vm](CommandBuffer& b) {
        b.setStatus(vm.segmentExists(b.param(1)) ? static_cast<int32_t>(vm.frameSize(b.param(1))) : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetFrameRange), [&vm](CommandBuffer& b) {
        b.setStatus(vm.segmentExists(b.param(1)) ? status::LINK_OK : status::LINK_FAILED);
    });

    d.add(toId(LinkCommand::Trigger), [&vm](CommandBuffer&) { vm.trigger(); });

    d.add(toId(LinkCommand::EnterViewState), [&control, &vm](CommandBuffer& b) {
        if (control.state() == kArm || control.state() == kRec) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        const int seg = b.param(1);
        control.setActiveSegment(vm.segmentExists(seg) ? seg : 0);
        control.changeState(kView);
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::EnterArmState), [&control, &vm](CommandBuffer& b) {
        if (control.state() == kArm || control.state() == kRec) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        b.setStatus(vm.armSegment(b.param(1)));
    });
    d.add(toId(LinkCommand::ReturnToReady), [&control, &vm](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        if (control.state() == kRec) {
            control.requestStop();
            return;
        }
        if (control.state() == kArm) {
            vm.trigger();  // forced trigger: the state passes through REC
        }
        control.changeState(kReady);
    });
    d.add(toId(LinkCommand::CaptureReferenceFrame), [&program, &control](CommandBuffer& b) {
        if (control.state() == kArm) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        control.changeState(kReady);
        program.debug().print("Capture reference frame...\n\r");
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::ResetSegmentControl), [&control, &vm](CommandBuffer& b) {
        vm.initSegControl();
        control.setActiveSegment(0);
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SaveSegmentControl), [](CommandBuffer& b) { b.setStatus(status::LINK_OK); });
}

}  // namespace brisa
