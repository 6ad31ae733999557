#pragma once
// Recording files for the file camera tests, written through the application's KYF writer so
// every file is one the application itself could have made.

#include "common/kyf/KyfApplicationWriter.h"
#include "common/link/CameraSettingsRecord.h"
#include "virklink/camera/HostDataBlock.h"

#include <cstdint>
#include <string>
#include <vector>

struct KyfTestFile {
    std::string modelCode = "02";
    char colourCode = 'M';
    int32_t programVersion = 8074;
    uint16_t sensorWidth = 0; // settings offsets 162 and 198 (read for unknown model codes)
    uint16_t sensorHeight = 0;
    int32_t firstFrame = 0;
    int32_t lastFrame = 3;
    int32_t aoiWidth = 8;
    int32_t aoiHeight = 6;
    int32_t fps = 1000;
    int32_t shutter = 250;
    std::size_t segmentRecordSize = kestryl::kyf::kSegmentRecordSize; // below 122: early firmware
    kestryl::link::LinkDateTime triggerTime{2024, 5, 3, 14, 9, 30, 15, 250};
    int32_t triggerMicroseconds = 0;
    std::vector<uint8_t> hostData = std::vector<uint8_t>(HostDataBlock::kSize, 0);
    uint8_t blackValue = 3;
    // Frame time stamps (microseconds); empty: 1000 per frame at the file's rate.
    std::vector<int32_t> timeStamps;

    int32_t FrameCount() const { return lastFrame - firstFrame + 1; }
    // The pixel bytes of frame `frame`: a pattern unique to each frame.
    std::vector<uint8_t> Pixels(int32_t frame) const;
    int32_t TimeStamp(int32_t frame) const;
    std::vector<uint8_t> SettingsBytes() const;
    // Writes the file; "" on success, else the writer's error.
    std::string Write(const std::string& path) const;
};
