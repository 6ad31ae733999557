#pragma once
// The simulated camera board. CPU FPGA (USB FIFO port, 1-wire, sync output),
// GPIO lines, counters, DMA channels, buses and the watchdog are simulated
// here; the memory and image FPGA registers and the video memory are forwarded
// to the capture device handed in at construction.
//
// Observable state for tests (state folder):
//   com1.log   everything written to the serial port COM1; beyond 8 MiB the file
//              moves to com1.log.1 and a new one starts (see SerialLogFile.h)
//   arm_input  external arm input (CPU FPGA status bit 2), see SimPeripherals.h
//   panel      lamp lines and beeper, rewritten when a lamp changes:
//              "lamp <line> <0|1>" lines for 90, 91, 93, 94, 95, 116 and
//              "beeper_edges <n>" (rising edges of the beeper line so far)
// See SimPeripherals.h for nvram.bin and temperature, flash/SimFlashPorts.h
// for the FPGA configuration flashes fpga<N>.flash, and flash/ for the
// camera's flash file system.
//
// Threading: main thread; GPIO, counters and delays also from the FPGA writer
// thread (guarded by the GPIO lock); the watchdog fires on its own thread.
// DMA, the USB FIFO and the pending read-out belong to the main thread.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brisa/board/ICameraBoard.h"
#include "brisa/board/sim/IHostLink.h"
#include "brisa/board/sim/ISimCaptureDevice.h"
#include "brisa/board/sim/SerialLogFile.h"
#include "brisa/board/sim/SimClock.h"
#include "brisa/board/sim/SimPeripherals.h"
#include "brisa/board/sim/flash/SimFlashPorts.h"

namespace brisa::sim {

class SimBoard : public ICameraBoard {
public:
    // The clock, link and capture device are owned by the board. onRestart
    // runs on the watchdog thread when the watchdog fires (real time only: it
    // re-executes the process); with a virtual clock the watchdog only
    // reports watchdogExpired().
    struct Parts {
        std::unique_ptr<SimClock> clock;
        std::unique_ptr<IHostLink> link;            // may be attached later
        std::unique_ptr<ISimCaptureDevice> capture; // null: PlainCaptureDevice
        std::function<void()> onRestart;
        bool logToStderr = false;
    };

    SimBoard(const SimBoardConfig& config, Parts parts);
    ~SimBoard() override;

    int32_t mapRegisterWindows() override;
    uint16_t readFpga(Fpga fpga, uint32_t offset) override;
    void writeFpga(Fpga fpga, uint32_t offset, uint16_t value) override;
    void gpioDrive(int line, bool high) override;
    void gpioMakeInput(int line) override;
    bool gpioRead(int line) override;
    uint32_t milliseconds() override;
    uint32_t microseconds() override;
    void delayMs(uint32_t ms) override;
    void delayUs(uint32_t us) override;
    bool waitForHostData(uint32_t timeoutMs) override;
    void dmaSetup(int channel, uint32_t bytes) override;
    void dmaStart(int channel) override;
    bool dmaStopped(int channel) override;
    int32_t readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) override;
    int32_t i2cWrite(uint8_t device, std::span<const uint8_t> bytes) override;
    int32_t i2cRead(uint8_t device, std::span<uint8_t> bytes) override;
    int32_t oneWireReset() override;
    void oneWireWriteByte(uint8_t value) override;
    uint8_t oneWireReadByte() override;
    void dacWrite(std::span<const uint8_t> frame) override;
    void spiFlashSelect(Fpga fpga, bool active) override;
    uint8_t spiFlashExchange(Fpga fpga, uint8_t out) override;
    std::filesystem::path flashFolder() override;
    SystemTime systemTime() override;
    int32_t setSystemTime(const SystemTime& time) override;
    void serialWrite(const std::string& text) override;
    void startWatchdog(uint32_t waitMs) override;
    bool watchdogExpired() override;

