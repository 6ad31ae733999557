#pragma once
// The tables and the arithmetic of the Genie (E64, E1024) cameras: models, frame-rate lists, the
// largest AOI per frame rate, the AOI chosen for a rate, the ring and stream sizes and the frame
// ranges of the three recording modes. Pure functions: TKYGenieCamera and the windows use them,
// the tests check them against the tables.
//
// The AOI convention of the Genie cameras: a right or bottom edge is exclusive when its left or
// top offset is not 0 and inclusive when it is 0 (GenieWidth, GenieHeight).

#include "virklink/camera/CameraRecords.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace genie {

struct GenieModel {
    const char* ServerName; // the name a camera of this model answers to
    const char* ModelName;  // "E64", "E1024"
    const char* ModelCode;  // "20", "21"
    int32_t SensorWidth;
    int32_t SensorHeight;
    int32_t MaxFullFrameFps;
    bool IsColour;
};

// In the order the cameras are looked for.
extern const std::array<GenieModel, 4> kGenieModels;

// The model a camera reports itself as: its model name compared with the server names (spaces,
// dashes and underscores ignored, "HM640" in "Genie HM640" is enough); a camera of any other
// name is taken by its sensor: 1024 x 768 or larger an E1024, otherwise an E64. Colour when the
// name says "HC" or the camera offers a Bayer pixel format.
const GenieModel& ModelFor(const QString& deviceModelName, int32_t sensorWidth, int32_t sensorHeight,
                           bool bayer);

// The frame-rate list of a model code ("20", "21", "22"); empty for any other code.
QString FpsListFor(const QString& modelCode);

// Largest size for a frame rate; other rates leave width and height as they are.
void MaxSizeForFps(const QString& modelName, int32_t fps, int32_t& width, int32_t& height);

// The sensor AOI for a frame rate and the line limit it gives. nullopt when the model has no AOI
// for the rate (an E64 in engineering mode at 300): the caller keeps its present AOI.
struct AoiForRate {
    TAoi Aoi; // in the Genie convention
    int32_t LineLimit = 0;
};
std::optional<AoiForRate> ChooseAoiForFps(const QString& modelCode, int32_t fps, bool wideMode,
                                          bool engineeringMode, int32_t sensorWidth, int32_t sensorHeight,
                                          int32_t maxFullFrameFps);

// A w x h AOI centred on the sensor in the Genie convention.
TAoi CentredGenieAoi(int32_t sensorWidth, int32_t sensorHeight, int32_t width, int32_t height);
int32_t GenieWidth(const TAoi& aoi);
int32_t GenieHeight(const TAoi& aoi);

// The "FrameRate" feature value for a rate (f x 1000 plus the camera's correction) and back.
int64_t FrameRateFeatureValue(int32_t fps);
int32_t FpsFromFeatureValue(int64_t value);

// Host buffers of the ring: GbufferCount x min(3, sensor height / AOI height), capped at
// GMaxBuffers, made odd, capped by the maximum-frames override when it is above 0.
int32_t BufferCountFor(int32_t gBufferCount, int32_t gMaxBuffers, int32_t sensorHeight, int32_t aoiHeight,
                       int32_t maxFramesOverride);

// Frames of the streaming ring: E64XRT seconds at the rate, doubled up to 200 fps, made even.
int64_t StreamFramesFor(int32_t e64Xrt, int32_t fps);

// The buffer (or stream count) at which a recording triggered at `trigger` ends.
int64_t StopIndexFor(int64_t trigger, int64_t ringSize, int32_t triggerPercent);

struct FrameRange {
    int32_t First = 0;
    int32_t Last = 0;
};
// Ring mode: ten buffers at each end of the ring are not offered.
FrameRange RingFrameRange(int32_t triggerPercent, int32_t bufferCount);
// Extended (two-file) stream: from the trigger on.
FrameRange XrtFrameRange(int64_t streamCount, int64_t streamFrames);
// Pre-trigger stream.
FrameRange PreTriggerStreamRange(int32_t triggerPercent, int64_t streamFrames);

// The scratch file names: "_01" and "_02" inserted before the extension.
std::array<QString, 2> ScratchFileNames(const QString& scratchFile);

// The next free name for a direct stream recording: `streamFile` less its extension, then a
// three-digit counter from "000" (the first whose file `exists` denies), then ".kyf". Empty
// when all thousand names are taken.
QString NextStreamFileName(const QString& streamFile, const std::function<bool(const QString&)>& exists);

} // namespace genie
