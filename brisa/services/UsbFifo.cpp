/*
 * Moves 512-byte packets between the processor and the USB FIFO as 256 16-bit words through the
 * CPU FPGA data register. select sets the two FIFO select lines for the next transfer. Each write
 * leaves them at ReadCommand again, so commandWaiting and readPacket see the command side. Flow
 * control uses the empty, reply-room and packet-room GPIO inputs, and only readPacket has a time
 * limit.
 */
#include "brisa/services/UsbFifo.h"

#include <algorithm>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

namespace {
constexpr size_t kWords = 256;
constexpr size_t kPacketBytes = 512;
} // namespace

void UsbFifo::setSource(uint16_t source) {
    // The field is cleared before each change so the FPGA never sees a mix.
    uint16_t control = board_.readFpga(Fpga::Cpu, reg::kCpuControl);
    control = static_cast<uint16_t>(control & ~reg::kCpuControlFifoSourceMask);
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl, control);
    // source is shifted into the field without a mask, so it must fit the field width.
    control = static_cast<uint16_t>(control | (source << reg::kCpuControlFifoSourceShift));
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl, control);
}

void UsbFifo::initialise() {
    // The source is set before the enable bit is raised.
    setSource(reg::kFifoSourceProcessor);
    const uint16_t control = board_.readFpga(Fpga::Cpu, reg::kCpuControl);
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl,
                     static_cast<uint16_t>(control | reg::kCpuControlFifoEnable));
}

void UsbFifo::reinitialise() {
    // Both writes start from the one value read here, so only the enable bit drops, for 1 ms. The
    // 10 ms pause follows the re-enable.
    const uint16_t control = board_.readFpga(Fpga::Cpu, reg::kCpuControl);
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl,
                     static_cast<uint16_t>(control & ~reg::kCpuControlFifoEnable));
    board_.delayMs(1);
    board_.writeFpga(Fpga::Cpu, reg::kCpuControl,
                     static_cast<uint16_t>(control | reg::kCpuControlFifoEnable));
    board_.delayMs(10);
}

void UsbFifo::select(Direction direction) {
    switch (direction) {
    case Direction::ReadCommand:
        board_.gpioDrive(gpio::kFifoSelectA, false);
        board_.gpioDrive(gpio::kFifoSelectB, false);
        return;
    case Direction::WriteReply:
        board_.gpioDrive(gpio::kFifoSelectA, true);
        board_.gpioDrive(gpio::kFifoSelectB, false);
        return;
    case Direction::WriteData:
        board_.gpioDrive(gpio::kFifoSelectA, false);
        board_.gpioDrive(gpio::kFifoSelectB, true);
        return;
    }
    // Reached only for a Direction value outside the three enumerators; the select lines stay as
    // they were.
    debug_.print("ASSERTION FAILURE: %s(%d)\r\n", "tstusb", __LINE__);
}

void UsbFifo::waitHigh(int line) {
    // Busy-waits, with no delay and no time limit, until the line reads high.
    while (!board_.gpioRead(line)) {
    }
}

bool UsbFifo::commandWaiting() {
    // The empty line is high while nothing is queued, so a low line means a command word is
    // waiting.
    return !board_.gpioRead(gpio::kFifoEmpty);
}

bool UsbFifo::readPacket(std::span<uint8_t, 512> packet, uint32_t timeoutMs) {
    select(Direction::ReadCommand);
    for (size_t i = 0; i < kWords; ++i) {
        // The time limit restarts for each word, so a whole packet can take up to 256 times
        // timeoutMs. On a false return the packet is only partly filled.
        const uint32_t start = board_.milliseconds();
        while (board_.gpioRead(gpio::kFifoEmpty)) {
            if (board_.milliseconds() - start > timeoutMs) {
                return false;
            }
        }
        const uint16_t word = board_.readFpga(Fpga::Cpu, reg::kCpuFifoData);
        // Low byte first: word 0x1234 stores 0x34 and then 0x12.
        packet[2 * i] = static_cast<uint8_t>(word & 0xFF);
        packet[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return true;
}

void UsbFifo::writeReply(std::span<const uint8_t, 512> packet) {
    select(Direction::WriteReply);
    for (size_t i = 0; i < kWords; ++i) {
        // Reply room is awaited before every word, not once per packet.
        waitHigh(gpio::kFifoReplyRoom);
        board_.writeFpga(Fpga::Cpu, reg::kCpuFifoData,
                         static_cast<uint16_t>(packet[2 * i] | (packet[2 * i + 1] << 8)));
    }
    select(Direction::ReadCommand);
}

void UsbFifo::writeDataStream(std::span<const uint8_t> data) {
    // Example: 1000 bytes gives 2 packets and 24 padding bytes. The second packet holds 488 data
    // bytes, so words 244 to 255 are zero. An empty span sends no words.
    const size_t packets = (data.size() + kPacketBytes - 1) / kPacketBytes;
    const size_t padding = packets * kPacketBytes - data.size();
    debug_.print("Video buffer size (nSizeBuff) is:  %d\n\r  Packet Count is: %d\n\rPad bytes are: %d",
                 static_cast<int>(data.size()), static_cast<int>(packets > 0 ? packets - 1 : 0),
                 static_cast<int>(padding));
    select(Direction::WriteData);
    for (size_t p = 0; p < packets; ++p) {
        const size_t offset = p * kPacketBytes;
        const size_t available = std::min(kPacketBytes, data.size() - offset);
        for (size_t i = 0; i < kWords; ++i) {
            const size_t byte = offset + 2 * i;
            // Each byte is checked on its own, so an odd length ends with a word whose high byte
            // is 0.
            const uint8_t low = 2 * i < available ? data[byte] : 0;
            const uint8_t high = 2 * i + 1 < available ? data[byte + 1] : 0;
            board_.writeFpga(Fpga::Cpu, reg::kCpuFifoData, static_cast<uint16_t>(low | (high << 8)));
        }
        // Packet room is awaited only between packets, not before the first or after the last.
        if (p + 1 < packets) {
            waitHigh(gpio::kFifoPacketRoom);
        }
    }
    select(Direction::ReadCommand);
}

} // namespace brisa
