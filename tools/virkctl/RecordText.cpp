/*
 * Converts camera link records into JSON for printing. settingsToJson and segmentToJson copy each
 * record field under a snake_case key, passing fixed-size character fields through printableText
 * and timestamps through formatDateTime. Related fields such as AOI edges, temperature thresholds
 * and wave inserter settings are grouped into nested objects. modelName maps two sensor codes to
 * names and otherwise reports the code.
 */
#include "tools/virkctl/RecordText.h"

#include <cstdio>

namespace virkctl {

using kestryl::link::CameraSettingsRecord;
using kestryl::link::LinkDateTime;
using kestryl::link::SegmentControlRecord;

std::string formatDateTime(const LinkDateTime& time) {
    char text[64];
    // Each field is widened to unsigned to match %u; the widths pad but never cut digits, and
    // snprintf truncates instead of overflowing if the text passes 64 bytes.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{time.year},
                  unsigned{time.month}, unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute},
                  unsigned{time.second}, unsigned{time.millisecond});
    return text;
}

// Stops at the first NUL, so a field without one is read to the end of its span; every other byte
// outside 0x20–0x7E becomes '?', e.g. {'A', 0x07, 'B', 0} → "A?B".
std::string printableText(std::span<const char> field) {
    std::string text;
    for (const char c : field) {
        if (c == '\0') {
            break;
        }
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// Compares the printable text, so trailing bytes after a NUL are ignored; an empty code gives
// "unknown" and any other unlisted code, e.g. "07", gives "code 07".
std::string modelName(const CameraSettingsRecord& settings) {
    const std::string code = printableText(settings.sensorCode);
    if (code == "02") {
        return "512";
    }
    if (code == "13") {
        return "1280";
    }
    return code.empty() ? "unknown" : "code " + code;
}

nlohmann::ordered_json settingsToJson(const CameraSettingsRecord& s) {
    // Each DAC setting is a text field, so the array holds one printable string per entry.
    nlohmann::ordered_json dacs = nlohmann::ordered_json::array();
    for (const auto& dac : s.dacSettings) {
        dacs.push_back(printableText(dac));
    }
    nlohmann::ordered_json json;
    json["model"] = modelName(s);
    json["model_tag"] = printableText(s.modelTag);
    json["sensor_code"] = printableText(s.sensorCode);
    // colourFilterCode is one char, so it gets the printable-or-'?' rule as a one-character string
    // without the NUL stop: a zero byte prints as "?".
    json["colour_filter"] =
        std::string(1, s.colourFilterCode >= 0x20 && s.colourFilterCode < 0x7F ? s.colourFilterCode : '?');
    json["part_number"] = printableText(s.partNumber);
    json["serial_number"] = printableText(s.serialNumber);
    json["short_serial_number"] = printableText(s.shortSerialNumber);
    // The three parts are separate text fields joined with '/'; an empty part leaves two slashes
    // side by side.
    json["firmware_date"] = printableText(s.firmwareDay) + "/" + printableText(s.firmwareMonth) + "/" +
                            printableText(s.firmwareYear);
    json["program_version"] = s.programVersion;
    json["cpu_fpga_version"] = s.cpuFpgaVersion;
    json["memory_fpga_version"] = s.memoryFpgaVersion;
    json["image_fpga_revision"] = s.imageFpgaRevision;
    json["sensor_width"] = s.sensorWidth;
    json["sensor_height"] = s.sensorHeight;
    json["video_memory_gib"] = s.videoMemorySizeGiB;
    json["memory_configuration_code"] = s.memoryConfigurationCode;
    json["pixel_clock"] = printableText(s.pixelClock);
    json["minimum_rate"] = printableText(s.minimumRate);
    json["view_aoi"] = {{"top", s.viewAoiTop},
                        {"left", s.viewAoiLeft},
                        {"bottom", s.viewAoiBottom},
                        {"right", s.viewAoiRight}};
    json["view_fps"] = s.viewFps;
    json["view_shutter"] = s.viewShutter;
    json["view_gain"] = s.viewGain;
    json["view_digital_shift"] = s.viewDigitalShift;
    json["trigger_arm_flags"] = s.triggerArmFlags;
    json["view_trigger_position_type"] = s.viewTriggerPositionType;
    json["view_trigger_position_value_low"] = s.viewTriggerPositionValueLow;
    json["video_output_on"] = s.videoOutputOn;
    json["external_sync_mode"] = s.externalSyncMode;
    json["sync_output_mode"] = s.syncOutputMode;
    json["video_mode"] = s.videoMode;
    json["default_segment"] = s.defaultSegment;
    json["default_segment_size"] = s.defaultSegmentSize;
    json["segment_count"] = s.segmentCount;
    json["segment_counter"] = s.segmentCounter;
    json["clock_at_last_save"] = formatDateTime(s.clock);
    json["temperature_thresholds"] = {{"high", s.highTemperatureThreshold},
                                      {"fault", s.faultTemperatureThreshold},
                                      {"high_clear", s.highClearThreshold},
                                      {"fault_clear", s.faultClearThreshold}};
    json["wave_inserter"] = {{"mode", s.waveInserterMode},
                             {"analog_range", s.waveInserterAnalogRange},
                             {"digital_control_high", s.waveInserterDigitalControlHigh},
                             {"samples", s.waveInserterSamples}};
    json["hardware_option_word"] = s.hardwareOptionWord;
    json["debug_message_level"] = s.debugMessageLevel;
    json["dac_settings"] = dacs;
    return json;
}

nlohmann::ordered_json segmentToJson(const SegmentControlRecord& r) {
    nlohmann::ordered_json json;
    json["segment"] = r.segmentNumber;
    json["in_use"] = r.inUse;
    json["holds_recording"] = r.holdsRecording;
    json["frame_capacity"] = r.frameCapacity;
    json["pre_trigger_frames"] = r.preTriggerFrames;
    json["post_trigger_frames"] = r.postTriggerFrames;
    json["aoi"] = {{"top", r.aoiTop}, {"left", r.aoiLeft}, {"bottom", r.aoiBottom}, {"right", r.aoiRight}};
    json["fps"] = r.fps;
    json["shutter"] = r.shutter;
    json["gain"] = r.gain;
    json["digital_shift_requested"] = r.digitalShiftRequested;
    json["digital_shift_applied"] = r.digitalShiftApplied;
    json["trigger_arm_flags"] = r.triggerArmFlags;
    // Only types 1 and 2 are named; any other value, including 0, prints as "none".
    json["trigger_position_type"] = r.triggerPositionType == 1   ? "percent"
                                    : r.triggerPositionType == 2 ? "frames"
                                                                 : "none";
    json["trigger_position_value"] = r.triggerPositionValue;
    json["trigger_time"] = formatDateTime(r.triggerTime);
    json["trigger_microseconds"] = r.triggerMicroseconds;
    json["hardware_frame_counter"] = r.hardwareFrameCounter;
    json["start_address"] = r.startAddress;
    json["size_bytes"] = r.size;
    return json;
}

} // namespace virkctl
