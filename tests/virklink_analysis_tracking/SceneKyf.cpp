/*
 * Writes a KYF recording of the simulated scene and reports the scene's ground truth for any
 * frame. Write builds a camera-settings record and one application segment covering the whole
 * sensor, writes the leading block for frames 0 to frames - 1, then renders and appends each frame
 * at its TimeMicros timestamp and finally flushes and closes. A failing writer call returns the
 * writer's error text, and success returns an empty string. The ground-truth getters add half a
 * pixel to the simulator's coordinates so they land on pixel centres.
 */
#include "tests/virklink_analysis_tracking/SceneKyf.h"

#include "brisa/board/sim/sensor/SimScene.h"
#include "common/kyf/KyfApplicationWriter.h"
#include "common/link/CameraSettingsRecord.h"

#include <cmath>
#include <cstring>
#include <vector>

std::string SceneKyf::Write(const std::string& path) const {
    namespace kyf = kestryl::kyf;
    kestryl::link::CameraSettingsRecord settings;
    std::memcpy(settings.modelTag.data(), "VIRK", 5);
    // A 512 x 512 sensor gets one sensor code, and every other size gets the other.
    const bool model02 = sensorWidth == 512 && sensorHeight == 512;
    std::memcpy(settings.sensorCode.data(), model02 ? "02" : "13", 2);
    settings.colourFilterCode = 'M';
    settings.programVersion = 8074;
    settings.sensorWidth = uint16_t(sensorWidth);
    settings.sensorHeight = uint16_t(sensorHeight);
    settings.segmentCount = 1;
    const auto settingsBytes = settings.toBytes();

    kyf::ApplicationSegment segment;
    segment.aoiBottom = sensorHeight - 1;
    segment.aoiRight = sensorWidth - 1;
    segment.fps = fps;
    // This is the frame period, 1'000'000 / fps, which is 10000 at 100 fps; the integer division
    // truncates when fps does not divide a million.
    segment.shutter = 1'000'000 / fps;
    segment.triggerTime = {2026, 12, 13, 10, 0, 0, 0, 0};
    const auto record = kyf::buildApplicationSegmentRecord(segment);
    // The buffer holds 384 + width * height zero bytes, which is 262528 at 512 x 512.
    std::vector<uint8_t> black(384 + size_t(sensorWidth) * size_t(sensorHeight), 0);
    std::vector<uint8_t> hostData(1024, 0);

    kyf::KyfApplicationWriter writer;
    // The || short-circuits, so writeLeading is skipped when create fails and the first error is
    // the one returned.
    if (!writer.create(path) || !writer.writeLeading({settingsBytes, 0, frames - 1, record, black, hostData}))
        return writer.error();
    brisa::sim::SceneFrame frame;
    frame.sensorWidth = sensorWidth;
    frame.sensorHeight = sensorHeight;
    frame.right = sensorWidth - 1;
    frame.bottom = sensorHeight - 1;
    std::vector<uint8_t> pixels(frame.pixelCount());
    // One pixel buffer is reused; each frame is rendered over the whole buffer before it is
    // written.
    for (int k = 0; k < frames; ++k) {
        frame.frameNumber = uint32_t(k);
        frame.timeMicros = TimeMicros(k);
        brisa::sim::renderScenePixels(frame, 0, pixels.size(), pixels.data());
        // The timestamp is narrowed to int32_t; at 100 fps, frame 3 gets 30000.
        const auto header = kyf::buildApplicationFrameHeader(int32_t(frame.timeMicros), 0.0f, fps);
        if (!writer.writeFrame(header, pixels))
            return writer.error();
    }
    if (!writer.flush())
        return writer.error();
    return writer.close() ? std::string() : writer.error();
}

void SceneKyf::SpotCentre(int frame, double& x, double& y) const {
    brisa::sim::sceneSpotCentre(TimeMicros(frame), sensorWidth, sensorHeight, x, y);
    // The half-pixel shift moves the simulator's spot into tracking coordinates, where a pixel's
    // centre lies at i + 0.5.
    x += 0.5;
    y += 0.5;
}

void SceneKyf::MarkerCentre(double& x, double& y) const {
    // Integer division happens before the 0.5 is added, so 512 x 512 gives (384.5, 128.5).
    x = sensorWidth * 3 / 4 + 0.5;
    y = sensorHeight / 4 + 0.5;
}

void SceneKyf::MarkerEnd(int frame, double& x, double& y) const {
    const double a = brisa::sim::sceneMarkerAngle(TimeMicros(frame));
    MarkerCentre(x, y);
    x += brisa::sim::kSceneMarkerHalfLength * std::cos(a);
    // y is subtracted because image rows grow downward, so a growing angle turns the marker end
    // counterclockwise on screen.
    y -= brisa::sim::kSceneMarkerHalfLength * std::sin(a);
}
