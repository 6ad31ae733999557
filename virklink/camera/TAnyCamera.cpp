#include "virklink/camera/TAnyCamera.h"

#include <algorithm>

void TAnyCamera::ShowStatus() {
    // The camera list shows the state name in its third column.
    if (Windows.ListRow)
        Windows.ListRow(2, CameraStateName(Status.State));
}

int32_t TAnyCamera::SetCentredAoi(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return -1;
    return SetAOI(CentredAoi(width, height));
}

TAoi TAnyCamera::CentredAoi(int32_t width, int32_t height) const {
    const int32_t sensorWidth = Identity.SensorWidth;
    const int32_t sensorHeight = Identity.SensorHeight;
    const int32_t w = std::min(width, sensorWidth);
    const int32_t h = std::min(height, sensorHeight);
    // Edges on even coordinates keep the colour mosaic phase of the full sensor.
    const int32_t left = ((sensorWidth - w) / 2) & ~1;
    const int32_t top = ((sensorHeight - h) / 2) & ~1;
    return TAoi{left, top, left + w - 1, top + h - 1};
}
