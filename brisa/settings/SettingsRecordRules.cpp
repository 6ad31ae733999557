/*
 * Builds and converts CameraSettingsRecord contents without touching hardware. fullDefaults starts
 * from a zeroed record and fills it through the same helpers that applyPartialDefaults uses on a
 * loaded record: setModelFields for the sensor width, copyViewFields from slot 0, and the control
 * fields. The DAC helpers turn a DacTable into four-character texts and read them back, and
 * serialNumberText gives the text that setSerialText stores.
 */
#include "brisa/settings/SettingsRecordRules.h"

#include <cstdio>
#include <cstdlib>

namespace brisa {

using kestryl::link::CameraSettingsRecord;
using kestryl::link::SegmentControlRecord;

void copyViewFields(const SegmentControlRecord& slot, CameraSettingsRecord& record) {
    record.viewAoiTop = uint16_t(slot.aoiTop);
    record.viewAoiLeft = uint16_t(slot.aoiLeft);
    record.viewAoiBottom = uint16_t(slot.aoiBottom);
    record.viewAoiRight = uint16_t(slot.aoiRight);
    record.viewFps = uint16_t(slot.fps);
    record.viewShutter = slot.shutter;
    record.triggerArmFlags = uint8_t(slot.triggerArmFlags);
    // Only the low byte of the trigger position value is kept, so 300 is stored as 44.
    record.viewTriggerPositionValueLow = uint8_t(slot.triggerPositionValue);
    record.viewTriggerPositionType = uint8_t(slot.triggerPositionType);
    record.viewDigitalShift = slot.digitalShiftRequested;
    record.viewGain = slot.gain;
}

void writeDacTexts(const DacTable& table, CameraSettingsRecord& record) {
    // Only the first kDacChannels (14) entries are written. -5 becomes "-005", and only the first
    // four characters are copied, with no terminator in the record.
    for (int i = 0; i < kDacChannels; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", int(table[size_t(i)]));
        for (int c = 0; c < 4; ++c)
            record.dacSettings[size_t(i)][size_t(c)] = text[c];
    }
}

DacTable readDacTexts(const CameraSettingsRecord& record) {
    DacTable table{};
    for (int i = 0; i < kDacChannels; ++i) {
        // The fifth byte stays zero to end the text for strtol, so "0350" reads back as 350.
        // Entries 14 and 15 of the returned table stay 0.
        char text[5] = {};
        for (int c = 0; c < 4; ++c)
            text[c] = record.dacSettings[size_t(i)][size_t(c)];
        table[size_t(i)] = int32_t(std::strtol(text, nullptr, 10));
    }
    return table;
}

void setModelFields(CameraSettingsRecord& record, int sensorWidth) {
    // Only a width of exactly 1280 picks the second set of codes; every other width gets the first
    // set.
    const bool large = sensorWidth == 1280;
    kestryl::link::setRecordText(record.modelTag, "VIRK");
    kestryl::link::setRecordText(record.sensorCode, large ? "13" : "02");
    kestryl::link::setRecordText(record.partNumber, large ? "ZUDivoRI" : "KY512SC");
}

void setSerialText(CameraSettingsRecord& record, const std::string& text) {
    // substr keeps the first 12 characters, so the text of a value above 48 bits loses its lowest
    // hex digits.
    kestryl::link::setRecordText(record.serialNumber, text.substr(0, 12));
}

std::string serialNumberText(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(value));
    return text;
}

CameraSettingsRecord fullDefaults(int sensorWidth, int sensorHeight, const std::string& serialText,
                                  const SegmentControlRecord& slot0, const ControlFields& control) {
    // Value-initialisation zeroes every field, so any field not set below stays 0, and so does the
    // serial text when serialText is empty.
    CameraSettingsRecord r{};
    setModelFields(r, sensorWidth);
    r.colourFilterCode = 'M';
    r.reservedTextChar = '0';
    kestryl::link::setRecordText(r.shortSerialNumber, "0000");
    kestryl::link::setRecordText(r.firmwareMonth, "05");
    kestryl::link::setRecordText(r.firmwareDay, "21");
    kestryl::link::setRecordText(r.firmwareYear, "08");
    kestryl::link::setRecordText(r.pixelClock, "70312");
    kestryl::link::setRecordText(r.minimumRate, "06800");
    writeDacTexts(kDefaultDacTable, r);
    if (!serialText.empty())
        setSerialText(r, serialText);
    r.videoMemorySizeGiB = 4;
    r.memoryConfigurationCode = 1;
    copyViewFields(slot0, r);
    r.videoOutputOn = control.videoOutputOn;
    r.externalSyncMode = control.externalSyncMode;
    r.syncOutputMode = control.syncOutputMode;
    r.sensorWidth = uint16_t(sensorWidth);
    r.sensorHeight = uint16_t(sensorHeight);
    r.defaultSegmentSize = 0;
    r.videoMode = 0;
    r.defaultSegment = 1;
    r.highTemperatureThreshold = 38;
    r.faultTemperatureThreshold = 58;
    r.highClearThreshold = 35;
    r.faultClearThreshold = 57;
    return r;
}

void applyPartialDefaults(CameraSettingsRecord& r, int sensorWidth, int sensorHeight,
                          const SegmentControlRecord& slot0, const ControlFields& control) {
    // Sensor size, model codes, view fields and control fields are overwritten; DAC texts,
    // thresholds, memory size and the other stored fields keep their loaded values.
    setModelFields(r, sensorWidth);
    r.sensorWidth = uint16_t(sensorWidth);
    r.sensorHeight = uint16_t(sensorHeight);
    copyViewFields(slot0, r);
    r.videoOutputOn = control.videoOutputOn;
    r.externalSyncMode = control.externalSyncMode;
    r.syncOutputMode = control.syncOutputMode;
}

} // namespace brisa
