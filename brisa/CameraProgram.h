#pragma once
// The camera program: the one place that creates the program's components,
// hands each the references it needs, registers the command handlers, runs the
// start-up sequence and the main loop. No component sees this object.
//
// Components (owned here, created in this order; each gets references to those
// listed before it, or to later ones it only uses once the start-up runs):
//
//   ICameraBoard          the hardware (brisa/board/); on the simulated board
//   |                     main.cpp or a test supplies brisa/board/sim/SimBoard
//   +- DebugOutput        COM1 messages
//   +- FrontPanel         lamps and beeper
//   +- UsbFifo            command, reply and processor data stream words  <- DebugOutput
//   +- DmaQueue           frame read-out to the USB FIFO                  <- UsbFifo
//   +- TemperatureMonitor sensor and fault lamp                           <- FrontPanel,
//   |                     thresholds from the settings store (callback)
//   +- Restart            watchdog restart and hang dump
//   +- CameraControl      state, active segment, sync modes, status queue;
//   |                     entering ARM stores the settings (callback)
//   +- CVmMgr             segments, capture, read-out, reference frame    <- CameraControl,
//   |   (IVmMgr, IViewSegment)                  DmaQueue, ISegmentSettings, HardwareOptions
//   +- CSettingsStore     settings record in NVRAM, DACs, serial number   <- CameraControl,
//   |   (ISettingsStore, ISegmentSettings)      IViewSegment, HardwareOptions
//   +- FirmwareUpdate     image reception, program install, FPGA writer   <- FrontPanel,
//                         UsbFifo, FirmwareUpdateStatus
//
// The video memory manager and the settings store need each other; each sees
// the other only through the narrow interface named above. The command
// handlers (brisa/handlers/) are registered with the Dispatcher by group, each
// group with the components it serves; a handler answering status 1001 leaves
// its bytes in the ProcessorStream, which the main loop writes after the reply.
//
// Threading: one main thread runs the start-up, the main loop and every
// handler. The only other thread is the FPGA writer of the firmware update; it
// touches the board's GPIO, counters and flash ports, the front panel, the
// debug output and the update status word, and while that word says busy the
// main loop keeps away from the capture hardware and the dispatcher serves
// only the commands the host follows the write with.

#include <cstdint>
#include <memory>
#include <span>

#include "brisa/CameraControl.h"
#include "brisa/CommandBuffer.h"
#include "brisa/Dispatcher.h"
#include "brisa/HardwareOptions.h"
#include "brisa/ProcessorStream.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/firmware/FirmwareUpdate.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/DmaQueue.h"
#include "brisa/services/FirmwareUpdateStatus.h"
#include "brisa/services/FrontPanel.h"
#include "brisa/services/Restart.h"
#include "brisa/services/TemperatureMonitor.h"
#include "brisa/services/UsbFifo.h"
#include "brisa/settings/CSettingsStore.h"
#include "brisa/vmmgr/CVmMgr.h"

namespace brisa {

class CameraProgram {
public:
    static constexpr int32_t kProgramVersion = 8074;

    // programVersion is the version this program reports (banner, settings
    // record): the built-in one, or the one an updated program image carries
    // (simulated boot).
    explicit CameraProgram(std::unique_ptr<ICameraBoard> board, int32_t programVersion = kProgramVersion);
    ~CameraProgram();
    CameraProgram(const CameraProgram&) = delete;
    CameraProgram& operator=(const CameraProgram&) = delete;

    // Start-up steps 1 to 11.
    void startUp();
    // Serves forever; returns only when the board's watchdog fired without
    // restarting the process (in-process simulation).
    void run();
    // One pass of the main loop; false once the program has stopped serving.
    // idleWaitMs bounds how long the pass waits for a command.
    bool runOnePass(uint32_t idleWaitMs = kIdleWaitMs);

    // Serves one command already in the buffer (dispatch, reply, data stream);
    // public so the dispatcher fuzzer can inject packets.
    void serveCommand(std::span<const uint8_t> packet);

    // Access for tests that run the program in process.
    ICameraBoard& board() { return *board_; }
    DebugOutput& debug() { return debug_; }
    DmaQueue& dma() { return dma_; }
    TemperatureMonitor& temperature() { return temperature_; }
    FirmwareUpdateStatus& updateStatus() { return updateStatus_; }
    CameraControl& control() { return control_; }

    static constexpr uint32_t kIdleWaitMs = 5;
    static constexpr uint32_t kDmaTimeoutMs = 20000;
    static constexpr uint32_t kActivityWatchMs = 1000;
    static constexpr uint32_t kUsbResetHoldOffMs = 4000;
    static constexpr uint32_t kMinCaptureTimeoutMs = 5000;

private:
    void registerHandlers();
    void watchHostActivity();
    void watchUsbReset();
    bool drainDma();
    bool superviseCapture();
    bool captureComplete();
    void armAutomatically();

    std::unique_ptr<ICameraBoard> board_;
    const int32_t programVersion_;
    HardwareOptions options_; // start-up step 6
    DebugOutput debug_;
    FrontPanel panel_;
    UsbFifo fifo_;
    DmaQueue dma_;
    TemperatureMonitor temperature_;
    FirmwareUpdateStatus updateStatus_;
    Restart restart_;
    CameraControl control_;
    CVmMgr vm_;
    CSettingsStore settings_;
    Dispatcher dispatcher_;
    CommandBuffer buffer_;
    ProcessorStream stream_;

    // Main loop bookkeeping.
    uint32_t watchTimestampMs_ = 0;
    uint32_t lastCommandMs_ = 0;
    uint32_t lastCommandSnapshotMs_ = 0;
    uint32_t lastUsbResetMs_ = 0;
    bool usbResetSeen_ = false;
    bool recFirstPass_ = true;
    uint32_t recStartMs_ = 0;
    bool stopped_ = false;

    // Last member: its writer thread is joined before anything it uses ends.
    firmware::FirmwareUpdate firmwareUpdate_;
};

} // namespace brisa