    // Connects the USB side once the camera program is ready to serve.
    void attachLink(std::unique_ptr<IHostLink> link);

    // Test access.
    SimClock& clock() { return *clock_; }
    ISimCaptureDevice& capture() { return *capture_; }
    SimEeprom& eeprom() { return eeprom_; }
    bool gpioLevel(int line) const;
    uint32_t beeperEdges() const { return beeperEdges_; }
    // Byte counts of the DMA channel runs, in order; only the first
    // kDmaChannelLogLimit are kept, so a long-running camera does not grow.
    static constexpr size_t kDmaChannelLogLimit = 65536;
    const std::vector<uint32_t>& dmaChannelLog() const { return dmaChannelLog_; }
    const std::vector<std::vector<uint8_t>>& dacFrames() const { return dacFrames_; }
    // Pulls the USB reset line low (the host reset the interface).
    void setUsbResetLine(bool low) { usbResetLow_ = low; }

private:
    enum class FifoRoute { None, Command, Reply, Data };
    FifoRoute fifoRoute() const;
    static FifoRoute routeFor(bool selectA, bool selectB);
    uint16_t fifoReadWord();
    void fifoWriteWord(uint16_t word);
    void flushOutgoing();
    void writePanelFile();
    void maybeWritePanelFile();
    FifoRoute writeRoute() const;
    void moveDmaBytes(uint32_t bytes);
    void flushReadOut();

    SimBoardConfig config_;
    std::unique_ptr<SimClock> clock_;
    std::unique_ptr<IHostLink> link_;
    std::unique_ptr<ISimCaptureDevice> capture_;
    std::function<void()> onRestart_;
    bool logToStderr_;

    std::array<uint16_t, 256 / 2> cpu_{};
    mutable std::mutex gpioMutex_;
    std::array<bool, 128> gpioOut_{};
    std::array<bool, 128> gpioIsOutput_{};
    std::atomic<uint32_t> beeperEdges_{0};
    uint32_t panelWrittenEdges_ = 0;
    std::atomic<bool> usbResetLow_{false};

    Packet incoming_{};
    size_t incomingWords_ = 0; // words not yet read
    size_t incomingPos_ = 0;
    Packet outgoing_{};
    size_t outgoingWords_ = 0;
    FifoRoute outgoingRoute_ = FifoRoute::None;
    std::atomic<FifoRoute> selectedRoute_{FifoRoute::Command}; // follows the select lines

    uint64_t dmaReadAddress_ = 0; // byte address of the next read-out byte
    std::array<uint32_t, 3> dmaBytes_{};
    // DMA read-out that the channels have run but that has not yet reached
    // the link: video memory [start, start + bytes). Consecutive channel runs
    // of one transfer join here and are rendered and sent in one step when
    // the program next touches the FIFO, writes a register or reads video
    // memory, or when kReadOutBurstBytes have gathered. What the link
    // receives is the same as if every word had passed the FIFO on its own.
    struct PendingReadOut {
        uint64_t start = 0;
        uint64_t bytes = 0;
    };
    static constexpr uint64_t kReadOutBurstBytes = 1u << 20;
    PendingReadOut pendingReadOut_;
    std::vector<uint8_t> readOutBuffer_;
    std::vector<uint32_t> dmaChannelLog_;
    std::vector<std::vector<uint8_t>> dacFrames_;

    SimEeprom eeprom_;
    SimTemperatureSensor temperature_;
    SimOneWire oneWire_;
    SimArmInput armInput_;
    std::unique_ptr<SimFlashPorts> flashPorts_; // safe from the FPGA writer thread

    std::mutex serialMutex_;
    SerialLogFile com1_;
    int64_t clockOffsetMs_ = 0;

    std::atomic<bool> watchdogStarted_{false};
    std::atomic<uint64_t> watchdogDeadlineUs_{0};
    std::thread watchdogThread_;
};

} // namespace brisa::sim
