/*
 * Builds every component of the camera program, runs the numbered start-up sequence, and then
 * loops. Each pass checks for a stop or a watchdog expiry, then watches for host silence and USB
 * resets. If no FPGA write is running, it drains pending DMA and supervises capture. Finally it
 * waits briefly for a packet and serves it. serveCommand dispatches the packet, writes the reply
 * and then either the processor data stream or the firmware image, but not while the update status
 * is busy. A failed DMA transfer or a capture timeout calls restart_.hang() and stops the loop for
 * good.
 */
#include "brisa/CameraProgram.h"

#include <algorithm>

#include "brisa/board/BoardWiring.h"
#include "brisa/handlers/Handlers.h"
#include "brisa/services/FpgaStartup.h"
#include "brisa/vmmgr/SegmentMath.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"
#include "common/link/Packet.h"

namespace brisa {

namespace {
// The light sequence runs 15 steps of 200 ms each, about 3 seconds in all.
constexpr int kStartupSteps = 15;
constexpr uint32_t kStartupStepMs = 200;
constexpr uint32_t kBusyPauseMs = 50;
} // namespace

// Members are built in declaration order, not in the order of this list, so vm_ is handed
// settings_ before settings_ is constructed.
CameraProgram::CameraProgram(std::unique_ptr<ICameraBoard> board, int32_t programVersion)
    : board_(std::move(board)), programVersion_(programVersion), debug_(*board_), panel_(*board_),
      fifo_(*board_, debug_), dma_(*board_, debug_, fifo_), temperature_(*board_, debug_, panel_),
      restart_(*board_, debug_), control_(*board_), vm_(*board_, debug_, control_, dma_, settings_, options_),
      settings_(*board_, debug_, control_, vm_, options_, programVersion_), dispatcher_(updateStatus_),
      firmwareUpdate_(*board_, debug_, panel_, fifo_, updateStatus_) {
    // The two ways back into the settings store, as callbacks so that the
    // camera control object and the monitor need not know it.
    control_.setEnterArmAction([this](int seg) { settings_.storeArmedSegmentSettings(seg); });
    // The thresholds are read each time the monitor asks, so it sees the settings as they are at
    // that moment.
    temperature_.setThresholdSource([this] { return settings_.temperatureThresholds(); });
    registerHandlers();
}

CameraProgram::~CameraProgram() = default;

void CameraProgram::startUp() {
    // 1. Register windows and counters.
    if (board_->mapRegisterWindows() != 0) {
        // A failure is only logged, and start-up goes on.
        debug_.print("ASSERTION FAILURE: %s(%d)\r\n", "gpio", __LINE__);
    }

    // 2. USB FIFO, trigger input selection and sync indication, light sequence.
    fifo_.initialise();
    board_->gpioDrive(gpio::kTriggerInputSelect, true);
    board_->gpioDrive(gpio::kExtSyncIndicator, true);
    panel_.lightPattern(1);
    for (int i = 0; i < kStartupSteps; ++i) {
        // i % 10 + 1 gives the patterns 1 to 10, then 1 to 5.
        panel_.lightPattern(i % 10 + 1);
        board_->delayMs(kStartupStepMs);
    }

    // 3. The three handler groups were created and registered with the program.

    // 4.-6. COM1 is the board's serial port; FPGAs up; hardware options.
    FpgaStartup fpgas(*board_, debug_, panel_);
    // The same FpgaStartup object is used again for the self-test in step 10.
    fpgas.runStartSequence();
    options_ = fpgas.readHardwareOptions();
    // The option word reaches the settings store only when a wave inserter is present.
    if (options_.waveInserterPresent) {
        settings_.setHardwareOptionWord(options_.optionWord);
    }

    // 7. Banner.
    debug_.print("\r\n");
    debug_.print("***** VIRK LPD Zoom Common Engine Debug Output *****\n\r");
    debug_.print(">>>>>>> YAFFS  nk.bin Version %d [Auto Start] - %s %s <<<<<<<\n\r", programVersion_,
                 __DATE__, __TIME__);
    debug_.print("\r\n");
    debug_.print("Starting Kestryl Application ->\r\n");
    debug_.print("\r\n");

    // 8. Remaining lines, message level, FIFO interface on.
    board_->gpioDrive(gpio::kRestHighOutput, true);
    board_->gpioDrive(gpio::kRestLowOutput, false);
    board_->gpioMakeInput(gpio::kRestInput);
    board_->writeFpga(Fpga::Image, reg::kImgReg026, 0);
    debug_.setMessageLevel(0);
    fifo_.initialise();

    // 9. Power-on initialisation of the camera.
    fifo_.reinitialise();
    panel_.idlePattern();
    settings_.powerOnLoad();
    // Any nonzero result falls back to building fresh segment control.
    if (vm_.createSegmentsFromStore() != 0) {
        debug_.print(
            "CTstUsb::PwrInitCamera: VmCreateSegmentsFromStore failed, calling VmInitSegControl()\r\n");
        vm_.initSegControl();
    }

    // 10. Self-test: its result only beeps and logs.
    fpgas.runSelfTest(options_);

    // 11. Buffers and the DMA queue.
    vm_.allocateBuffers();
    dma_.reset();
}

void CameraProgram::registerHandlers() {
    registerControlHandlers(dispatcher_, control_, vm_);
    registerClockHandlers(dispatcher_, *board_);
    registerHardwareTestHandler(dispatcher_, *board_, debug_, temperature_, vm_, stream_);
    registerBoardServiceHandlers(dispatcher_, temperature_, settings_, restart_, updateStatus_);
    registerVmHandlers(dispatcher_, control_, vm_, stream_);
    registerSettingsHandlers(dispatcher_, control_, settings_, vm_);
    registerFirmwareHandlers(dispatcher_, control_, firmwareUpdate_);
}

void CameraProgram::run() {
    while (runOnePass(kIdleWaitMs)) {
    }
}

bool CameraProgram::runOnePass(uint32_t idleWaitMs) {
    // stopped_ is sticky, so every later call returns false at once.
    if (stopped_ || board_->watchdogExpired()) {
        stopped_ = true;
        return false;
    }
    watchHostActivity();
    watchUsbReset();

    // During an FPGA write, DMA and capture supervision are skipped, but commands are still read
    // and served.
    if (updateStatus_.busy()) {
        // The FPGA writer owns the flash; keep away from the capture hardware.
        panel_.setWarningLamp(true);
        board_->delayMs(kBusyPauseMs);
    } else {
        if (!drainDma() || !superviseCapture()) {
            stopped_ = true;
            return false;
        }
    }

    // Without data within idleWaitMs the pass ends and the loop runs again.
    if (!board_->waitForHostData(idleWaitMs)) {
        return true;
    }
    kestryl::link::PacketBytes packet{};
    if (!fifo_.readPacket(packet)) {
        return true; // the host left in the middle of a packet
    }
    serveCommand(packet);
    return !stopped_;
}

void CameraProgram::watchHostActivity() {
    const uint32_t now = board_->milliseconds();
    // Zero means the window is not started; serveCommand sets it back to zero, so each command
    // restarts the 1000 ms window.
    if (watchTimestampMs_ == 0) {
        watchTimestampMs_ = now;
        return;
    }
    // Unsigned subtraction keeps the elapsed time correct across a wrap of the millisecond
    // counter.
    if (now - watchTimestampMs_ > kActivityWatchMs) {
        // lastCommandMs_ being unchanged since the previous window means no command came in the
        // last window or more, so the queue stops recording.
        if (lastCommandMs_ == lastCommandSnapshotMs_ && control_.queueActive()) {
            control_.deactivateQueue();
        }
        lastCommandSnapshotMs_ = lastCommandMs_;
        watchTimestampMs_ = now;
    }
}

void CameraProgram::watchUsbReset() {
    // A high line means no reset; only a low line is acted on.
    if (board_->gpioRead(gpio::kUsbReset)) {
        return;
    }
    const uint32_t now = board_->milliseconds();
    // While the line stays low, the FIFO is reinitialised at most once per 4000 ms.
    if (!usbResetSeen_ || now - lastUsbResetMs_ > kUsbResetHoldOffMs) {
        usbResetSeen_ = true;
        lastUsbResetMs_ = now;
        debug_.print("Soft reset detected: initializing USB interface\r\n");
        fifo_.reinitialise();
    }
}

bool CameraProgram::drainDma() {
    while (dma_.hasPending()) {
        // A negative result is a timeout; the program hangs and the loop stops.
        const int32_t result = dma_.runFirstPending(kDmaTimeoutMs);
        if (result < 0) {
            debug_.print("DMA transfer timed out, error code = %d\r\n", result);
            restart_.hang();
            return false;
        }
    }
    return true;
}

bool CameraProgram::captureComplete() {
    const uint16_t status = board_->readFpga(Fpga::Memory, reg::kMemCaptureStatus);
    // Capture counts as complete only if both reads, taken 1 ms apart, show it idle.
    if ((status & reg::kCaptureBusyMask) != 0) {
        return false;
    }
    board_->delayMs(1);
    const uint16_t again = board_->readFpga(Fpga::Memory, reg::kMemCaptureStatus);
    if ((again & reg::kCaptureBusyMask) != 0) {
        return false;
    }
    // The FIFO flags are only logged and do not change the result.
    if ((again & reg::kCaptureFifoEmpty) == 0) {
        debug_.print("Capture FIFO not empty\r\n");
    }
    if ((again & reg::kCaptureFifoUnderflow) != 0) {
        debug_.print("Capture FIFO underflow\r\n");
    }
    if ((again & reg::kCaptureFifoOverflow) != 0) {
        debug_.print("Capture FIFO overflow\r\n");
    }
    return true;
}

void CameraProgram::armAutomatically() {
    const bool externalArm = (board_->readFpga(Fpga::Cpu, reg::kCpuStatus) & reg::kCpuStatusExternalArm) != 0;
    // Automatic arming happens only in external sync mode 3, with the external arm bit set and the
    // camera not already armed.
    if (control_.externalSyncMode() == 3 && externalArm && control_.state() != kArm) {
        vm_.armSegment(vm_.selectSegmentToArm()); // 0 arms the view segment
    }
}

bool CameraProgram::superviseCapture() {
    temperature_.run();
    panel_.setWarningLamp(temperature_.state() != 0);

    const int state = control_.state();
    const int armMode = vm_.triggerArmMode();
    if (state != kRec) {
        recFirstPass_ = true;
    }
    // In READY, RECD, or VIEW without gated arming, there is nothing to supervise beyond automatic
    // arming.
    if (state == kReady || state == kRecd || (state == kView && armMode != kArmModeGated)) {
        armAutomatically();
        return true;
    }
    if (state == kArm) {
        const uint16_t status = board_->readFpga(Fpga::Memory, reg::kMemCaptureStatus);
        // Gated arming follows the live trigger level; other modes use the trigger-seen bit.
        const uint16_t bit = armMode == kArmModeGated ? reg::kCaptureTriggerLevel : reg::kCaptureTriggerSeen;
        if ((status & bit) != 0) {
            vm_.recordTriggerTime(control_.activeSegment());
            control_.changeState(kRec);
        }
        return true;
    }
    if (state != kRec) {
        return true;
    }

    const uint32_t now = board_->milliseconds();
    // recFirstPass_ is set again on every pass outside REC, so the timeout is measured from the
    // first REC pass.
    if (recFirstPass_) {
        recFirstPass_ = false;
        recStartMs_ = now;
    }
    // In gated mode, a dropped trigger level returns the camera to ARM before any completion
    // check.
    if (armMode == kArmModeGated &&
        (board_->readFpga(Fpga::Memory, reg::kMemCaptureStatus) & reg::kCaptureTriggerLevel) == 0) {
        control_.changeState(kArm);
        return true;
    }
    if (captureComplete()) {
        // A pending stop request goes straight to READY and skips completeRecording.
        if (control_.takeStopRequest()) {
            control_.changeState(kReady);
            return true;
        }
        const int active = control_.activeSegment();
        control_.changeState(kRecd);
        vm_.completeRecording(active);
        if (armMode == kArmModeRearm) {
            const int next = vm_.selectSegmentToArm();
            // Segment 0 is not re-armed here, and nothing is armed if the state is already ARM.
            if (next != 0 && control_.state() != kArm) {
                vm_.armSegment(next);
            }
        }
        return true;
    }
    // Example: an expected time of 2000 ms gives a 5000 ms timeout, and 12000 ms gives 12000 ms.
    const uint32_t timeoutMs =
        std::max(vm_.expectedCaptureTimeMs(control_.activeSegment()), kMinCaptureTimeoutMs);
    if (now - recStartMs_ > timeoutMs) {
        // Integer division, so 5500 ms is printed as 5 seconds.
        debug_.print("MainMessageLoop: Capture incomplete after %d second time out\r\n",
                     static_cast<int>(timeoutMs / 1000));
        restart_.hang();
        return false;
    }
    return true;
}

void CameraProgram::serveCommand(std::span<const uint8_t> packet) {
    // A command after a silence re-activates the status queue.
    control_.noteCommandArrived();
    lastCommandMs_ = board_->milliseconds();
    // Restarts the host activity window; see watchHostActivity.
    watchTimestampMs_ = 0;

    buffer_.load(packet);
    stream_.clear();
    // If the update was busy before the dispatch or became busy during it, the data stream and
    // image reception are skipped.
    const bool busyBefore = updateStatus_.busy();
    dispatcher_.dispatch(buffer_);
    const int32_t command = buffer_.command();
    const int32_t status = buffer_.status();
    if (kestryl::link::expectsReply(static_cast<kestryl::link::LinkCommand>(command))) {
        const auto reply = buffer_.replyPacket();
        // The reply is always the full 512 bytes, and it is written before any data stream.
        fifo_.writeReply(std::span<const uint8_t, 512>(reply.data(), 512));
    }
    if (busyBefore || updateStatus_.busy()) {
        return;
    }
    if (status == kestryl::link::LINK_DATA_PIO) {
        fifo_.writeDataStream(stream_.data());
        stream_.clear();
    } else if (kestryl::link::announcesFirmwareImage(status)) {
        // Word 4 of the command is passed along with the status that announced the image.
        firmwareUpdate_.receiveAndInstall(status, buffer_.word(4));
    }
}

} // namespace brisa
