#pragma once
// The settings store: the CameraSettingsRecord in NVRAM guarded by a CRC-32, the user data
// area, loading with the CRC and sensor-size checks and their defaults, saving, the DAC table,
// the wave inserter, double exposure and the 1-wire serial number.
//
// It works through the references it is given: the board (NVRAM, DACs, FPGA registers, 1-wire),
// the debug output, the camera control object (sync modes, video output), the view segment of
// the video memory manager and the hardware options found at start-up.
//
// Threading: main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "brisa/HardwareOptions.h"
#include "brisa/ISegmentSettings.h"
#include "brisa/ISettingsStore.h"
#include "brisa/IViewSegment.h"
#include "brisa/settings/Nvram.h"
#include "brisa/settings/SettingsRecordRules.h"
#include "common/link/CameraSettingsRecord.h"

namespace brisa {

class CameraControl;
class DebugOutput;
class ICameraBoard;

class CSettingsStore final : public ISettingsStore, public ISegmentSettings {
public:
    using Record = kestryl::link::CameraSettingsRecord;

    // Every reference outlives the store; `vm` and `options` are only used once the start-up
    // has filled them (power-on load). `programVersion` is the version the record reports.
    CSettingsStore(ICameraBoard& board, DebugOutput& debug, CameraControl& control, IViewSegment& vm,
                   const HardwareOptions& options, int32_t programVersion);

    // ISettingsStore
    void powerOnLoad() override;
    int32_t storeArmedSegmentSettings(int seg) override;
    TemperatureThresholds temperatureThresholds() const override;
    void setTemperatureThresholds(const TemperatureThresholds& thresholds) override;
    void setHardwareOptionWord(uint16_t word) override { current_.hardwareOptionWord = word; }

    // ISegmentSettings
    int32_t videoMemorySizeGiB() const override { return current_.videoMemorySizeGiB; }
    int defaultSegment() const override { return current_.defaultSegment; }
    int32_t defaultSegmentSize() const override { return current_.defaultSegmentSize; }
    void setSegmentCounter(uint32_t counter) override;

    Record& current() { return current_; }
    const Record& current() const { return current_; }

    // NVRAM record: read (-1 on a read error or CRC mismatch, `out` holds what was read) and write.
    int32_t readStoredRecord(Record& out);
    int32_t writeRecord(const Record& record);
    int32_t readUserData(uint32_t offset, std::span<uint8_t> out);
    int32_t writeUserData(uint32_t offset, std::span<const uint8_t> data);

    // Load settings (power-on and command 49): 0 when the stored record was valid, -1 when
    // defaults were built.
    int32_t loadSettings(bool powerOn);
    // True when the last load found no valid stored record (read error or CRC mismatch) and
    // the current settings are the full defaults: the memory size they give is a guess.
    bool storedRecordLost() const override { return storedRecordLost_; }
    int32_t restoreDefaults();     // command 67
    int32_t saveCurrentSettings(); // command 48
    // Versions, clock, view fields from slot 0 and DAC texts from the table.
    void refreshLiveFields(Record& record);
    Record refreshedCopy(); // refreshes the current record (GetCurrentSettings) and returns it

    // DACs.
    const DacTable& dacTable() const { return dacs_; }
    void setDac(int index, int32_t value) { dacs_[size_t(index)] = value; }
    void programDacs();
    void programDac(int index);

    // 1-wire serial number (read once at power-on).
    uint64_t serialNumber() const { return serialNumber_; }
    std::string serialText() const;
    void readSerialNumber();

    // Wave inserter (commands 82..87): -1 when none is fitted.
    bool waveInserterPresent() const;
    int32_t setWaveInserterMode(int32_t mode, int32_t samples);
    int32_t setWaveInserterAnalogRange(int32_t range);
    int32_t setWaveInserterDigitalControl(int32_t control);

    // Double exposure (image FPGA register 0x010, bit 0).
    void setDoubleExposure(bool on);
    bool doubleExposure();

    static uint16_t waveRangeControlValue(int32_t range);

private:
    IViewSegment& vm() { return vm_; }
    ControlFields controlFields();
    void applyAfterLoad(bool powerOn);
    void resetWaveInserter();
    void applyStoredWaveInserter();

    ICameraBoard& board_;
    DebugOutput& debug_;
    CameraControl& control_;
    IViewSegment& vm_;
    const HardwareOptions& options_;
    const int32_t programVersion_;
    Nvram nvram_;
    Record current_{};
    DacTable dacs_ = kDefaultDacTable;
    uint64_t serialNumber_ = 0;
    bool storedRecordLost_ = false;
};

} // namespace brisa
