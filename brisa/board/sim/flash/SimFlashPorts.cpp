/*
 * Simulates the serial-flash port registers of the three FPGAs, each backed by one SimConfigFlash.
 * Register access enters through readRegister and writeRegister under the mutex. A bridge data
 * write exchanges a whole byte at once. On the port without a bridge, writeControl decodes control
 * writes edge by edge: bits shift in on rising clock edges and out on falling ones, each full byte
 * goes to the flash through consume, and startByte fetches the next reply with nextOutput. select
 * and exchange give byte-level access under the same lock, and versionRegister reports the
 * bitstream version read from each flash at construction.
 */
#include "brisa/board/sim/flash/SimFlashPorts.h"

#include <string>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/FirmwareImageFormat.h"
#include "brisa/board/FlashPortRegisters.h"

namespace brisa::sim {

namespace fp = brisa::flashport;

SimFlashPorts::SimFlashPorts(const std::filesystem::path& stateDir, SimClock& clock) : clock_(clock) {
    for (size_t i = 0; i < ports_.size(); ++i) {
        Port& p = ports_[i];
        // Port index 0 maps to fpga1.flash. The lambda captures the clock by reference, so the
        // SimClock must outlive this object.
        p.flash = std::make_unique<SimConfigFlash>(stateDir / ("fpga" + std::to_string(i + 1) + ".flash"),
                                                   [&clock] { return clock.nowUs(); });
        // Ports are numbered from 1, as in port(), so only the port whose number equals
        // Fpga::Image has no bridge.
        p.hasBridge = i + 1 != static_cast<size_t>(Fpga::Image);
        p.control = fp::kChipSelectHigh;
        // The version is taken only here, like a power-on load, so later flash writes do not
        // change what versionRegister reports.
        p.loadedVersion = imageformat::bitstreamVersion(p.flash->content());
    }
}

bool SimFlashPorts::versionRegister(Fpga fpga, uint32_t offset, uint16_t& value) const {
    // This indexes ports_ directly because port() is not const; Fpga values start at 1.
    const Port& p = ports_[static_cast<size_t>(fpga) - 1];
    // Without a bitstream the flash does not decide any version register, so false is returned.
    if (!p.loadedVersion) {
        return false;
    }
    const uint16_t version = *p.loadedVersion;
    switch (fpga) {
    case Fpga::Cpu:
        if (offset != reg::kCpuVersion) {
            return false;
        }
        value = version;
        return true;
    case Fpga::Memory:
        if (offset != reg::kMemVersion) {
            return false;
        }
        value = version;
        return true;
    case Fpga::Image:
        if (offset == reg::kImgRevisionLow) {
            // The image FPGA splits the 16-bit version over two registers: 0x1234 gives 0x34 low
            // and 0x12 high.
            value = version & 0xFF;
            return true;
        }
        if (offset == reg::kImgRevisionHigh) {
            value = version >> 8;
            return true;
        }
        return false;
    }
    return false;
}

bool SimFlashPorts::readRegister(Fpga fpga, uint32_t offset, uint16_t& value) {
    // Offsets outside the port block return false before the lock is taken, leaving them to the
    // caller.
    if (!fp::isPortRegister(offset)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    Port& p = port(fpga);
    switch (offset) {
    case fp::kControl:
        // Reads return the last written control value, with the data-in bit replaced by the
        // simulated chip's current output bit.
        value = static_cast<uint16_t>((p.control & ~fp::kDataIn) | (p.dataIn ? fp::kDataIn : 0));
        break;
    case fp::kBridgeStatus:
        // The exchange finishes within the write, so the busy bit never shows.
        value = p.hasBridge ? fp::kBridgePresent : p.bridgeStatusWritten;
        break;
    default:
        // Any other port register reads as the bridge data, or 0 on the bridgeless port.
        value = p.hasBridge ? p.bridgeData : 0;
        break;
    }
    return true;
}

bool SimFlashPorts::writeRegister(Fpga fpga, uint32_t offset, uint16_t value) {
    if (!fp::isPortRegister(offset)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    Port& p = port(fpga);
    switch (offset) {
    case fp::kControl:
        writeControl(p, value);
        break;
    case fp::kBridgeStatus:
        // The value is stored only so the bridgeless port echoes it back; a bridge port always
        // answers kBridgePresent instead.
        p.bridgeStatusWritten = value;
        break;
    default:
        if (p.hasBridge) {
            // The byte is exchanged synchronously, and the cast drops the upper 8 bits of the
            // write.
            p.bridgeData = p.flash->exchange(static_cast<uint8_t>(value));
            if (clock_.isVirtual()) {
                clock_.sleepUs(1); // eight bits at the bridge's clock
            }
        }
        break;
    }
    return true;
}

void SimFlashPorts::startByte(Port& p) {
    p.bitIndex = 0;
    p.inByte = 0;
    // The reply byte is fetched up front and its top bit is driven at once, so it is valid before
    // the first rising edge.
    p.outByte = p.flash->nextOutput();
    p.dataIn = (p.outByte & 0x80) != 0;
}

void SimFlashPorts::writeControl(Port& p, uint16_t value) {
    // Chip select is active low.
    const bool select = (value & fp::kChipSelectHigh) == 0;
    const bool clockWasHigh = (p.control & fp::kClock) != 0;
    const bool clockHigh = (value & fp::kClock) != 0;
    // The value is stored before edge handling, so the next write compares against it.
    p.control = value;
    // A select change is handled alone; any clock change in the same write is ignored because of
    // the return.
    if (select != p.selected) {
        // A bitIndex of 8 means eight bits arrived but no falling edge followed yet, so the byte
        // is delivered here.
        if (!select && p.bitIndex == 8) {
            p.flash->consume(p.inByte); // the last byte ended with the clock high
        }
        p.selected = select;
        p.flash->select(select);
        if (select) {
            startByte(p);
        }
        return;
    }
    // Clock edges count only while the chip is selected.
    if (!p.selected || clockWasHigh == clockHigh) {
        return;
    }
    if (clockHigh) {
        // Rising edge: the chip samples the data-out line.
        p.inByte = static_cast<uint8_t>((p.inByte << 1) | ((value & fp::kDataOut) != 0 ? 1 : 0));
        ++p.bitIndex;
        return;
    }
    // Falling edge: the chip shifts out its next bit, or starts the next byte.
    if (p.bitIndex == 8) {
        p.flash->consume(p.inByte);
        startByte(p);
    } else {
        // After the first bit is sampled, bitIndex is 1, so bit 6 of outByte goes out.
        p.dataIn = ((p.outByte >> (7 - p.bitIndex)) & 1) != 0;
    }
}

void SimFlashPorts::select(Fpga fpga, bool active) {
    std::lock_guard lock(mutex_);
    Port& p = port(fpga);
    p.selected = active;
    // Control is set to match the select state (0 means selected with clock low). No bit state is
    // reset, because this path bypasses bit decoding.
    p.control = active ? 0 : fp::kChipSelectHigh;
    p.flash->select(active);
}

uint8_t SimFlashPorts::exchange(Fpga fpga, uint8_t out) {
    std::lock_guard lock(mutex_);
    // The flash is reached directly on any port, bridge or not.
    return port(fpga).flash->exchange(out);
}

} // namespace brisa::sim
