/*
 * Simulates the capture hardware behind a memory FPGA and an image FPGA. Register reads and
 * writes, all under one mutex, drive a virtual sensor whose frame number follows the board clock.
 * A capture run does not store frames as they happen; it works out from the clock how many would
 * have been stored. Frame headers are written into a file-backed video memory only when the run
 * stops, and pixels are never stored: readVideoMemory renders them from the scene kept in each
 * header and falls back to the raw memory file where no header matches. The trigger line comes
 * from setTriggerInput or from polling a file in the state folder.
 */
#include "brisa/board/sim/capture/SimCaptureDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sys/stat.h>

#include "brisa/board/BoardWiring.h"

namespace brisa::sim {
namespace {

namespace fh = kestryl::link::frame_header;
namespace rec = kestryl::link::sim_record;
// Size of the header at the start of every stored frame; a frame's size is this plus its pixel
// count.
constexpr size_t kHeader = kestryl::link::kFrameHeaderSize;

constexpr uint32_t kMemWaveSamples = 0x60A; // samples per frame loaded by the wave inserter mode
constexpr uint16_t kWaveStatusPresent = 0xAA42;
constexpr uint64_t kMinSensorPeriodNs = 1000;
constexpr uint64_t kDefaultSensorPeriodNs = 2'000'000; // 500 frames per second until programmed
constexpr uint64_t kDefaultVideoMemory = 4ull << 30;

// Little-endian helpers for header and settings-record fields, low byte first; each get reads back
// what the matching put wrote.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) {
    return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
}

struct RangeEntry {
    uint8_t code;
    uint16_t control;
};
// waveRangeCodeFor looks a wave control value up in this table by exact match; a value not in the
// table gives code 0.
constexpr RangeEntry kRangeTable[] = {{5, 270},    {10, 526},   {15, 398},    {20, 1038},
                                      {25, 4110},  {50, 8206},  {100, 16398}, {110, 654},
                                      {120, 1166}, {125, 4238}, {150, 8334},  {255, 16526}};

// Video memory size fitted to this camera: the size field of the stored settings record when
// the record is intact, else the default of 4 GiB.
uint64_t fittedVideoMemory(const std::filesystem::path& stateDir) {
    // A missing file, or one shorter than the 220-byte record, falls back to the default size.
    std::ifstream in(stateDir / "nvram.bin", std::ios::binary);
    std::array<uint8_t, 220> bytes{};
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return kDefaultVideoMemory;
    // CRC-32 (IEEE 802.3) of the record, as the settings store keeps it.
    uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers bytes 0 to 215 and is compared with the little-endian word stored at offset
    // 216.
    for (size_t i = 0; i < 216; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    if (~crc != get32(bytes.data() + 216))
        return kDefaultVideoMemory;
    // The size field at offset 138 counts GiB. Only 1, 2, 4, 8 and 16 are mapped; any other value
    // in an intact record gives 1 GiB, not the 4 GiB used when the record is damaged.
    switch (get16(bytes.data() + 138)) {
    case 1:
        return 1ull << 30;
    case 2:
        return 2ull << 30;
    case 4:
        return 4ull << 30;
    case 8:
        return 8ull << 30;
    case 16:
        return 16ull << 30;
    default:
        return 1ull << 30;
    }
}

} // namespace

// Linear search of kRangeTable; the first entry whose control value matches exactly wins.
uint8_t waveRangeCodeFor(uint16_t controlValue) {
    for (const RangeEntry& e : kRangeTable)
        if (e.control == controlValue)
            return e.code;
    return 0;
}

// Memory size comes from the options when it is nonzero, else from the stored settings. The memory
// file is opened before any register is set, so an open failure is held in error_ and later shows
// in the capture status. The sensor period stays at the default until a timing register changes.
SimCaptureDevice::SimCaptureDevice(const SimBoardConfig& config, ISimClock& clock, Options options)
    : clock_(clock), config_(config), options_(options),
      triggerInputFile_(config.stateDir / "trigger_input") {
    memoryBytes_ = options.videoMemoryBytes ? options.videoMemoryBytes : fittedVideoMemory(config.stateDir);
    openMemory();
    memReg(reg::kMemVersion) = 0x0301;
    memReg(reg::kMemOptions) = uint16_t((options.microsecondCounter ? reg::kMemOptionTriggerCounter : 0) |
                                        (options.waveInserter ? reg::kMemOptionWaveInserter : 0));
    imgReg(reg::kImgRevisionLow) = 0x02;
    imgReg(reg::kImgRevisionHigh) = 0x01;
    // Sensors wider than 512 pixels count as large; this also picks the line length and the column
    // block size in currentSetup.
    const bool large = config.sensorWidth > 512;
    imgReg(reg::kImgConfig) = large ? reg::kImgConfigLargeSensor : 0;
    // Line time = line length + 2 ns: 100 ns on the 512 sensor, 200 ns on the 1280 sensor.
    imgReg(reg::kImgLineLengthLow) = large ? 198 : 98;
    imgReg(reg::kImgLineLengthHigh) = 0;
    sensorPeriodNsCached_ = kDefaultSensorPeriodNs;
}

// An open result of 0 means success and clears any earlier fault; any other result records the
// memory's error text.
void SimCaptureDevice::openMemory() {
    if (memory_.open((config_.stateDir / "vidmem.bin").string(), memoryBytes_) == 0) {
        error_.clear();
        return;
    }
    noteMemoryFault(memory_.error());
}

void SimCaptureDevice::noteMemoryFault(const std::string& what) {
    // Said once per fault on the simulation's own output; the camera program learns of it
    // from the capture status.
    if (what != error_)
        std::fprintf(stderr, "brisa: simulated video memory: %s\n", what.c_str());
    error_ = what;
}

// Every register access holds mutex_; an FPGA other than memory or image reads as 0.
uint16_t SimCaptureDevice::readRegister(Fpga fpga, uint32_t offset) {
    std::lock_guard lock(mutex_);
    if (fpga == Fpga::Memory)
        return readMemory(offset);
    if (fpga == Fpga::Image)
        return imgReg(offset);
    return 0;
}

void SimCaptureDevice::writeRegister(Fpga fpga, uint32_t offset, uint16_t value) {
    std::lock_guard lock(mutex_);
    if (fpga == Fpga::Memory) {
        writeMemory(offset, value);
        return;
    }
    // Writes to any FPGA other than memory or image are dropped.
    if (fpga != Fpga::Image)
        return;
    if (offset == reg::kImgConfig || offset == reg::kImgRevisionLow || offset == reg::kImgRevisionHigh)
        return; // read-only
    const uint16_t old = imgReg(offset);
    imgReg(offset) = value;
    // The period count (0x012, 0x014) and line length registers set the sensor period. Only a real
    // change rebases the sensor, so rewriting the same value leaves frame numbering where it is.
    const bool timing = offset == 0x012 || offset == 0x014 || offset == reg::kImgLineLengthLow ||
                        offset == reg::kImgLineLengthHigh;
    if (timing && old != value)
        rebaseSensor();
}

// ---- sensor timing ---------------------------------------------------------------------

uint64_t SimCaptureDevice::sensorPeriodNs() {
    return sensorPeriodNsCached_;
}

// Frames elapsed since the last rebase. Example: base frame 10 at 1 ms with a 2 ms period; ns = 7
// ms gives 10 + 6 / 2 = 13. Times at or before the base give the base frame.
uint64_t SimCaptureDevice::sensorFrameAt(uint64_t ns) {
    if (ns <= sensorBaseNs_)
        return sensorBaseFrame_;
    return sensorBaseFrame_ + (ns - sensorBaseNs_) / sensorPeriodNsCached_;
}

// Order matters: the frame number at now is taken with the old period before the new one is
// cached, so frames already elapsed keep their numbers. The base time never moves backwards.
void SimCaptureDevice::rebaseSensor() {
    const uint64_t now = nowNs();
    sensorBaseFrame_ = sensorFrameAt(now);
    sensorBaseNs_ = std::max(now, sensorBaseNs_);
    const uint32_t count = uint32_t(imgReg(0x012) & 0xFF) | uint32_t(imgReg(0x014) & 0xFF) << 8;
    const uint32_t lineNs = uint32_t(imgReg(reg::kImgLineLengthLow) & 0xFF) |
                            (uint32_t(imgReg(reg::kImgLineLengthHigh) & 0xFF) << 8);
    // Each register gives only its low 8 bits. Example: count 1000 with line length 98 gives 1000
    // * 100 = 100 000 ns per frame. A count of 0 gives the default period; otherwise the period is
    // at least 1000 ns.
    const uint64_t period = uint64_t(count) * (lineNs + 2);
    sensorPeriodNsCached_ = count == 0 ? kDefaultSensorPeriodNs : std::max(period, kMinSensorPeriodNs);
}

// Snapshot of the registers that shape a frame, taken once when a run starts and used for every
// header of that run.
SimCaptureDevice::RenderSetup SimCaptureDevice::currentSetup() {
    RenderSetup s;
    SceneFrame& f = s.scene;
    f.sensorWidth = config_.sensorWidth;
    f.sensorHeight = config_.sensorHeight;
    // The pixel register pair holds pixels / 16. Example: low 0x4000, high 0 gives 16384 * 16 =
    // 262 144 pixels, and the frame size is that plus the header.
    const uint32_t pixels =
        (uint32_t(memReg(reg::kMemPixelsLow)) | uint32_t(memReg(reg::kMemPixelsHigh)) << 16) * 16;
    s.frameSize = pixels + uint32_t(kHeader);
    // The left-column register counts blocks of 16 pixels on a large sensor and blocks of 8
    // otherwise.
    const int block = config_.sensorWidth > 512 ? 16 : 8;
    int top = (imgReg(0x01A) & 0xFF) | (imgReg(0x01C) & 0xFF) << 8;
    int bottom = (imgReg(0x01E) & 0xFF) | (imgReg(0x020) & 0xFF) << 8;
    int left = (imgReg(0x022) & 0xFF) * block;
    top = std::clamp(top, 0, f.sensorHeight - 1);
    bottom = std::clamp(bottom, top, f.sensorHeight - 1);
    int height = bottom - top + 1;
    // The memory FPGA decides how many pixels a frame has; the window follows it.
    int width = height > 0 ? int(pixels / uint32_t(height)) : 0;
    // If the rows do not divide the pixel count exactly, or the width exceeds the sensor, the full
    // sensor width is used instead (or the pixel count if smaller, at least 1). The height is
    // rounded down and top is moved up so the window fits: 100 000 pixels on a 1280-wide sensor
    // gives 1280 by 78.
    if (width <= 0 || uint64_t(width) * uint64_t(height) != pixels || width > f.sensorWidth) {
        width = std::min<int>(f.sensorWidth, int(std::max<uint32_t>(pixels, 1)));
        height = int(pixels / uint32_t(width));
        top = std::min(top, f.sensorHeight - std::max(height, 1));
    }
    // Keeps the window inside the sensor horizontally.
    left = std::clamp(left, 0, std::max(0, f.sensorWidth - width));
    f.top = top;
    f.left = left;
    f.bottom = top + height - 1;
    f.right = left + width - 1;
    f.gain = imgReg(0x028) & 7;
    f.pixelPath = imgReg(reg::kImgPixelPath) & 7;
    f.testValueA = uint8_t(imgReg(0x02A));
    f.testValueB = uint8_t(imgReg(0x040));
    const uint32_t periodCount = uint32_t(imgReg(0x012) & 0xFF) | uint32_t(imgReg(0x014) & 0xFF) << 8;
    const uint32_t shutterCount = uint32_t(imgReg(0x016) & 0xFF) | uint32_t(imgReg(0x018) & 0xFF) << 8;
    // Shutter count as a share of the period count, capped at 1000. Example: shutter 250, period
    // 1000 gives 250. A period count of 0 gives 1000.
    f.exposurePermille =
        periodCount == 0 ? 1000 : int(std::min<uint64_t>(1000, uint64_t(shutterCount) * 1000 / periodCount));
    f.colour = options_.colour;
    if (options_.waveInserter && waveMode_ != 0) {
        s.waveChannels = waveMode_;
        s.waveRange = waveRangeCode_;
        // Samples per frame are capped at 40 divided by the channel count: 4 channels allow at
        // most 10.
        const uint32_t maxSamples = 40u / waveMode_;
        s.waveSamples = uint8_t(std::min<uint32_t>(memReg(kMemWaveSamples), maxSamples));
    }
    return s;
}

// ---- capture runs ----------------------------------------------------------------------

uint64_t SimCaptureDevice::framesWritten(const Run& run, uint64_t ns) const {
    // Whole intervals elapsed since the run started. Example: started at 0 with a 2 ms interval, 9
    // ms gives 4. After a trigger the count stops at triggerIndex + postCount; after a stop it is
    // frozen. The count can exceed capacity; the ring wraps where slots are worked out.
    if (run.stopped)
        return run.framesAtStop;
    const uint64_t elapsed = ns > run.startNs ? (ns - run.startNs) / run.intervalNs : 0;
    if (run.triggered)
        return std::min(elapsed, run.triggerIndex + run.postCount);
    return elapsed;
}

// A run with no ring space is complete at once; an untriggered run never completes by itself.
bool SimCaptureDevice::runComplete(const Run& run, uint64_t ns) const {
    if (run.stopped)
        return true;
    if (run.capacity == 0)
        return true; // nothing to write into
    return run.triggered && framesWritten(run, ns) >= run.triggerIndex + run.postCount;
}

// A run still going is stopped first, so its headers are written before the new run reuses the
// ring.
void SimCaptureDevice::startRun() {
    if (run_ && !run_->stopped)
        stopRun();
    // A memory file that could not be opened may have come back (a folder removed, space
    // freed); a new run starts without the fault of the last one.
    if (!memory_.isOpen())
        openMemory();
    storeFailed_ = false;
    Run run;
    const uint64_t now = nowNs();
    const uint64_t period = sensorPeriodNs();
    // Frames are stored from the next sensor frame boundary on.
    const uint64_t since = now > sensorBaseNs_ ? now - sensorBaseNs_ : 0;
    // Rounds up to the next sensor frame boundary. Example: 5 ms after the base with a 2 ms period
    // gives nextFrame 3 and a start 6 ms after the base; a time exactly on a boundary starts
    // there.
    const uint64_t nextFrame = (since + period - 1) / period;
    run.startNs = sensorBaseNs_ + nextFrame * period;
    run.firstFrameNumber = sensorBaseFrame_ + nextFrame;
    run.sensorPeriodNs = period;
    // With skip s, only every (s + 1)-th sensor frame is stored, so the storing interval is s + 1
    // periods.
    run.skip = (memReg(reg::kMemCaptureControl) & capture_bits::kSkipMask) >> capture_bits::kSkipShift;
    run.intervalNs = period * (run.skip + 1);
    run.setup = currentSetup();
    // Three 16-bit registers form a 48-bit address counted in 8-byte units.
    const auto addr48 = [this](uint32_t base) {
        return (uint64_t(memReg(base)) | uint64_t(memReg(base + 2)) << 16 |
                uint64_t(memReg(base + 4)) << 32) *
               8;
    };
    run.ringStart = addr48(reg::kMemRingStart0);
    const uint64_t ringEnd = addr48(reg::kMemRingEnd0);
    // Capacity is the number of whole frames between ring start and ring end; an end at or below
    // the start gives 0.
    run.capacity = ringEnd > run.ringStart ? uint32_t((ringEnd - run.ringStart) / run.setup.frameSize) : 0;
    run.gated = (memReg(reg::kMemCaptureControl) & capture_bits::kGated) == capture_bits::kGated;
    // The input's level at the start of the run is the reference for its edges, whatever the
    // line did while no run was watching it (no run is active here, so this is no edge).
    pollTriggerInputFile(true);
    run_ = run;
    // A gate that is already open starts a gated recording at once.
    if (run.gated && triggerInput_ && triggerInputAccepted())
        triggerRun(now);
}

// Freezes the frame count at the stop time, then writes the headers of the frames left in the
// ring.
void SimCaptureDevice::stopRun() {
    if (!run_ || run_->stopped)
        return;
    run_->framesAtStop = framesWritten(*run_, nowNs());
    run_->stopped = true;
    writeHeaders(*run_);
}

// Called before each memory register access and each read-out, so a run that has finished is
// stopped, with headers written, before its state is looked at.
void SimCaptureDevice::freezeIfComplete() {
    if (run_ && !run_->stopped && runComplete(*run_, nowNs()))
        stopRun();
}

// Only the first trigger of a run counts. triggerIndex is the stored frame in progress at the
// trigger, counted from the run's start.
void SimCaptureDevice::triggerRun(uint64_t ns) {
    if (!run_ || run_->stopped || run_->triggered)
        return;
    Run& run = *run_;
    run.triggered = true;
    run.triggerIndex = ns > run.startNs ? (ns - run.startNs) / run.intervalNs : 0;
    run.postCount = uint32_t(memReg(reg::kMemPostCountLow)) | uint32_t(memReg(reg::kMemPostCountHigh)) << 16;
    const uint64_t usLoaded = uint64_t(memReg(reg::kMemUsStartLow)) | uint64_t(memReg(reg::kMemUsStartHigh))
                                                                          << 16;
    const uint64_t usSince = ns > usLoadNs_ ? (ns - usLoadNs_) / 1000 : 0;
    // Microsecond counter: the loaded value plus microseconds since its high half was written,
    // wrapping at 60 000 000. Example: 59 999 000 loaded and 2 ms elapsed gives 1000.
    triggerUs_ = uint32_t((usLoaded + usSince) % 60'000'000ull);
}

// Only a change of the run bit starts or stops a run. The soft trigger acts on its rising edge
// while run is set; a start in the same write runs first, so the trigger reaches the new run.
void SimCaptureDevice::writeCaptureControl(uint16_t value) {
    const uint16_t old = memReg(reg::kMemCaptureControl);
    memReg(reg::kMemCaptureControl) = value;
    const bool runWas = (old & capture_bits::kRun) != 0, runNow = (value & capture_bits::kRun) != 0;
    if (!runWas && runNow)
        startRun();
    else if (runWas && !runNow)
        stopRun();
    if (runNow && (value & capture_bits::kSoftTrigger) && !(old & capture_bits::kSoftTrigger))
        triggerRun(nowNs());
}

void SimCaptureDevice::setTriggerInput(bool high) {
    std::lock_guard lock(mutex_);
    applyTriggerInput(high);
}

// Limited to one look per 2000 us of board time unless immediately is set.
void SimCaptureDevice::pollTriggerInputFile(bool immediately) {
    constexpr uint64_t kPollUs = 2000;
    const uint64_t now = clock_.nowUs();
    if (!immediately && lastInputPollUs_ != 0 && now - lastInputPollUs_ < kPollUs)
        return;
    // 0 stands for never polled, so a poll at time 0 is stored as 1.
    lastInputPollUs_ = now == 0 ? 1 : now;
    struct stat st {};
    if (::stat(triggerInputFile_.c_str(), &st) != 0) {
        if (lastInputStamp_ != -1) {
            lastInputStamp_ = -1;
            applyTriggerInput(false); // the file went away: the line falls back to low
        }
        return;
    }
    // The stamp combines modification time and size; an unchanged stamp skips reading the file.
    const int64_t stamp = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec + st.st_size;
    if (stamp == lastInputStamp_)
        return;
    lastInputStamp_ = stamp;
    std::ifstream in(triggerInputFile_);
    char level = '0';
    // An empty file leaves level at '0', so the line reads low.
    in.get(level);
    applyTriggerInput(level == '1');
}

// The trigger line counts only while the enable bit is set and the mask bit is clear.
bool SimCaptureDevice::triggerInputAccepted() {
    const uint16_t control = memReg(reg::kMemCaptureControl);
    return (control & capture_bits::kTriggerEnable) && !(control & capture_bits::kTriggerMask);
}

// The level is always recorded for the status. It acts only on a change, during an active run,
// while the input is accepted.
void SimCaptureDevice::applyTriggerInput(bool high) {
    const bool old = triggerInput_;
    triggerInput_ = high;
    if (old == high || !run_ || run_->stopped)
        return;
    if (!triggerInputAccepted())
        return;
    const uint16_t control = memReg(reg::kMemCaptureControl);
    const uint64_t now = nowNs();
    if (run_->gated) {
        // Gated recording follows the level: recording while high, back to waiting when it drops early.
        if (high)
            triggerRun(now);
        else if (run_->triggered && !runComplete(*run_, now))
            run_->triggered = false;
        return;
    }
    const bool falling = (control & capture_bits::kFallingEdge) != 0;
    // Edge mode: a rising edge triggers unless the falling-edge bit is set, in which case only a
    // falling edge does.
    if (high != falling)
        triggerRun(now);
}

// The low nibble picks 1, 2 or 4 channels; 0xE picks a range through kRangeTable and 0xF leaves
// the mode unchanged; any other nibble turns the wave inserter off.
void SimCaptureDevice::writeWaveControl(uint16_t value) {
    memReg(reg::kMemWaveControl) = value;
    switch (value & 0xF) {
    case 0x1:
        waveMode_ = 1;
        break;
    case 0x3:
        waveMode_ = 2;
        break;
    case 0x7:
        waveMode_ = 4;
        break;
    case 0xE:
        if (!(value & 0x8000)) // 0x800E belongs to the reset sequence, not to a range choice
            waveRangeCode_ = waveRangeCodeFor(value);
        break;
    case 0xF:
        break; // digital control
    default:
        waveMode_ = 0;
        break;
    }
    // 0xFFFF ends in nibble 0xF, which keeps the mode, so it is cleared here explicitly.
    if (value == 0xFFFF)
        waveMode_ = 0;
}

// The file is polled first so the trigger-level bit is current. Busy while a run is incomplete,
// FIFO empty otherwise.
uint16_t SimCaptureDevice::captureStatus() {
    pollTriggerInputFile(false);
    uint16_t status = 0;
    const uint64_t now = nowNs();
    if (run_ && !run_->stopped && !runComplete(*run_, now))
        status |= 0x0001; // busy
    else
        status |= reg::kCaptureFifoEmpty;
    if (run_ && run_->triggered)
        status |= reg::kCaptureTriggerSeen;
    if (triggerInput_)
        status |= reg::kCaptureTriggerLevel;
    // Frames that could not be stored are lost frames: the memory file is not there, or the
    // last run's frames could not be written to it.
    if (!memory_.isOpen() || storeFailed_)
        status |= reg::kCaptureFifoOverflow;
    return status;
}

// Reading the low frame counter latches the high half, so reading low then high gives one
// consistent 32-bit count.
uint16_t SimCaptureDevice::readMemory(uint32_t offset) {
    freezeIfComplete();
    const uint64_t now = nowNs();
    switch (offset) {
    case reg::kMemCaptureStatus:
        return captureStatus();
    case reg::kMemFrameCounterLow: {
        const uint64_t frames = run_ ? framesWritten(*run_, now) : 0;
        frameCounterLatchHigh_ = uint32_t(frames >> 16);
        return uint16_t(frames);
    }
    case reg::kMemFrameCounterHigh:
        return uint16_t(frameCounterLatchHigh_);
    case reg::kMemTriggerAddrLow:
    case reg::kMemTriggerAddrHigh: {
        uint64_t address8 = 0;
        // Ring slot of the trigger frame, in 8-byte units. Example: ring start 0x1000, frame size
        // 0x800, trigger index 5, capacity 4 gives slot 1 and (0x1000 + 0x800) / 8 = 0x300.
        if (run_ && run_->triggered && run_->capacity > 0)
            address8 = (run_->ringStart + (run_->triggerIndex % run_->capacity) * run_->setup.frameSize) / 8;
        return offset == reg::kMemTriggerAddrLow ? uint16_t(address8) : uint16_t(address8 >> 16);
    }
    case reg::kMemTriggerUsLow:
        return uint16_t(triggerUs_);
    case reg::kMemTriggerUsHigh:
        return uint16_t(triggerUs_ >> 16);
    case reg::kMemWaveStatus:
        return options_.waveInserter ? kWaveStatusPresent : 0;
    case reg::kMemDmaStatus:
        return 0x0120; // waiting for data
    case reg::kMemArbiterStatus:
        return 0x0025; // waiting for a read
    case reg::kMemCommanderStatus:
        return 0x0303; // waiting
    default:
        return memReg(offset);
    }
}

// The microsecond start counts from the write of its high half, so the low half has to be written
// first.
void SimCaptureDevice::writeMemory(uint32_t offset, uint16_t value) {
    freezeIfComplete();
    switch (offset) {
    case reg::kMemVersion:
    case reg::kMemOptions:
    case reg::kMemCaptureStatus:
    case reg::kMemFrameCounterLow:
    case reg::kMemFrameCounterHigh:
        return; // read-only
    case reg::kMemCaptureControl:
        writeCaptureControl(value);
        return;
    case reg::kMemWaveControl:
        writeWaveControl(value);
        return;
    case reg::kMemUsStartHigh:
        memReg(offset) = value;
        usLoadNs_ = nowNs(); // the counter runs from the moment its value is complete
        return;
    default:
        memReg(offset) = value;
        return;
    }
}

// ---- frame headers and read-out ----------------------------------------------------------

void SimCaptureDevice::fillHeader(const Run& run, uint64_t k, uint8_t* h) const {
    std::memset(h, 0, kHeader);
    const uint64_t ns = run.startNs + k * run.intervalNs;
    const uint64_t us = ns / 1000;
    const uint32_t frameNumber = uint32_t(run.firstFrameNumber + k * (run.skip + 1));
    const uint64_t address = run.ringStart + (k % run.capacity) * run.setup.frameSize;
    put32(h + fh::kTimeStampUs, uint32_t(us));
    put32(h + fh::kTimeStampHighUs, uint32_t(us >> 32));
    put32(h + fh::kFrameCounter, uint32_t(k + 1));
    put32(h + fh::kSensorFrameNumber, frameNumber);
    const RenderSetup& s = run.setup;
    if (s.waveChannels) {
        h[fh::kWaveChannels] = s.waveChannels;
        h[fh::kWaveRange] = s.waveRange;
        h[fh::kWaveSamplesPerFrame] = s.waveSamples;
        // A known waveform: channel c is a sine of 500 samples' period, phase-shifted by c / 4 turn.
        for (uint32_t i = 0; i < s.waveSamples; ++i) {
            for (uint32_t c = 0; c < s.waveChannels; ++c) {
                // g counts samples across frames, so the waveform continues from one frame to the
                // next.
                const uint64_t g = uint64_t(frameNumber) * s.waveSamples + i;
                const double phase =
                    2.0 * std::numbers::pi * double(g % 500) / 500.0 + c * std::numbers::pi / 2;
                const int value = std::clamp(2048 + int(std::lround(1800.0 * std::sin(phase))), 0, 4095);
                const uint8_t digital = uint8_t((g / 8) & 0xF);
                // A 12-bit value: its high 8 bits go in the first byte, its low 4 bits with the 4
                // digital bits in the second. Example: 2048 gives 0x80, then 0x00 or'd with the
                // digital bits.
                uint8_t* p = h + fh::kWaveSamples + 2 * (i * s.waveChannels + c);
                p[0] = uint8_t(value >> 4);
                p[1] = uint8_t((value & 0xF) << 4 | digital);
            }
        }
    }
    // The simulation record keeps the scene so a later read-out can render the pixels;
    // sceneFromHeader checks the magic and the address.
    put32(h + rec::kRecord, rec::kMagic);
    put64(h + rec::kAddress, address);
    put32(h + rec::kFrameSize, s.frameSize);
    put32(h + rec::kFrameNumber, frameNumber);
    put16(h + rec::kAoi + 0, uint16_t(s.scene.top));
    put16(h + rec::kAoi + 2, uint16_t(s.scene.left));
    put16(h + rec::kAoi + 4, uint16_t(s.scene.width()));
    put16(h + rec::kAoi + 6, uint16_t(s.scene.height()));
    put16(h + rec::kSensor + 0, uint16_t(s.scene.sensorWidth));
    put16(h + rec::kSensor + 2, uint16_t(s.scene.sensorHeight));
    h[rec::kGain + 0] = uint8_t(s.scene.gain);
    h[rec::kGain + 1] = uint8_t(s.scene.pixelPath);
    h[rec::kGain + 2] = s.scene.testValueA;
    h[rec::kGain + 3] = s.scene.testValueB;
    put16(h + rec::kExposure, uint16_t(s.scene.exposurePermille));
    h[rec::kExposure + 2] = s.scene.colour ? 1 : 0;
    h[rec::kExposure + 3] = uint8_t(run.skip);
    put64(h + rec::kTimeMicros, us);
}

// The located_ cache is dropped because the memory contents change. Only the last capacity frames
// survive: 10 written with capacity 4 writes k = 6 to 9 into slots 2, 3, 0, 1. The first failed
// write ends the loop.
void SimCaptureDevice::writeHeaders(const Run& run) {
    located_.valid = false;
    if (run.capacity == 0)
        return;
    const uint64_t written = run.framesAtStop;
    const uint64_t first = written > run.capacity ? written - run.capacity : 0;
    std::array<uint8_t, kHeader> header{};
    for (uint64_t k = first; k < written; ++k) {
        fillHeader(run, k, header.data());
        if (memory_.write(run.ringStart + (k % run.capacity) * run.setup.frameSize, header.data(),
                          header.size()) != 0) {
            storeFailed_ = true;
            noteMemoryFault(memory_.isOpen() ? memory_.error() : error_);
            return; // the frames of this run are lost; the capture status says so
        }
    }
}

namespace {
// Scene of a stored frame from its header; false when the header is not one the capture wrote there.
bool sceneFromHeader(const uint8_t* h, uint64_t address, SceneFrame& f, uint32_t& frameSize) {
    // A header counts only at the address it was written for, so a header found somewhere else is
    // rejected.
    if (get32(h + rec::kRecord) != rec::kMagic || get64(h + rec::kAddress) != address)
        return false;
    frameSize = get32(h + rec::kFrameSize);
    f.frameNumber = get32(h + rec::kFrameNumber);
    f.timeMicros = get64(h + rec::kTimeMicros);
    f.top = get16(h + rec::kAoi);
    f.left = get16(h + rec::kAoi + 2);
    const int width = get16(h + rec::kAoi + 4), height = get16(h + rec::kAoi + 6);
    f.sensorWidth = get16(h + rec::kSensor);
    f.sensorHeight = get16(h + rec::kSensor + 2);
    f.right = f.left + width - 1;
    f.bottom = f.top + height - 1;
    f.gain = h[rec::kGain];
    f.pixelPath = h[rec::kGain + 1];
    f.testValueA = h[rec::kGain + 2];
    f.testValueB = h[rec::kGain + 3];
    f.exposurePermille = get16(h + rec::kExposure);
    f.colour = h[rec::kExposure + 2] != 0;
    // Guard against a header that lies about its geometry (a damaged memory file).
    const bool sane = f.sensorWidth > 0 && f.sensorWidth <= 4096 && f.sensorHeight > 0 &&
                      f.sensorHeight <= 4096 && width > 0 && height > 0 && f.right < f.sensorWidth &&
                      f.bottom < f.sensorHeight &&
                      uint64_t(frameSize) == uint64_t(width) * uint64_t(height) + kHeader;
    return sane;
}
} // namespace

// Finds the frame holding pos from three sources in turn: a header computed for the run still
// going, the last frame located, then a header read from memory. It copies the header bytes and
// renders the pixel bytes that overlap the read window, and sets nextPos to the frame's end.
bool SimCaptureDevice::renderFrameAt(uint64_t pos, uint64_t readStart, std::span<uint8_t> out,
                                     uint64_t& nextPos) {
    const uint64_t readEnd = readStart + out.size();
    SceneFrame scene;
    uint32_t frameSize = 0;
    uint64_t frameStart = pos;
    std::array<uint8_t, kHeader> header{};
    bool found = false;

    if (run_ && run_->capacity > 0) {
        const Run& run = *run_;
        const uint64_t F = run.setup.frameSize;
        // Inside the ring, pos is rounded down to the start of its slot.
        if (pos >= run.ringStart && pos < run.ringStart + run.capacity * F) {
            frameStart = run.ringStart + (pos - run.ringStart) / F * F;
            const uint64_t index = (frameStart - run.ringStart) / F;
            if (!run.stopped) {
                // Newest capture of this ring slot in the run still going on.
                const uint64_t written = framesWritten(run, nowNs());
                if (written > index) {
                    // Newest frame in this slot. Example: 10 written, capacity 4, slot 1 gives k =
                    // 1 + (8 / 4) * 4 = 9.
                    const uint64_t k = index + (written - 1 - index) / run.capacity * run.capacity;
                    fillHeader(run, k, header.data());
                    found = sceneFromHeader(header.data(), frameStart, scene, frameSize);
                }
            }
        }
    }
    // Reuses the last frame located when pos falls inside it, so reading a frame in pieces reads
    // its header only once.
    if (!found && located_.valid && pos >= located_.start && pos < located_.start + located_.size) {
        frameStart = located_.start;
        frameSize = located_.size;
        scene = located_.scene;
        header = located_.header;
        found = true;
    }
    if (!found) {
        memory_.read(frameStart, header.data(), header.size());
        found = sceneFromHeader(header.data(), frameStart, scene, frameSize);
        // When no header sits at the slot start, pos itself is tried as a frame start.
        if (!found && frameStart != pos) {
            frameStart = pos;
            memory_.read(frameStart, header.data(), header.size());
            found = sceneFromHeader(header.data(), frameStart, scene, frameSize);
        }
        if (found) {
            located_.valid = true;
            located_.start = frameStart;
            located_.size = frameSize;
            located_.scene = scene;
            located_.header = header;
        }
    }
    if (!found)
        return false;

    const uint64_t frameEnd = frameStart + frameSize;
    // Header bytes.
    for (uint64_t a = std::max(frameStart, readStart); a < std::min(frameStart + kHeader, readEnd); ++a)
        out[a - readStart] = header[a - frameStart];
    // Pixel bytes.
    const uint64_t pixStart = std::max(frameStart + kHeader, readStart);
    const uint64_t pixEnd = std::min(frameEnd, readEnd);
    if (pixEnd > pixStart)
        renderScenePixels(scene, pixStart - frameStart - kHeader, pixEnd - pixStart,
                          out.data() + (pixStart - readStart));
    nextPos = frameEnd;
    return true;
}

// Walks the range one frame at a time. At the first byte not inside a recorded frame, or if no
// progress is made, the rest of the range is read raw from the memory file and that read's result
// is returned.
int32_t SimCaptureDevice::readVideoMemory(uint64_t byteAddress, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    freezeIfComplete();
    uint64_t pos = byteAddress;
    const uint64_t end = byteAddress + out.size();
    while (pos < end) {
        uint64_t next = pos;
        if (!renderFrameAt(pos, byteAddress, out, next) || next <= pos) {
            // Not part of a recorded frame: the memory as it stands.
            return memory_.read(pos, out.data() + (pos - byteAddress), size_t(end - pos));
        }
        pos = next;
    }
    return 0;
}

} // namespace brisa::sim
