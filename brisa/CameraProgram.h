#pragma once
// The camera program: owns the board services, the three handler groups
// (camera control, video memory manager, camera hardware) and the dispatcher,
// runs the start-up sequence and the main loop.
//
// Threading: one main thread does everything; the FPGA writer thread (firmware
// update) touches only the front panel, the debug output and the update status.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "brisa/CameraControl.h"
#include "brisa/Dispatcher.h"
#include "brisa/IVmMgr.h"
#include "brisa/ISettingsStore.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/DmaQueue.h"
#include "brisa/services/FirmwareUpdateStatus.h"
#include "brisa/services/FpgaStartup.h"
#include "brisa/services/FrontPanel.h"
#include "brisa/services/Restart.h"
#include "brisa/services/TemperatureMonitor.h"
#include "brisa/services/UsbFifo.h"

namespace brisa {

namespace firmware {
class FirmwareUpdate;
}

class CameraProgram {
public:
    static constexpr int32_t kProgramVersion = 8074;

    // Receives an image announced by reply status 1002..1005 of `size` bytes.
    using FirmwareReceiver = std::function<void(int32_t status, int32_t size)>;

    explicit CameraProgram(std::unique_ptr<ICameraBoard> board);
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

    ICameraBoard& board() { return *board_; }
    DebugOutput& debug() { return debug_; }
    FrontPanel& panel() { return panel_; }
    UsbFifo& fifo() { return fifo_; }
    DmaQueue& dma() { return dma_; }
    TemperatureMonitor& temperature() { return temperature_; }
    FirmwareUpdateStatus& updateStatus() { return updateStatus_; }
    Restart& restart() { return restart_; }
    CameraControl& control() { return control_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    IVmMgr& vm() { return *vm_; }
    ISettingsStore& settings() { return *settings_; }
    const HardwareOptions& options() const { return options_; }

    // A handler that answers 1001 prepares the stream here; the main loop
    // writes it after the reply. The bytes must stay valid until then.
    void preparePioStream(std::span<const uint8_t> data) { pioStream_ = data; }
    void setFirmwareReceiver(FirmwareReceiver receiver) { firmwareReceiver_ = std::move(receiver); }
    // The firmware update lives as long as the program and ends first.
    void adoptFirmwareUpdate(std::unique_ptr<firmware::FirmwareUpdate> update);

    // Version this program reports (banner, settings record): the built-in
    // one, or the one an updated program image carries (simulated boot).
    int32_t programVersion() const { return programVersion_; }
    void setProgramVersion(int32_t version) { programVersion_ = version; }

    // Serves one command already in the buffer (dispatch, reply, data stream);
    // public so the dispatcher fuzzer can inject packets.
    void serveCommand(std::span<const uint8_t> packet);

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
    DebugOutput debug_;
    FrontPanel panel_;
    UsbFifo fifo_;
    DmaQueue dma_;
    TemperatureMonitor temperature_;
    FirmwareUpdateStatus updateStatus_;
    Restart restart_;
    CameraControl control_;
    Dispatcher dispatcher_;
    std::unique_ptr<IVmMgr> vm_;
    std::unique_ptr<ISettingsStore> settings_;
    HardwareOptions options_;
    CommandBuffer buffer_;
    std::span<const uint8_t> pioStream_;
    FirmwareReceiver firmwareReceiver_;

    // Main loop bookkeeping.
    uint32_t watchTimestampMs_ = 0;
    uint32_t lastCommandMs_ = 0;
    uint32_t lastCommandSnapshotMs_ = 0;
    uint32_t lastUsbResetMs_ = 0;
    bool usbResetSeen_ = false;
    bool recFirstPass_ = true;
    uint32_t recStartMs_ = 0;
    bool stopped_ = false;
    int32_t programVersion_ = kProgramVersion;

    // Last member: its writer thread is joined before anything it uses ends.
    std::unique_ptr<firmware::FirmwareUpdate> firmwareUpdate_;
};

}  // namespace brisa
