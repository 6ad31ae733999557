#pragma once
// What the Optronis camera types mean to the host: name, sensor, fastest full-frame rate,
// model code and frame-rate list, and the largest AOI each type delivers at a frame rate.

#include <QString>

#include <cstdint>

struct CCModel {
    int32_t Type = 0;   // the type the camera is handled as
    bool Known = false; // false: a type outside the table, handled with the defaults
    QString ModelName;  // "1280CC" ...; empty for an unknown type
    int32_t SensorWidth = 1280;
    int32_t SensorHeight = 1024;
    int32_t MaxFullFrameFps = 500;
    QString ModelCode; // "31" ...; empty for an unknown type
    QString FpsList;   // comma-separated, "w" marks a reduced-height rate
};

// The comma-separated list of every type without a list of its own.
inline constexpr const char* kDefaultCCFpsList = "50,100,125,200,250,300,500,1000,1500,2000";

// The model of camera type `type`; with `downgrade1280` a type-6 camera is handled as type 10
// and named "1024CC~S".
CCModel CCModelFor(int32_t type, bool downgrade1280);

// The largest AOI (width, height) camera type `type` delivers at `fps`; `wide` selects the
// reduced-height sizes of the "w" rates (types 6 and 8). Types without a table of their own
// (3 and types outside the table) keep the full sensor up to `maxFullFrameFps` and lose rows
// in proportion to the rate above it.
struct CCSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const CCSize&) const = default;
};
CCSize MaxSizeForFps(int32_t type, bool wide, int32_t fps, int32_t sensorWidth, int32_t sensorHeight,
                     int32_t maxFullFrameFps);

// The designation the camera list shows in its type column ("1280 CC" ...); empty when the
// type has none.
QString CCListTypeName(int32_t type);
