#pragma once
// Abstract live camera: adds the operations only a connected camera has and the per-frame
// sizes its back-end fills. Same threading contract as TBaseCamera (GUI thread only).

#include "virklink/camera/TBaseCamera.h"

// Sizes a live back-end derives from the camera and its current settings.
struct LiveCameraSizes {
    int32_t SegmentCount = 0; // memory segments including segment 0
    int32_t FrameBytes = 0;   // bytes of one frame as received for the current AOI
    int32_t LineLimit = 0;    // sensor rows usable at the current frame rate
};

class TAnyCamera : public TBaseCamera {
public:
    using TBaseCamera::TBaseCamera;

    // ---- operations added by live cameras, in slot order --------------------------------
    // Writes the state name into the third column of the camera list row.
    virtual void ShowStatus();
    virtual int32_t GetSaveProgress() = 0; // 0..100, 101 when finished
    virtual int32_t ReturnToReady() = 0;
    virtual int32_t SoftwareTrigger() = 0;
    virtual int32_t AbortSave() = 0;
    virtual int32_t FitAoiToFps(int32_t fps) = 0;
    // The AOI of width x height centred on the sensor with its edges on even coordinates,
    // through SetAOI; -1 for a size below 1.
    virtual int32_t SetCentredAoi(int32_t width, int32_t height);

    LiveCameraSizes Sizes;

protected:
    // AOI of width x height centred on the sensor with its edges on even coordinates.
    TAoi CentredAoi(int32_t width, int32_t height) const;
};
