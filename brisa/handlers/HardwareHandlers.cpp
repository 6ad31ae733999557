// Camera hardware object commands served by the board services: hardware tests
// (58), temperature (64 to 66), reboot (69) and the update status word (79).

#include <algorithm>

#include "brisa/CameraProgram.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

namespace {

// Test 1 and 2 register address: bits 1-3 select the FPGA, bits 4-15 the byte
// offset; an unknown selector addresses the CPU FPGA at offset 0.
struct RegisterAddress {
    Fpga fpga = Fpga::Cpu;
    uint32_t offset = 0;
};

RegisterAddress decodeRegisterAddress(int32_t p2)
{
    const auto bits = static_cast<uint32_t>(p2);
    const uint32_t selector = (bits >> 1) & 0x7;
    if (selector < 1 || selector > 3) {
        return {};
    }
    return {static_cast<Fpga>(selector), (bits >> 4) & 0xFFF};
}

void sendTransferBuffer(CameraProgram& program, CommandBuffer& b, uint32_t bytes)
{
    const auto buffer = program.vm().transferBuffer();
    const auto count = std::min<size_t>(bytes, buffer.size());
    program.preparePioStream(buffer.first(count));
    b.setStatus(status::LINK_DATA_PIO);
    b.setResult(2, static_cast<int32_t>(count));
    b.setResult(3, static_cast<int32_t>(count == 0 ? 0 : (count - 1) / 512));
}

void testHardware(CameraProgram& program, CommandBuffer& b)
{
    ICameraBoard& board = program.board();
    const int32_t p2 = b.param(2);
    const int32_t p3 = b.param(3);
    b.setStatus(status::LINK_OK);
    switch (b.param(1)) {
    case 1: {
        const RegisterAddress at = decodeRegisterAddress(p2);
        board.writeFpga(at.fpga, at.offset, static_cast<uint16_t>(static_cast<uint32_t>(p2) >> 16));
        return;
    }
    case 2: {
        const RegisterAddress at = decodeRegisterAddress(p2);
        b.setResult(2, board.readFpga(at.fpga, at.offset));
        return;
    }
    case 3: {
        const uint32_t bytes = static_cast<uint32_t>(std::max(b.param(4), 0));
        const uint32_t read = program.vm().readVideoMemoryToTransferBuffer(static_cast<uint32_t>(p3), bytes);
        sendTransferBuffer(program, b, read);
        return;
    }
    case 4: {
        program.vm().armSegment(0);
        program.vm().trigger();
        const uint32_t read = program.vm().readVideoMemoryToTransferBuffer(0, program.vm().frameSize(0));
        sendTransferBuffer(program, b, read);
        return;
    }
    case 5:
        program.debug().setMessageLevel(static_cast<uint8_t>(p2 & 0xFF));
        return;
    case 6: {
        const uint16_t control = board.readFpga(Fpga::Image, reg::kImgControl);
        board.writeFpga(Fpga::Image, reg::kImgControl,
                        p2 != 0 ? static_cast<uint16_t>(control & ~reg::kImgControlTestSwitch)
                                : static_cast<uint16_t>(control | reg::kImgControlTestSwitch));
        return;
    }
    case 7: {
        const uint16_t control = board.readFpga(Fpga::Memory, reg::kMemControl);
        board.writeFpga(Fpga::Memory, reg::kMemControl,
                        p2 != 0 ? static_cast<uint16_t>(control | reg::kMemControlTestSwitch)
                                : static_cast<uint16_t>(control & ~reg::kMemControlTestSwitch));
        return;
    }
    case 8:
        if (p2 < 0 || p2 >= gpio::kLineCount) {
            program.debug().print("ASSERTION FAILURE: %s(%d)\r\n", "gpio", __LINE__);
            b.setStatus(status::LINK_FAILED);
            return;
        }
        board.gpioDrive(p2, p3 != 0);
        return;
    case 9:
        b.setStatus(program.temperature().readRaw());
        return;
    case 10:
    case 14:
        return;
    case 13:
        b.setStatus(program.debug().messageLevel());
        return;
    default:
        b.setStatus(status::LINK_FAILED);
        return;
    }
}

}  // namespace

void registerHardwareHandlers(CameraProgram& program)
{
    Dispatcher& d = program.dispatcher();
    d.add(toId(LinkCommand::TestHardware), [&program](CommandBuffer& b) { testHardware(program, b); });

    d.add(toId(LinkCommand::GetTempThresh), [&program](CommandBuffer& b) {
        const TemperatureThresholds t = program.settings().temperatureThresholds();
        b.setStatus(status::LINK_OK);
        b.setResult(1, t.high);
        b.setResult(2, t.fault);
        b.setResult(3, t.highClear);
        b.setResult(4, t.faultClear);
    });
    d.add(toId(LinkCommand::SetTempThresh), [&program](CommandBuffer& b) {
        program.settings().setTemperatureThresholds({b.param(1), b.param(2), b.param(3), b.param(4)});
        // New thresholds take effect now, not at the next 10 s reading.
        program.temperature().evaluateNow();
        program.temperature().run();
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetTemp), [&program](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        b.setResult(1, program.temperature().celsius());
    });

    d.add(toId(LinkCommand::Reboot), [&program](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        program.restart().restart(Restart::kRebootWaitMs);
    });
    d.add(toId(LinkCommand::GetFpgaStatus), [&program](CommandBuffer& b) { b.setStatus(program.updateStatus().word()); });
}

}  // namespace brisa
