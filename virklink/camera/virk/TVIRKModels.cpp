#include "virklink/camera/virk/TVIRKModels.h"

#include "virklink/camera/CameraModels.h"

const VirkModel TVIRK512::kModel = [] {
    VirkModel m;
    m.SensorWidth = 512;
    m.SensorHeight = 512;
    m.MaxFullFrameFps = 4000;
    m.ClocksPerRow = 544;
    m.ModelCode = "02";
    m.ModelName = "512";
    m.DefaultNickname = "Kestryl 512";
    m.CreatedLogLine = "*** 512 CAMERA CTRL CREATED***";
    m.FpsList = kBaseFpsList;
    // The sensor needs a little more time per frame at these two rates than the row count
    // suggests: 4 rows fewer, the window 2 rows lower.
    m.Cuts[0] = {8000, 4, 2};
    m.Cuts[1] = {80000, 4, 2};
    return m;
}();

const VirkModel TVIRK1280::kModel = [] {
    VirkModel m;
    m.SensorWidth = 1280;
    m.SensorHeight = 1024;
    m.MaxFullFrameFps = 800;
    m.ClocksPerRow = 1344;
    m.ModelCode = "13";
    m.ModelName = "MEGA";
    m.DefaultNickname = "KY Mega SC";
    m.CreatedLogLine = "** Mega CAMERA CTRL CREATED***";
    m.FpsList = kVirk1280FpsList;
    m.FixedRowsFps = 4000;
    m.FixedRows = 200;
    return m;
}();

TVIRK512::TVIRK512(const CameraSettings& settings, const TFirmwareReferenceVersions& firmware)
    : TVIRKCamera(kModel, settings, firmware) {
    // Multi-camera live view reads the 512 camera's live image as frame 0.
    Identity.LiveFrameIsZero = true;
}

TVIRK1280::TVIRK1280(const CameraSettings& settings, const TFirmwareReferenceVersions& firmware)
    : TVIRKCamera(kModel, settings, firmware) {}

std::unique_ptr<TVIRKCamera> MakeVirkCamera(const QString& modelCode, const CameraSettings& settings,
                                            const TFirmwareReferenceVersions& firmware) {
    if (modelCode == QLatin1String(TVIRK1280::kModel.ModelCode))
        return std::make_unique<TVIRK1280>(settings, firmware);
    return std::make_unique<TVIRK512>(settings, firmware);
}
