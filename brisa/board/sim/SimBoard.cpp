/*
 * Simulates the camera board: CPU FPGA registers, GPIO, the USB FIFO, DMA, buses, clock and
 * watchdog are handled here. Memory and image FPGA registers and video memory go to the capture
 * device, and flash-port registers are offered to SimFlashPorts first. Host packets from the link
 * land in incoming_ and are read word by word; written words gather in outgoing_ until 256 words
 * or a route change send them. DMA runs bound for the data pipe are deferred in pendingReadOut_,
 * and the FIFO, register-write and video-memory paths call flushReadOut first, so the link gets
 * bytes in word-by-word order.
 */
#include "brisa/board/sim/SimBoard.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <utility>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/sim/PlainCaptureDevice.h"

namespace brisa::sim {

namespace {

constexpr uint16_t kCpuFpgaVersion = 0x0210;
// A packet is 256 two-byte words: the unit for reading host packets and for sending replies and
// data.
constexpr size_t kPacketWords = 256;
// The lamp and warning lines mirrored to the panel file, in the order they are written there.
constexpr std::array<int, 6> kPanelLines = {gpio::kLamp90,  gpio::kLamp91,        gpio::kLampRec,
                                            gpio::kLampArm, gpio::kLampTempFault, gpio::kWarningLamp};

// Inputs that the FPGA start sequence waits for: configuration done and ready lines.
bool isStartSequenceInput(int line) {
    // gpioRead reports these inputs as always high, so the FPGA start sequence never waits on
    // them.
    return line == gpio::kCpuFpgaDone || line == gpio::kMemFpgaDone || line == gpio::kImgFpgaDone ||
           line == gpio::kMemFpgaReady || line == gpio::kImgFpgaReady;
}

bool isPanelLine(int line) {
    return std::find(kPanelLines.begin(), kPanelLines.end(), line) != kPanelLines.end();
}

bool validTime(const SystemTime& t) {
    // February allows 29 here; the leap-year check below rejects the 29th in other years.
    static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > kDays[static_cast<size_t>(t.month - 1)] || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        t.millisecond > 999) {
        return false;
    }
    // Gregorian rule: 2024 is leap, 1900 is not (divisible by 100), and 2000 is (divisible by
    // 400).
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    return !(t.month == 2 && t.day == 29 && !leap);
}

int64_t wallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Milliseconds since the Unix epoch from the host's real-time clock, not from clock_, so
    // system time follows the host even under a virtual clock.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

// Without a supplied clock, one is built from config.virtualTime; the peripherals and the serial
// capture take their files from the state folder.
SimBoard::SimBoard(const SimBoardConfig& config, Parts parts)
    : config_(config),
      clock_(parts.clock ? std::move(parts.clock) : std::make_unique<SimClock>(config.virtualTime)),
      link_(std::move(parts.link)), capture_(std::move(parts.capture)),
      onRestart_(std::move(parts.onRestart)), logToStderr_(parts.logToStderr),
      eeprom_(config.stateDir / "nvram.bin"), temperature_(config.stateDir / "temperature"),
      oneWire_(config.serialNumber), armInput_(config.stateDir / "arm_input"),
      com1_(config.stateDir / "com1.log") {
    if (!capture_) {
        capture_ = std::make_unique<PlainCaptureDevice>(config_);
    }
    // Built in the body because it needs *clock_, which the initialiser list has already set.
    flashPorts_ = std::make_unique<SimFlashPorts>(config_.stateDir, *clock_);
    std::error_code error;
    // The error is ignored: a failed create leaves the folder missing but does not stop
    // construction.
    std::filesystem::create_directories(flashFolder(), error);
    cpu_[reg::kCpuVersion / 2] = kCpuFpgaVersion;
    // Written once at start, so tests find the file with every lamp at 0 and no beeper edges.
    writePanelFile();
}

SimBoard::~SimBoard() {
    // The watchdog thread sleeps its full wait and then runs onRestart, so destruction can block
    // until that has finished.
    if (watchdogThread_.joinable()) {
        watchdogThread_.join();
    }
}

int32_t SimBoard::mapRegisterWindows() {
    // There is nothing to map in simulation; always returns 0.
    return 0;
}

void SimBoard::attachLink(std::unique_ptr<IHostLink> link) {
    link_ = std::move(link);
}

// --- FPGA registers ---------------------------------------------------------

uint16_t SimBoard::readFpga(Fpga fpga, uint32_t offset) {
    // Flash-port registers take precedence over the capture device and the CPU registers; value
    // only counts when one of the two calls returns true.
    if (uint16_t value = 0;
        flashPorts_->readRegister(fpga, offset, value) || flashPorts_->versionRegister(fpga, offset, value)) {
        return value;
    }
    if (fpga != Fpga::Cpu) {
        return capture_->readRegister(fpga, offset);
    }
    // Reading the FIFO data register consumes one word of the current host packet.
    if (offset == reg::kCpuFifoData) {
        return fifoReadWord();
    }
    if (offset == reg::kCpuStatus) {
        // The status word is the stored value with the external-arm bit ORed in while armInput_
        // reports active at the clock's current time.
        const bool arm = armInput_.active(clock_->nowUs());
        return static_cast<uint16_t>(cpu_[offset / 2] | (arm ? reg::kCpuStatusExternalArm : 0));
    }
    // Offsets past the 256-byte CPU window read as 0.
    return offset / 2 < cpu_.size() ? cpu_[offset / 2] : 0;
}

void SimBoard::writeFpga(Fpga fpga, uint32_t offset, uint16_t value) {
    // Flash-port writes return before the read-out flush below.
    if (flashPorts_->writeRegister(fpga, offset, value)) {
        return; // the FPGA's serial-flash port
    }
    // A register write can end the transfer, move the read-out address or
    // change the FIFO source: what the channels ran goes out first.
    flushReadOut();
    if (fpga == Fpga::Memory &&
        (offset == reg::kMemReadAddr0 || offset == reg::kMemReadAddr1 || offset == reg::kMemReadAddr2)) {
        // The DMA read-out address is needed here, where the DMA channels run.
        const int part = static_cast<int>((offset - reg::kMemReadAddr0) / 2);
        // The three address registers hold 16-bit pieces of the address in 8-byte units; writing
        // 0x0002 to part 1 while the address is 0 gives address8 0x20000, a byte address of
        // 0x100000.
        uint64_t address8 = dmaReadAddress_ / 8;
        address8 &= ~(uint64_t{0xFFFF} << (16 * part));
        address8 |= uint64_t{value} << (16 * part);
        // Dividing by 8 and multiplying back drops the low three bits of any byte address that
        // earlier DMA runs left.
        dmaReadAddress_ = address8 * 8;
    }
    // Memory-FPGA address writes also reach the capture device, so it holds the same register
    // value.
    if (fpga != Fpga::Cpu) {
        capture_->writeRegister(fpga, offset, value);
        return;
    }
    if (offset == reg::kCpuFifoData) {
        fifoWriteWord(value);
        return;
    }
    if (offset == reg::kCpuVersion || offset == reg::kCpuStatus) {
        return; // read-only
    }
    if (offset / 2 < cpu_.size()) {
        cpu_[offset / 2] = value;
    }
}

// --- GPIO ---------------------------------------------------------------------

void SimBoard::gpioDrive(int line, bool high) {
    // Out-of-range lines are ignored.
    if (line < 0 || line >= gpio::kLineCount) {
        return;
    }
    // Words deferred while the FIFO was routed to the data pipe go out before the route changes.
    if (line == gpio::kFifoSelectA || line == gpio::kFifoSelectB) {
        flushReadOut(); // the FIFO select lines are the main thread's
    }
    bool panelChanged = false;
    {
        std::lock_guard lock(gpioMutex_);
        const auto index = static_cast<size_t>(line);
        // Only low-to-high transitions count; driving high while already high adds nothing.
        if (line == gpio::kBeeper && high && !gpioOut_[index]) {
            ++beeperEdges_;
        }
        // A panel line counts as changed when its level flips or it becomes an output, since the
        // file shows an input line as 0.
        panelChanged = isPanelLine(line) && (gpioOut_[index] != high || !gpioIsOutput_[index]);
        gpioOut_[index] = high;
        gpioIsOutput_[index] = true;
        if (line == gpio::kFifoSelectA || line == gpio::kFifoSelectB) {
            // Only select lines that are outputs and driven high count as set: A=0,B=0 reads
            // commands, A=1,B=0 sends replies, A=0,B=1 sends data, and both high route nowhere.
            selectedRoute_ = routeFor(gpioOut_[gpio::kFifoSelectA] && gpioIsOutput_[gpio::kFifoSelectA],
                                      gpioOut_[gpio::kFifoSelectB] && gpioIsOutput_[gpio::kFifoSelectB]);
        }
    }
    // The file is written outside the lock because writePanelFile takes gpioMutex_ itself.
    if (panelChanged) {
        writePanelFile();
    }
}

void SimBoard::gpioMakeInput(int line) {
    if (line < 0 || line >= gpio::kLineCount) {
        return;
    }
    std::lock_guard lock(gpioMutex_);
    // While the line is an input, gpioLevel reports it low whatever level was last driven.
    gpioIsOutput_[static_cast<size_t>(line)] = false;
}

bool SimBoard::gpioRead(int line) {
    if (line < 0 || line >= gpio::kLineCount) {
        return false;
    }
    switch (line) {
    case gpio::kFifoEmpty:
        // Deferred read-out reaches the link before the program is told whether the FIFO is empty.
        flushReadOut();
        // A new host packet is fetched only once the current one is used up, waiting at most 1 ms.
        if (incomingWords_ == 0 && link_) {
            // The host may be sending firmware blocks; give it a moment.
            if (link_->receive(incoming_, 1)) {
                // Every packet counts as a full 256 words, however much of it the host filled.
                incomingWords_ = kPacketWords;
                incomingPos_ = 0;
            } else if (clock_->isVirtual()) {
                clock_->sleepUs(1000); // a poll of an empty FIFO takes time, so time-outs end
            }
        }
        // True means empty: no word of the host packet is left unread.
        return incomingWords_ == 0;
    case gpio::kFifoReplyRoom:
    case gpio::kFifoPacketRoom:
    case gpio::kDmaRequest2:
        // Room and DMA-request lines always read ready, so writers never stall on them.
        return true;
    case gpio::kUsbReset:
        // Active low: the line reads high until setUsbResetLine(true) pulls it low.
        return !usbResetLow_.load();
    default:
        break;
    }
    if (isStartSequenceInput(line)) {
        return true;
    }
    // Other lines read their driven level; a line in input mode reads low.
    return gpioLevel(line);
}

bool SimBoard::gpioLevel(int line) const {
    std::lock_guard lock(gpioMutex_);
    const auto index = static_cast<size_t>(line);
    return gpioIsOutput_[index] && gpioOut_[index];
}

void SimBoard::writePanelFile() {
    std::string text;
    {
        std::lock_guard lock(gpioMutex_);
        // One line per panel lamp, such as "lamp <line> 1" for a line driven high as an output.
        for (int line : kPanelLines) {
            const auto index = static_cast<size_t>(line);
            text += "lamp " + std::to_string(line) + " " +
                    ((gpioIsOutput_[index] && gpioOut_[index]) ? "1" : "0") + "\n";
        }
        // Recording the edge count written lets maybeWritePanelFile skip rewrites until the beeper
        // rises again.
        panelWrittenEdges_ = beeperEdges_.load();
        text += "beeper_edges " + std::to_string(panelWrittenEdges_) + "\n";
    }
    const std::filesystem::path file = config_.stateDir / "panel";
    // Writing to a temporary file and renaming it over the target lets a reader see either the old
    // file or the new one, never a half-written one; errors are ignored.
    const std::filesystem::path temporary = config_.stateDir / "panel.tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
}

void SimBoard::maybeWritePanelFile() {
    bool changed = false;
    {
        // The FPGA writer thread writes the panel file too (lamps and beeper of a result).
        std::lock_guard lock(gpioMutex_);
        // Only beeper edges are checked here; lamp changes already rewrite the file in gpioDrive.
        changed = beeperEdges_.load() != panelWrittenEdges_;
    }
    if (changed) {
        writePanelFile();
    }
}

// --- counters -------------------------------------------------------------------

uint32_t SimBoard::milliseconds() {
    // Truncated to 32 bits, so the count wraps after about 49.7 days of clock time.
    return static_cast<uint32_t>(clock_->nowUs() / 1000);
}

uint32_t SimBoard::microseconds() {
    // Wraps after 2^32 µs, about 71.6 minutes.
    return static_cast<uint32_t>(clock_->nowUs());
}

void SimBoard::delayMs(uint32_t ms) {
    clock_->sleepUs(uint64_t{ms} * 1000);
    // Only delays of 10 ms or more refresh the panel, so short delays never touch the file.
    if (ms >= 10) {
        maybeWritePanelFile();
    }
}

void SimBoard::delayUs(uint32_t us) {
    clock_->sleepUs(us);
}

// --- USB FIFO -----------------------------------------------------------------

bool SimBoard::waitForHostData(uint32_t timeoutMs) {
    // Deferred read-out reaches the link before any wait, so nothing already produced is held back
    // while the program blocks.
    flushReadOut();
    // Unread words of the current packet count as data that is ready.
    if (incomingWords_ > 0) {
        return true;
    }
    // The program is about to idle, so a pending beeper change is written to the panel now.
    maybeWritePanelFile();
    if (link_ && link_->receive(incoming_, timeoutMs)) {
        incomingWords_ = kPacketWords;
        incomingPos_ = 0;
        return true;
    }
    if (clock_->isVirtual()) {
        // With a virtual clock, a failed receive advances time by the whole timeout, so the
        // program's time-outs elapse.
        clock_->sleepUs(uint64_t{timeoutMs} * 1000);
    }
    return false;
}

SimBoard::FifoRoute SimBoard::fifoRoute() const {
    return selectedRoute_.load();
}

SimBoard::FifoRoute SimBoard::routeFor(bool a, bool b) {
    if (!a && !b) {
        return FifoRoute::Command;
    }
    if (a && !b) {
        return FifoRoute::Reply;
    }
    if (!a && b) {
        return FifoRoute::Data;
    }
    // Both selects high: fifoWriteWord drops words on this route and reads find nothing routed.
    return FifoRoute::None;
}

uint16_t SimBoard::fifoReadWord() {
    flushReadOut();
    // An exhausted packet reads as 0 instead of blocking.
    if (incomingWords_ == 0) {
        return 0;
    }
    const size_t byte = incomingPos_ * 2;
    // Words are little-endian: bytes 0x34, 0x12 give 0x1234.
    const auto word = static_cast<uint16_t>(incoming_[byte] | (incoming_[byte + 1] << 8));
    ++incomingPos_;
    --incomingWords_;
    return word;
}

SimBoard::FifoRoute SimBoard::writeRoute() const {
    // While the DMA engine owns the FIFO its words go to the data pipe.
    const uint16_t source =
        (cpu_[reg::kCpuControl / 2] & reg::kCpuControlFifoSourceMask) >> reg::kCpuControlFifoSourceShift;
    return source == reg::kFifoSourceDma ? FifoRoute::Data : fifoRoute();
}

void SimBoard::fifoWriteWord(uint16_t word) {
    const FifoRoute route = writeRoute();
    // Words written on the Command or None route are dropped.
    if (route != FifoRoute::Reply && route != FifoRoute::Data) {
        return; // the FIFO is selected for reading: a write goes nowhere
    }
    // A change between reply and data sends the partial packet on its old route first, so a packet
    // never mixes the two.
    if (outgoingWords_ > 0 && route != outgoingRoute_) {
        flushOutgoing();
    }
    outgoingRoute_ = route;
    outgoing_[outgoingWords_ * 2] = static_cast<uint8_t>(word & 0xFF);
    outgoing_[outgoingWords_ * 2 + 1] = static_cast<uint8_t>(word >> 8);
    // A full 256-word packet goes out at once.
    if (++outgoingWords_ == kPacketWords) {
        flushOutgoing();
    }
}

void SimBoard::flushOutgoing() {
    if (outgoingWords_ == 0) {
        return;
    }
    // A partial packet is zero-padded to 512 bytes; after 3 words, bytes 6 to 511 are zero.
    std::fill(outgoing_.begin() + static_cast<std::ptrdiff_t>(outgoingWords_ * 2), outgoing_.end(),
              uint8_t{0});
    if (link_) {
        // outgoingRoute_ is Reply or Data here, since fifoWriteWord stores no other route.
        if (outgoingRoute_ == FifoRoute::Reply) {
            link_->sendReply(outgoing_);
        } else {
            link_->sendData(outgoing_);
        }
    }
    // Without a link the packet is discarded, but the FIFO still empties.
    outgoingWords_ = 0;
}

// --- DMA --------------------------------------------------------------------------

void SimBoard::dmaSetup(int channel, uint32_t bytes) {
    if (channel == 1 || channel == 2) {
        // Other channels are ignored; the byte count waits here until dmaStart.
        dmaBytes_[static_cast<size_t>(channel)] = bytes;
    }
}

void SimBoard::dmaStart(int channel) {
    if (channel != 1 && channel != 2) {
        return;
    }
    // Each setup is used once: starting resets it to 0, so a second start without a new setup
    // moves nothing.
    const uint32_t bytes = std::exchange(dmaBytes_[static_cast<size_t>(channel)], 0u);
    // Zero-byte runs are logged as well, up to the limit.
    if (dmaChannelLog_.size() < kDmaChannelLogLimit) {
        dmaChannelLog_.push_back(bytes);
    }
    if (bytes == 0) {
        return;
    }
    if ((bytes & 1u) != 0 || writeRoute() != FifoRoute::Data) {
        // Rare shapes (an odd count pads its last word; a FIFO not routed to
        // the data pipe drops the words) keep the word-by-word path.
        flushReadOut();
        moveDmaBytes(bytes);
        return;
    }
    // A run joins the pending one only if it starts where that one ends and the total stays within
    // 1 MiB; a pending 0x1000 + 0x800 joins a run at 0x1800 but not one at 0x2000.
    const bool joins = pendingReadOut_.bytes > 0 &&
                       dmaReadAddress_ == pendingReadOut_.start + pendingReadOut_.bytes &&
                       pendingReadOut_.bytes + bytes <= kReadOutBurstBytes;
    if (!joins) {
        flushReadOut();
        // A run that does not join sends the earlier one first, so the link gets runs in the order
        // they started.
        pendingReadOut_.start = dmaReadAddress_;
    }
    pendingReadOut_.bytes += bytes;
    // The address advances now, though video memory is read only when the run is flushed.
    dmaReadAddress_ += bytes;
}

void SimBoard::flushReadOut() {
    if (pendingReadOut_.bytes == 0) {
        return;
    }
    // Taking and clearing the run in one step makes sure it is sent only once.
    const PendingReadOut run = std::exchange(pendingReadOut_, PendingReadOut{});
    if (readOutBuffer_.size() < run.bytes) {
        // The buffer only grows, and it is reused by later flushes.
        readOutBuffer_.resize(run.bytes);
    }
    std::span<uint8_t> bytes(readOutBuffer_.data(), run.bytes);
    capture_->readVideoMemory(run.start, bytes);

    // Words complete the packet the FIFO already holds part of, whole packets
    // go to the link in one block, and a tail stays in the FIFO as a partial
    // packet, exactly as word-by-word writes would leave it.
    if (outgoingWords_ > 0 && outgoingRoute_ != FifoRoute::Data) {
        // A partial reply packet goes out on its own before data words start a new packet.
        flushOutgoing();
    }
    size_t at = 0;
    // Tops up a partial data packet first; with 100 words held, 156 words (312 bytes) complete it,
    // and fifoWriteWord sends it.
    while (outgoingWords_ > 0 && at + 1 < bytes.size()) {
        fifoWriteWord(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
        at += 2;
    }
    // Rounds down to whole 512-byte packets: with 2000 bytes left, whole is 1536 and 464 bytes
    // remain.
    const size_t whole = (bytes.size() - at) / (kPacketWords * 2) * (kPacketWords * 2);
    if (whole > 0 && link_) {
        // Whole packets go to the link in one call instead of one sendData per packet.
        link_->sendDataPackets(bytes.subspan(at, whole));
    }
    at += whole;
    // The tail enters the FIFO as a partial packet, which later writes or a flush complete.
    for (; at + 1 < bytes.size(); at += 2) {
        fifoWriteWord(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
    }
}

void SimBoard::moveDmaBytes(uint32_t bytes) {
    // An odd count gets one extra zero byte, so the last word carries the final byte in its low
    // half; 5 bytes become the words from bytes 0-1, 2-3, and 4 plus a zero.
    std::vector<uint8_t> chunk(bytes + (bytes & 1u));
    capture_->readVideoMemory(dmaReadAddress_, std::span<uint8_t>(chunk.data(), bytes));
    dmaReadAddress_ += bytes;
    for (size_t i = 0; i + 1 < chunk.size(); i += 2) {
        fifoWriteWord(static_cast<uint16_t>(chunk[i] | (chunk[i + 1] << 8)));
    }
}

bool SimBoard::dmaStopped(int /*channel*/) {
    // Runs finish or are deferred inside dmaStart, so every channel reports stopped.
    return true;
}

int32_t SimBoard::readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) {
    // Flushing first keeps deferred read-out ahead of this read in the order of video-memory
    // access.
    flushReadOut();
    return capture_->readVideoMemory(byteAddress, out);
}

// --- buses ----------------------------------------------------------------------

int32_t SimBoard::i2cWrite(uint8_t device, std::span<const uint8_t> bytes) {
    // The low address bit selects read or write, so 0xA2 and 0xA3 both reach the EEPROM.
    switch (device & 0xFE) {
    case 0xA2:
        return eeprom_.write(bytes);
    case 0x9E:
        return temperature_.write(bytes);
    default:
        return -1; // nobody acknowledges
    }
}

int32_t SimBoard::i2cRead(uint8_t device, std::span<uint8_t> bytes) {
    switch (device & 0xFE) {
    case 0xA2:
        return eeprom_.read(bytes);
    case 0x9E:
        return temperature_.read(bytes);
    default:
        return -1;
    }
}

int32_t SimBoard::oneWireReset() {
    return oneWire_.reset();
}
void SimBoard::oneWireWriteByte(uint8_t value) {
    oneWire_.writeByte(value);
}
uint8_t SimBoard::oneWireReadByte() {
    return oneWire_.readByte();
}

void SimBoard::dacWrite(std::span<const uint8_t> frame) {
    // Each frame is copied into dacFrames_ in arrival order for tests.
    dacFrames_.emplace_back(frame.begin(), frame.end());
}

void SimBoard::spiFlashSelect(Fpga fpga, bool active) {
    flashPorts_->select(fpga, active);
}

uint8_t SimBoard::spiFlashExchange(Fpga fpga, uint8_t out) {
    return flashPorts_->exchange(fpga, out);
}

std::filesystem::path SimBoard::flashFolder() {
    return config_.stateDir / "flash";
}

// --- clock ------------------------------------------------------------------------

SystemTime SimBoard::systemTime() {
    // Host wall-clock time shifted by the offset that setSystemTime stored, split into fields as
    // UTC.
    const int64_t ms = wallClockMs() + clockOffsetMs_;
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    SystemTime t;
    t.year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.month = static_cast<uint16_t>(parts.tm_mon + 1);
    // tm_wday counts from Sunday as 0.
    t.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    t.day = static_cast<uint16_t>(parts.tm_mday);
    t.hour = static_cast<uint16_t>(parts.tm_hour);
    t.minute = static_cast<uint16_t>(parts.tm_min);
    t.second = static_cast<uint16_t>(parts.tm_sec);
    // gmtime_r gets whole seconds only, so the millisecond part comes from ms % 1000.
    t.millisecond = static_cast<uint16_t>(ms % 1000);
    return t;
}

int32_t SimBoard::setSystemTime(const SystemTime& time) {
    // Out-of-range fields, and February 29 outside leap years, return -1 and leave the offset
    // unchanged.
    if (!validTime(time)) {
        return -1;
    }
    tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    // timegm reads the fields as UTC, matching gmtime_r in systemTime.
    const time_t seconds = timegm(&parts);
    // Only the difference from the host clock is stored, so set time keeps running: setting
    // 12:00:00.000 while the host reads 11:59:00.000 gives an offset of 60000 ms.
    clockOffsetMs_ = static_cast<int64_t>(seconds) * 1000 + time.millisecond - wallClockMs();
    return 0;
}

// --- serial port and watchdog ------------------------------------------------------

void SimBoard::serialWrite(const std::string& text) {
    // serialMutex_ keeps messages from the main and FPGA writer threads whole in the log.
    std::lock_guard lock(serialMutex_);
    com1_.write(text);
    if (logToStderr_) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void SimBoard::startWatchdog(uint32_t waitMs) {
    if (watchdogStarted_.exchange(true)) {
        return; // one watchdog; it is never refreshed
    }
    // The deadline is set in both modes; watchdogExpired compares the clock against it.
    watchdogDeadlineUs_ = clock_->nowUs() + uint64_t{waitMs} * 1000;
    // With a virtual clock or no restart callback, expiry is reported only through
    // watchdogExpired.
    if (clock_->isVirtual() || !onRestart_) {
        return;
    }
    // Queued FIFO output reaches the link before the restart thread can shut the link down.
    flushReadOut();
    flushOutgoing();
    watchdogThread_ = std::thread([this, waitMs] {
        // Sleeps in real time rather than on clock_, since this path only runs with a real clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        if (link_) {
            link_->shutdown();
        }
        onRestart_();
    });
}

bool SimBoard::watchdogExpired() {
    // A board that re-executes the process never reports expiry: the main loop
    // keeps waiting until the restart replaces it.
    const bool restartsItself = !clock_->isVirtual() && onRestart_;
    return watchdogStarted_.load() && !restartsItself && clock_->nowUs() >= watchdogDeadlineUs_.load();
}

} // namespace brisa::sim
