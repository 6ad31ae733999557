#pragma once
// The simulated memory FPGA and image FPGA with the video memory behind them.
//
// Capture runs in real time without a thread: a capture run remembers when it started and at
// which interval frames are stored, and every register read computes the frame counter, the
// trigger and the completion from the time elapsed. Pixels are never stored: when a run stops
// (completion, stop, or a new run) the device writes only the 384-byte header of each frame
// that remains in the ring; a read of video memory renders the pixels from that header (or,
// for the run still in progress, from the run itself). docs/sim-scene.md documents the
// header, the scene and the capture-control bits; the header layout, with the simulation's
// own record in its kept bytes, is common/link/FrameHeader.h.
//
// Faults of the memory file (it cannot be opened, say because vidmem.bin is a folder, or a
// header cannot be written, say on a full disk) are lost frames: the capture status shows the
// overflow bit while the file is missing and after a run whose frames could not be written,
// until the next run starts; reads of memory the file cannot give fail with -1.
//
// Threading: every call is serialised by an internal mutex; the board calls it from the main
// thread, tests may drive the trigger input from another thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brisa/board/sim/ISimCaptureDevice.h"
#include "brisa/board/sim/capture/SimVideoMemory.h"
#include "brisa/board/sim/sensor/SimScene.h"
#include "common/link/FrameHeader.h"

namespace brisa::sim {

// Capture control register (memory FPGA 0x100) bits of this board.
namespace capture_bits {
inline constexpr uint16_t kGated = 0x0003;          // both bits: gated recording
inline constexpr uint16_t kTriggerEnable = 1u << 2; // hardware trigger input accepted
inline constexpr uint16_t kTriggerMask = 1u << 3;   // hardware trigger input ignored
inline constexpr uint16_t kFallingEdge = 1u << 5;   // trigger on the falling edge (selection 32)
inline constexpr uint16_t kRun = 1u << 6;           // 0 -> 1 starts a run at the ring start
inline constexpr uint16_t kSoftTrigger = 1u << 7;   // 0 -> 1 triggers the running capture
inline constexpr unsigned kSkipShift = 8;           // bits 8..12: frames skipped after each stored one
inline constexpr uint16_t kSkipMask = 0x1F00;
} // namespace capture_bits

class SimCaptureDevice : public ISimCaptureDevice {
public:
    struct Options {
        bool microsecondCounter = true;
        bool waveInserter = true;
        bool colour = false;
        uint64_t videoMemoryBytes = 0; // 0: from the stored settings (offset 138), 4 GiB without
    };

    SimCaptureDevice(const SimBoardConfig& config, ISimClock& clock, Options options);

    uint16_t readRegister(Fpga fpga, uint32_t offset) override;
    void writeRegister(Fpga fpga, uint32_t offset, uint16_t value) override;
    int32_t readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) override;

    // The camera's trigger input line (BNC); edges trigger, the level gates. Outside the
    // process the line is driven through the file "trigger_input" in the state folder
    // ("1" high, anything else low), looked at every few milliseconds of capture status reads
    // and whenever a run starts: edges count from the level the line has when the run starts,
    // and a gated run whose input is already high records at once.
    void setTriggerInput(bool high);
    uint64_t videoMemoryBytes() const { return memory_.size(); }
    // The last fault of the memory file ("" while there is none).
    const std::string& error() const { return error_; }

private:
    struct RenderSetup {
        SceneFrame scene; // frame number and time filled per frame
        uint32_t frameSize = 0;
        uint8_t waveChannels = 0, waveRange = 0, waveSamples = 0;
    };
    struct Run {
        uint64_t startNs = 0;
        uint64_t intervalNs = 1;
        uint32_t skip = 0;
        uint64_t firstFrameNumber = 0;
        uint64_t sensorPeriodNs = 1;
        uint64_t ringStart = 0;
        uint32_t capacity = 0;
        RenderSetup setup;
        bool gated = false;
        bool triggered = false;
        uint64_t triggerIndex = 0;
        uint32_t postCount = 0;
        bool stopped = false;
        uint64_t framesAtStop = 0;
    };

    uint64_t nowNs() const { return clock_.nowUs() * 1000; }
    void openMemory();
    void noteMemoryFault(const std::string& what);
    uint16_t& memReg(uint32_t offset) { return memRegs_[(offset / 2) % memRegs_.size()]; }
    uint16_t& imgReg(uint32_t offset) { return imgRegs_[(offset / 2) % imgRegs_.size()]; }
    uint16_t readMemory(uint32_t offset);
    void writeMemory(uint32_t offset, uint16_t value);
    void writeCaptureControl(uint16_t value);
    void writeWaveControl(uint16_t value);

    uint64_t sensorPeriodNs();
    uint64_t sensorFrameAt(uint64_t ns);
    void rebaseSensor();
    RenderSetup currentSetup();
    void startRun();
    void stopRun();
    void triggerRun(uint64_t ns);
    uint64_t framesWritten(const Run& run, uint64_t ns) const;
    bool runComplete(const Run& run, uint64_t ns) const;
    void freezeIfComplete();
    void writeHeaders(const Run& run);
    void fillHeader(const Run& run, uint64_t captureIndex, uint8_t* header) const;
    uint16_t captureStatus();
    void applyTriggerInput(bool high);
    bool triggerInputAccepted();
    // Reads the trigger input file when it changed; at most every few milliseconds unless
    // `immediately`.
    void pollTriggerInputFile(bool immediately);

    bool renderFrameAt(uint64_t pos, uint64_t readStart, std::span<uint8_t> out, uint64_t& nextPos);

    ISimClock& clock_;
    SimBoardConfig config_;
    Options options_;
    SimVideoMemory memory_;
    uint64_t memoryBytes_ = 0;
    std::string error_;
    bool storeFailed_ = false; // the frames of the last run could not be written
    mutable std::mutex mutex_;

    std::array<uint16_t, 0x700 / 2> memRegs_{};
    std::array<uint16_t, 0x80 / 2> imgRegs_{};
    uint32_t frameCounterLatchHigh_ = 0;
    uint64_t usLoadNs_ = 0;
    uint32_t triggerUs_ = 0;
    bool triggerInput_ = false;
    std::filesystem::path triggerInputFile_;
    uint64_t lastInputPollUs_ = 0;
    int64_t lastInputStamp_ = -1;

    // Sensor timing: frame numbers count from the last change of the frame period.
    uint64_t sensorBaseNs_ = 0;
    uint64_t sensorBaseFrame_ = 0;
    uint64_t sensorPeriodNsCached_ = 0;

    // The last stored frame a read located, so that a DMA transfer reading one frame in many
    // small steps decodes its header once. Dropped whenever headers are written.
    struct LocatedFrame {
        bool valid = false;
        uint64_t start = 0;
        uint32_t size = 0;
        SceneFrame scene;
        std::array<uint8_t, kestryl::link::kFrameHeaderSize> header{};
    };
    LocatedFrame located_;

    std::optional<Run> run_;
    uint8_t waveMode_ = 0, waveRangeCode_ = 0;
    std::vector<uint8_t> scratch_;
};

// Range code the host reads in a frame header for a wave inserter control value (0: unknown).
uint8_t waveRangeCodeFor(uint16_t controlValue);

} // namespace brisa::sim
