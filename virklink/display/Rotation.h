#pragma once
// Rotation of the display image in quarter turns. 90 turns clockwise; 270 is 180 followed by the
// same 90-degree step, so it turns counter-clockwise.

#include <QImage>

#include <cstdint>

namespace display {

// Returns the rotated image (Format_BGR888); 0 and unknown values return the image unchanged.
QImage rotateDisplayImage(const QImage& image, int32_t rotation);

} // namespace display
