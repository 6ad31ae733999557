#include "virklink/camera/TAnyCamera.h"

#include <algorithm>

void TAnyCamera::ShowStatus() {
    // The camera list shows the state name in its third column.
    if (ListRow) ListRow(2, CameraStateName(State));
}

int32_t TAnyCamera::GetSaveProgress() { throw TAbstractCameraCall("GetSaveProgress"); }
int32_t TAnyCamera::ReturnToReady() { throw TAbstractCameraCall("ReturnToReady"); }
int32_t TAnyCamera::SoftwareTrigger() { throw TAbstractCameraCall("SoftwareTrigger"); }
int32_t TAnyCamera::AbortSave() { throw TAbstractCameraCall("AbortSave"); }
int32_t TAnyCamera::FitAoiToFps(int32_t) { throw TAbstractCameraCall("FitAoiToFps"); }

int32_t TAnyCamera::SetCentredAoi(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return -1;
    return SetAOI(CentredAoi(width, height));
}

TAoi TAnyCamera::CentredAoi(int32_t width, int32_t height) const {
    const int32_t w = std::min(width, SensorWidth);
    const int32_t h = std::min(height, SensorHeight);
    // Edges on even coordinates keep the colour mosaic phase of the full sensor.
    const int32_t left = ((SensorWidth - w) / 2) & ~1;
    const int32_t top = ((SensorHeight - h) / 2) & ~1;
    return TAoi{left, top, left + w - 1, top + h - 1};
}
