// Camera hardware object commands served by the board services: hardware tests
// (58), temperature (64 to 66), reboot (69) and the update status word (79).

#include <algorithm>

#include "brisa/Dispatcher.h"
#include "brisa/ISettingsStore.h"
#include "brisa/IVmMgr.h"
#include "brisa/ProcessorStream.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/handlers/Handlers.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/FirmwareUpdateStatus.h"
#include "brisa/services/Restart.h"
#include "brisa/services/TemperatureMonitor.h"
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
    // The defaults, the CPU FPGA at offset 0, are what decodeRegisterAddress returns for any
    // unknown selector.
    Fpga fpga = Fpga::Cpu;
    uint32_t offset = 0;
};

// Bit 0 is ignored. For example, p2 = 0x12345 gives selector (0x12345 >> 1) & 7 = 2 and offset
// (0x12345 >> 4) & 0xFFF = 0x234.
RegisterAddress decodeRegisterAddress(int32_t p2) {
    const auto bits = static_cast<uint32_t>(p2);
    const uint32_t selector = (bits >> 1) & 0x7;
    if (selector < 1 || selector > 3) {
        return {};
    }
    return {static_cast<Fpga>(selector), (bits >> 4) & 0xFFF};
}

// What test 58 works with.
struct HardwareTestParts {
    ICameraBoard& board;
    DebugOutput& debug;
    TemperatureMonitor& temperature;
    IVmMgr& vm;
    ProcessorStream& stream;
};

// The byte count is capped at the transfer buffer's size, and that prefix is handed to the stream.
// Result 2 is the byte count and result 3 the index of the last 512-byte block, so 1024 bytes give
// 1, 1025 give 2 and 0 gives 0.
void sendTransferBuffer(const HardwareTestParts& parts, CommandBuffer& b, uint32_t bytes) {
    const auto buffer = parts.vm.transferBuffer();
    const auto count = std::min<size_t>(bytes, buffer.size());
    parts.stream.prepare(buffer.first(count));
    b.setStatus(status::LINK_DATA_PIO);
    b.setResult(2, static_cast<int32_t>(count));
    b.setResult(3, static_cast<int32_t>(count == 0 ? 0 : (count - 1) / 512));
}

void testHardware(const HardwareTestParts& parts, CommandBuffer& b) {
    ICameraBoard& board = parts.board;
    IVmMgr& vm = parts.vm;
    const int32_t p2 = b.param(2);
    const int32_t p3 = b.param(3);
    // LINK_OK is set first, so every test that returns without touching the status reports
    // success; only failing paths and value-returning tests overwrite it.
    b.setStatus(status::LINK_OK);
    switch (b.param(1)) {
    case 1: {
        const RegisterAddress at = decodeRegisterAddress(p2);
        // The upper 16 bits of p2 are the value to write, so p2 = 0x12345 writes 0x1 at offset
        // 0x234 of FPGA 2.
        board.writeFpga(at.fpga, at.offset, static_cast<uint16_t>(static_cast<uint32_t>(p2) >> 16));
        return;
    }
    case 2: {
        const RegisterAddress at = decodeRegisterAddress(p2);
        b.setResult(2, board.readFpga(at.fpga, at.offset));
        return;
    }
    case 3: {
        // A negative length becomes 0 before the unsigned cast, so it cannot turn into a huge byte
        // count.
        const uint32_t bytes = static_cast<uint32_t>(std::max(b.param(4), 0));
        const uint32_t read = vm.readVideoMemoryToTransferBuffer(static_cast<uint32_t>(p3), bytes);
        sendTransferBuffer(parts, b, read);
        return;
    }
    case 4: {
        // Test 4 arms segment 0, triggers it, and then reads frameSize(0) bytes from video memory
        // offset 0.
        vm.armSegment(0);
        vm.trigger();
        const uint32_t read = vm.readVideoMemoryToTransferBuffer(0, vm.frameSize(0));
        sendTransferBuffer(parts, b, read);
        return;
    }
    case 5:
        // Only the low byte of parameter 2 becomes the message level.
        parts.debug.setMessageLevel(static_cast<uint8_t>(p2 & 0xFF));
        return;
    case 6: {
        // The two test switches have opposite sense. For the image FPGA a nonzero p2 clears the
        // bit, while for the memory FPGA in test 7 a nonzero p2 sets it.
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
        // Lines outside 0 to gpio::kLineCount - 1 fail without touching the board.
        if (p2 < 0 || p2 >= gpio::kLineCount) {
            parts.debug.print("ASSERTION FAILURE: %s(%d)\r\n", "gpio", __LINE__);
            b.setStatus(status::LINK_FAILED);
            return;
        }
        board.gpioDrive(p2, p3 != 0);
        return;
    case 9:
        // The raw temperature reading replaces LINK_OK as the status word.
        b.setStatus(parts.temperature.readRaw());
        return;
    case 10:
    // Tests 10 and 14 do nothing and report LINK_OK; 11, 12 and any other unlisted number fall to
    // LINK_FAILED.
    case 14:
        return;
    case 13:
        b.setStatus(parts.debug.messageLevel());
        return;
    default:
        b.setStatus(status::LINK_FAILED);
        return;
    }
}

} // namespace

void registerHardwareTestHandler(Dispatcher& d, ICameraBoard& board, DebugOutput& debug,
                                 TemperatureMonitor& temperature, IVmMgr& vm, ProcessorStream& stream) {
    // The lambda captures the struct by value, but the struct holds only references, so the
    // referenced services must outlive the dispatcher.
    d.add(toId(LinkCommand::TestHardware), [parts = HardwareTestParts{board, debug, temperature, vm, stream}](
                                               CommandBuffer& b) { testHardware(parts, b); });
}

void registerBoardServiceHandlers(Dispatcher& d, TemperatureMonitor& temperature, ISettingsStore& settings,
                                  Restart& restart, const FirmwareUpdateStatus& updateStatus) {
    // The results are high, fault, high-clear and fault-clear, the same order in which
    // SetTempThresh reads parameters 1 to 4.
    d.add(toId(LinkCommand::GetTempThresh), [&settings](CommandBuffer& b) {
        const TemperatureThresholds t = settings.temperatureThresholds();
        b.setStatus(status::LINK_OK);
        b.setResult(1, t.high);
        b.setResult(2, t.fault);
        b.setResult(3, t.highClear);
        b.setResult(4, t.faultClear);
    });
    d.add(toId(LinkCommand::SetTempThresh), [&settings, &temperature](CommandBuffer& b) {
        settings.setTemperatureThresholds({b.param(1), b.param(2), b.param(3), b.param(4)});
        // New thresholds take effect now, not at the next 10 s reading.
        temperature.evaluateNow();
        temperature.run();
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetTemp), [&temperature](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        b.setResult(1, temperature.celsius());
    });

    d.add(toId(LinkCommand::Reboot), [&restart](CommandBuffer& b) {
        b.setStatus(status::LINK_OK);
        restart.restart(Restart::kRebootWaitMs);
    });
    // The reply status is the firmware update status word, which the FPGA writer sets to target +
    // 0x10 while a write runs.
    d.add(toId(LinkCommand::GetFpgaStatus),
          [&updateStatus](CommandBuffer& b) { b.setStatus(updateStatus.word()); });
}

} // namespace brisa
