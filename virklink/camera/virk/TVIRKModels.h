#pragma once
// The two VIRK sensor variants, and the choice between them by the model code of the camera's
// settings record ("13" the 1280 x 1024 sensor, anything else the 512 x 512 one).

#include "virklink/camera/virk/TVIRKCamera.h"

#include <memory>

class TVIRK512 final : public TVIRKCamera {
public:
    static const VirkModel kModel;
    explicit TVIRK512(const CameraSettings& settings = {}, const TFirmwareReferenceVersions& firmware = {});
};

class TVIRK1280 final : public TVIRKCamera {
public:
    static const VirkModel kModel;
    explicit TVIRK1280(const CameraSettings& settings = {}, const TFirmwareReferenceVersions& firmware = {});
};

// The camera object for a settings record's model code (its 2 characters at offset 5).
std::unique_ptr<TVIRKCamera> MakeVirkCamera(const QString& modelCode, const CameraSettings& settings,
                                            const TFirmwareReferenceVersions& firmware);
