/*
 * Keeps the settings record current_ and moves it between NVRAM, the hardware and the view
 * segment. loadSettings reads and CRC-checks the stored record and rebuilds defaults when it is
 * invalid or the sensor size has changed. applyAfterLoad then pushes the result to the debug
 * level, DACs, sync modes, wave inserter, memory configuration code and view slot 0. Saving goes
 * through writeRecord, which stores the record bytes followed by a 32-bit CRC. A serial number
 * read from the 1-Wire device takes precedence over the record's. The wave-inserter and
 * temperature setters change current_ without writing NVRAM.
 */
#include "brisa/settings/CSettingsStore.h"

#include <algorithm>

#include "brisa/CameraControl.h"
#include "brisa/CameraState.h"
#include "brisa/board/BoardWiring.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/services/DebugOutput.h"

namespace brisa {

using kestryl::link::CameraSettingsRecord;

namespace {

constexpr uint32_t kOneWireTimeoutMs = 1000;
constexpr uint8_t kReadRomCommand = 0x33;
constexpr uint8_t kDs2401Family = 0x01;
constexpr uint32_t kWaveSamplesRegister = 0x60A;

// This is the 1-Wire CRC-8 in reflected form: bits are taken least significant first, and 0x8C is
// the reversed polynomial. Over the first seven ROM bytes it must equal the eighth.
uint8_t oneWireCrc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

} // namespace

CSettingsStore::CSettingsStore(ICameraBoard& board, DebugOutput& debug, CameraControl& control,
                               IViewSegment& vm, const HardwareOptions& options, int32_t programVersion)
    : board_(board), debug_(debug), control_(control), vm_(vm), options_(options),
      programVersion_(programVersion), nvram_(board) {}

ControlFields CSettingsStore::controlFields() {
    ControlFields f;
    // A snapshot of CameraControl's video output and sync settings, used wherever defaults are
    // built.
    f.videoOutputOn = control_.videoOutputOn() ? 1 : 0;
    f.externalSyncMode = uint8_t(control_.externalSyncMode());
    f.syncOutputMode = uint8_t(control_.syncOutputMode());
    return f;
}

// ---- NVRAM -------------------------------------------------------------------------------

int32_t CSettingsStore::readStoredRecord(Record& out) {
    // One NVRAM access reads the record together with the 4-byte CRC that follows it.
    std::array<uint8_t, kestryl::link::kCameraSettingsRecordSize + 4> bytes{};
    if (nvram_.read(Nvram::kRecordAddress, bytes) != 0) {
        debug_.print("EEPROM READ FAILURE\r\n");
        return -1;
    }
    const std::span<const uint8_t, kestryl::link::kCameraSettingsRecordSize> recordBytes(
        bytes.data(), kestryl::link::kCameraSettingsRecordSize);
    // out is filled even when the CRC check then fails, so the caller holds the decoded bytes
    // either way.
    out = Record::fromBytes(recordBytes);
    const uint8_t* c = bytes.data() + Nvram::kCrcAddress;
    // The CRC is stored little-endian. A mismatch returns -1, the same as a read failure.
    const uint32_t stored =
        uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    return stored == settingsCrc(recordBytes) ? 0 : -1;
}

int32_t CSettingsStore::writeRecord(const Record& record) {
    const auto bytes = record.toBytes();
    const uint32_t crc = settingsCrc(bytes);
    const uint8_t crcBytes[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
    // The CRC is written after the record; if the record write fails, the CRC write is not
    // attempted.
    if (nvram_.write(Nvram::kRecordAddress, bytes) != 0 || nvram_.write(Nvram::kCrcAddress, crcBytes) != 0) {
        debug_.print("EEPROM WRITE FAILURE\r\n");
        return -1;
    }
    return 0;
}

int32_t CSettingsStore::readUserData(uint32_t offset, std::span<uint8_t> out) {
    // The check uses two comparisons so that offset plus size is never computed and cannot
    // overflow. An offset equal to kUserDataBytes with an empty span passes, and one byte more
    // fails.
    if (offset > Nvram::kUserDataBytes || out.size() > Nvram::kUserDataBytes - offset)
        return -1;
    return nvram_.read(Nvram::kUserDataAddress + offset, out);
}

int32_t CSettingsStore::writeUserData(uint32_t offset, std::span<const uint8_t> data) {
    if (offset > Nvram::kUserDataBytes || data.size() > Nvram::kUserDataBytes - offset)
        return -1;
    return nvram_.write(Nvram::kUserDataAddress + offset, data);
}

// ---- serial number -----------------------------------------------------------------------

void CSettingsStore::readSerialNumber() {
    // serialNumber_ stays 0 on every failure path below, which makes serialText and loadSettings
    // fall back to the stored serial.
    serialNumber_ = 0;
    const uint32_t start = board_.milliseconds();
    int32_t presence = board_.oneWireReset();
    // A negative reset result is retried every 1 ms for up to kOneWireTimeoutMs. A result of 0 is
    // reported as no device on the bus.
    while (presence < 0 && board_.milliseconds() - start < kOneWireTimeoutMs) {
        board_.delayMs(1);
        presence = board_.oneWireReset();
    }
    if (presence < 0) {
        debug_.print("CTstUsb::Get1WireID: timeout waiting for 1WR to go low\r\n");
        return;
    }
    if (presence == 0) {
        debug_.print("Failed to find device on one wire bus\n\r");
        return;
    }
    board_.oneWireWriteByte(kReadRomCommand);
    std::array<uint8_t, 8> rom{};
    for (auto& b : rom)
        b = board_.oneWireReadByte();
    // The ROM holds a family byte, serial bytes and a final CRC byte. Both the CRC and the family
    // code must match before the serial is taken.
    if (oneWireCrc8(std::span<const uint8_t>(rom.data(), 7)) != rom[7]) {
        debug_.print("CRC error reading DS2401\n\r");
        return;
    }
    if (rom[0] != kDs2401Family) {
        debug_.print("Device code error reading DS2401\n\r");
        return;
    }
    // Bytes 1..4, byte 1 least significant; widened without sign so the text keeps 12 digits.
    serialNumber_ =
        uint64_t(rom[1]) | uint64_t(rom[2]) << 8 | uint64_t(rom[3]) << 16 | uint64_t(rom[4]) << 24;
    debug_.print("Found DS2401: SN %012llX\n\r", static_cast<unsigned long long>(serialNumber_));
}

std::string CSettingsStore::serialText() const {
    // A serial found on the 1-Wire bus wins; otherwise the text comes from the record.
    if (serialNumber_ != 0)
        return serialNumberText(serialNumber_);
    return kestryl::link::recordText(current_.serialNumber);
}

// ---- load, defaults, save ----------------------------------------------------------------

void CSettingsStore::setSegmentCounter(uint32_t counter) {
    // The 16-bit field keeps only the low 16 bits, while the 32-bit field keeps the whole counter.
    current_.segmentCounter = uint16_t(counter);
    current_.segmentCount = int32_t(counter);
}

int32_t CSettingsStore::loadSettings(bool powerOn) {
    // The device serial goes into the record before any defaults are built. fullDefaults gets the
    // same text, so a rebuilt record keeps it.
    const bool valid = readStoredRecord(current_) == 0;
    const std::string serial = serialNumber_ != 0 ? serialNumberText(serialNumber_) : std::string();
    if (serialNumber_ != 0)
        setSerialText(current_, serial);
    const int width = options_.sensorWidth, height = options_.sensorHeight;
    storedRecordLost_ = !valid;
    bool sensorChanged = false;
    if (!valid) {
        debug_.print("NVRAM CRC Error: resetting all parameters to default values...\r\n");
        vm().resetSlot0();
        // A lost record replaces every field, while a sensor change keeps the other stored values
        // through applyPartialDefaults.
        current_ = fullDefaults(width, height, serial, vm().slot0Defaults(), controlFields());
    } else if (current_.sensorWidth != width || current_.sensorHeight != height) {
        debug_.print("Sensor dimensions have changed:\r\n");
        debug_.print("Resetting some NVRAM parameters to default values...\r\n");
        vm().resetSlot0();
        applyPartialDefaults(current_, width, height, vm().slot0Defaults(), controlFields());
        debug_.print("Clearing Reference Frame...\r\n");
        vm().clearReferenceFrame();
        sensorChanged = true;
    }
    const bool defaultsBuilt = !valid || sensorChanged;
    if (defaultsBuilt) {
        // Recordings of another sensor are meaningless and go with a reset segment control, which
        // starts counting at 1. A lost record says nothing about the recordings: the segment
        // table stays (at power-on it is restored next) and keeps counting.
        setSegmentCounter(sensorChanged ? 1 : vm().segmentCounter());
        // Defaults are stored at once, so the next load finds a record with a matching CRC.
        writeRecord(current_);
    }
    applyAfterLoad(powerOn);
    // Segment control is reinitialised only after applyAfterLoad has loaded slot 0.
    if (sensorChanged)
        vm().initSegControl();
    // -1 tells the caller that defaults replaced the stored values, even though they have just
    // been written.
    return defaultsBuilt ? -1 : 0;
}

void CSettingsStore::applyAfterLoad(bool powerOn) {
    // Debug level, sync modes, wave inserter and memory configuration code are applied only at
    // power-on; DACs and the view slot are applied on every load.
    if (powerOn)
        debug_.setMessageLevel(current_.debugMessageLevel);
    // dacs_ is taken from the record's DAC texts and then programmed into every channel.
    dacs_ = readDacTexts(current_);
    programDacs();
    if (powerOn) {
        control_.setExternalSyncMode(current_.externalSyncMode);
        control_.setSyncOutputMode(current_.syncOutputMode);
        applyStoredWaveInserter();
        // The memory FPGA learns its bank layout from the stored configuration code.
        board_.writeFpga(Fpga::Memory, reg::kMemConfigCode, current_.memoryConfigurationCode);
    }
    vm().loadSlot0FromSettings(current_, powerOn);
    vm().applyVideoMode(current_.videoMode);
    vm().applySlot(0);
}

void CSettingsStore::powerOnLoad() {
    readSerialNumber();
    loadSettings(true);
}

int32_t CSettingsStore::restoreDefaults() {
    // Reloading first refreshes current_ from NVRAM or from its defaults. The fields below are
    // then overwritten and the whole record written, and only that final write's status is
    // returned.
    loadSettings(false);
    dacs_ = kDefaultDacTable;
    writeDacTexts(dacs_, current_);
    vm().resetSlot0();
    copyViewFields(vm().slot(0), current_);
    current_.waveInserterMode = 0;
    current_.waveInserterAnalogRange = 0;
    current_.waveInserterDigitalControlHigh = 0;
    current_.waveInserterSamples = 0;
    const ControlFields control = controlFields();
    current_.videoOutputOn = control.videoOutputOn;
    current_.externalSyncMode = control.externalSyncMode;
    current_.syncOutputMode = control.syncOutputMode;
    current_.videoMode = 0;
    current_.debugMessageLevel = 0;
    current_.defaultSegment = 1;
    current_.defaultSegmentSize = 0;
    // The default thresholds are 38 and 58, with clear levels 35 and 57, in the order
    // temperatureThresholds hands them to the monitor.
    current_.highTemperatureThreshold = 38;
    current_.faultTemperatureThreshold = 58;
    current_.highClearThreshold = 35;
    current_.faultClearThreshold = 57;
    const int32_t status = writeRecord(current_);
    programDacs();
    vm().loadSlot0FromSettings(current_, false);
    vm().applyVideoMode(0);
    vm().applySlot(0);
    return status;
}

// Fills the fields that come from hardware and live state rather than from the stored values:
// program and FPGA versions, the board clock, slot 0's view fields and the DAC texts.
void CSettingsStore::refreshLiveFields(Record& r) {
    r.programVersion = programVersion_; // an updated program reports its own
    r.cpuFpgaVersion = board_.readFpga(Fpga::Cpu, reg::kCpuVersion);
    r.memoryFpgaVersion = board_.readFpga(Fpga::Memory, reg::kMemVersion);
    // The low byte comes from kImgRevisionLow and the high byte from kImgRevisionHigh, each masked
    // to the image FPGA's 8 bits.
    r.imageFpgaRevision = uint16_t((board_.readFpga(Fpga::Image, reg::kImgRevisionLow) & 0xFF) |
                                   (board_.readFpga(Fpga::Image, reg::kImgRevisionHigh) & 0xFF) << 8);
    const SystemTime t = board_.systemTime();
    r.clock = kestryl::link::LinkDateTime{t.year, t.month,  t.dayOfWeek, t.day,
                                          t.hour, t.minute, t.second,    t.millisecond};
    copyViewFields(vm().slot(0), r);
    writeDacTexts(dacs_, r);
}

CSettingsStore::Record CSettingsStore::refreshedCopy() {
    // Unlike saveCurrentSettings, this refreshes current_ itself before returning a copy.
    refreshLiveFields(current_);
    return current_;
}

int32_t CSettingsStore::saveCurrentSettings() {
    // The stored copy takes the live values; the in-memory record itself stays as it is.
    Record copy = current_;
    refreshLiveFields(copy);
    return writeRecord(copy);
}

int32_t CSettingsStore::storeArmedSegmentSettings(int seg) {
    // An invalid slot number returns -1 and leaves both current_ and NVRAM unchanged.
    if (!IViewSegment::validSlotNumber(seg))
        return -1;
    // The capture settings of the armed segment; its trigger position stays the view segment's.
    const auto& armed = vm().slot(seg);
    // The 16-bit record fields keep only the low 16 bits of the slot's AOI and fps values.
    current_.viewAoiTop = uint16_t(armed.aoiTop);
    current_.viewAoiLeft = uint16_t(armed.aoiLeft);
    current_.viewAoiBottom = uint16_t(armed.aoiBottom);
    current_.viewAoiRight = uint16_t(armed.aoiRight);
    current_.viewFps = uint16_t(armed.fps);
    current_.viewShutter = armed.shutter;
    current_.viewGain = armed.gain;
    current_.viewDigitalShift = armed.digitalShiftRequested;
    current_.triggerArmFlags = uint8_t(armed.triggerArmFlags);
    return writeRecord(current_);
}

TemperatureThresholds CSettingsStore::temperatureThresholds() const {
    return TemperatureThresholds{current_.highTemperatureThreshold, current_.faultTemperatureThreshold,
                                 current_.highClearThreshold, current_.faultClearThreshold};
}

void CSettingsStore::setTemperatureThresholds(const TemperatureThresholds& t) {
    current_.highTemperatureThreshold = int16_t(t.high);
    current_.faultTemperatureThreshold = int16_t(t.fault);
    current_.highClearThreshold = int16_t(t.highClear);
    current_.faultClearThreshold = int16_t(t.faultClear);
}

// ---- DACs --------------------------------------------------------------------------------

void CSettingsStore::programDac(int index) {
    if (index < 0 || index >= kDacChannels)
        return;
    // Indexes 0 to 7 map to channels 1 to 8, and higher indexes map to index + 9, so index 8 is
    // channel 17.
    const uint32_t channel = index < 8 ? uint32_t(index + 1) : uint32_t(index + 9);
    // The channel is placed above the low 12 bits, which hold the value times 4. Index 3 with
    // value 100 gives channel 4 and 4 * 4096 + 400 = 0x4190.
    const uint32_t word = channel * 4096u + (uint32_t(dacs_[size_t(index)] * 4) & 0xFFFu);
    // Channels with bit 0x10 set, which are those from index 8 up, are shifted into the upper 16
    // bits of the frame. The bytes go most significant first, so the example above sends 00 00 41
    // 90.
    const uint32_t frame = (channel & 0x10) ? word << 16 : word;
    const uint8_t bytes[4] = {uint8_t(frame >> 24), uint8_t(frame >> 16), uint8_t(frame >> 8),
                              uint8_t(frame)};
    board_.dacWrite(bytes);
}

void CSettingsStore::programDacs() {
    for (int i = 0; i < kDacChannels; ++i)
        programDac(i);
}

// ---- wave inserter and double exposure ---------------------------------------------------

bool CSettingsStore::waveInserterPresent() const {
    return options_.waveInserterPresent;
}

uint16_t CSettingsStore::waveRangeControlValue(int32_t range) {
    switch (range) {
    case 5:
        return 270;
    case 10:
        return 526;
    case 15:
        return 398;
    case 20:
        return 1038;
    case 25:
        return 4110;
    case 50:
        return 8206;
    case 100:
        return 16398;
    case 110:
        return 654;
    case 120:
        return 1166;
    case 125:
        return 4238;
    case 150:
        return 8334;
    case 255:
        return 16526;
    default:
        // Any range not listed gives 14, and setWaveInserterAnalogRange still stores the requested
        // range.
        return 14;
    }
}

void CSettingsStore::resetWaveInserter() {
    // Each write of the control sequence is followed by 1 ms, and the sample count register is
    // cleared afterwards.
    for (uint16_t value : {uint16_t(0xFFFF), uint16_t(1), uint16_t(0x800E), uint16_t(0)}) {
        board_.writeFpga(Fpga::Memory, reg::kMemWaveControl, value);
        board_.delayMs(1);
    }
    board_.writeFpga(Fpga::Memory, kWaveSamplesRegister, 0);
}

int32_t CSettingsStore::setWaveInserterMode(int32_t mode, int32_t samples) {
    // Returns -1 without touching hardware when no inserter was detected or samples is outside
    // 0..255.
    if (!waveInserterPresent() || samples < 0 || samples > 255)
        return -1;
    resetWaveInserter();
    uint16_t control = 0;
    // Modes 1, 2 and 4 map to control values 1, 3 and 7. Any other mode leaves the inserter off
    // with 0 samples, yet the mode number is still stored.
    switch (mode) {
    case 1:
        control = 1;
        break;
    case 2:
        control = 3;
        break;
    case 4:
        control = 7;
        break;
    default:
        break;
    }
    board_.writeFpga(Fpga::Memory, kWaveSamplesRegister, control ? uint16_t(samples) : 0);
    if (control)
        board_.writeFpga(Fpga::Memory, reg::kMemWaveControl, control);
    current_.waveInserterMode = uint8_t(mode);
    current_.waveInserterSamples = uint8_t(samples);
    // Mode 0 also clears the range and digital fields, which is why applyStoredWaveInserter keeps
    // a copy.
    if (mode == 0) {
        current_.waveInserterSamples = 0;
        current_.waveInserterAnalogRange = 0;
        current_.waveInserterDigitalControlHigh = 0;
    }
    return 0;
}

int32_t CSettingsStore::setWaveInserterAnalogRange(int32_t range) {
    if (!waveInserterPresent())
        return -1;
    board_.writeFpga(Fpga::Memory, reg::kMemWaveControl, waveRangeControlValue(range));
    current_.waveInserterAnalogRange = uint8_t(range);
    return 0;
}

int32_t CSettingsStore::setWaveInserterDigitalControl(int32_t control) {
    if (!waveInserterPresent())
        return -1;
    // Only the top four bits of control reach the FPGA, with 0xF in the low nibble, while bits 8
    // to 15 are stored. Example: 0xA500 writes 0xA00F and stores 0xA5.
    board_.writeFpga(Fpga::Memory, reg::kMemWaveControl, uint16_t((uint32_t(control) & 0xF000u) + 0xF));
    current_.waveInserterDigitalControlHigh = uint8_t((uint32_t(control) >> 8) & 0xFF);
    return 0;
}

void CSettingsStore::applyStoredWaveInserter() {
    if (!waveInserterPresent())
        return;
    // A copy is taken because setWaveInserterMode with mode 0 clears the range and digital fields
    // in current_. Those fields are put back after the three setters are replayed.
    const Record stored = current_;
    setWaveInserterMode(stored.waveInserterMode, stored.waveInserterSamples);
    setWaveInserterAnalogRange(stored.waveInserterAnalogRange);
    setWaveInserterDigitalControl(int32_t(stored.waveInserterDigitalControlHigh) << 8);
    current_.waveInserterAnalogRange = stored.waveInserterAnalogRange;
    current_.waveInserterDigitalControlHigh = stored.waveInserterDigitalControlHigh;
}

void CSettingsStore::setDoubleExposure(bool on) {
    const uint16_t value = board_.readFpga(Fpga::Image, reg::kImgDoubleExposure);
    // This read-modify-write changes bit 0 only, and the other bits keep their value.
    board_.writeFpga(Fpga::Image, reg::kImgDoubleExposure, uint16_t(on ? (value | 1) : (value & ~1)));
}

bool CSettingsStore::doubleExposure() {
    return (board_.readFpga(Fpga::Image, reg::kImgDoubleExposure) & 1) != 0;
}

} // namespace brisa
