#pragma once
// The frame information overlay: style 1 draws two text lines and a badge on the display image,
// style 2 puts the image beside a white panel of texts. Both are drawn after rotation and output
// size, so the text is upright and sized in display pixels.

#include "virklink/display/OverlayTexts.h"

#include <QImage>

namespace display {

// Resource path of the style 1 badge for a camera (family by model code, colour or mono).
QString overlayBadgePath(const QString& modelCode, bool isColour);
// Resource path of the style 2 badge.
QString panelBadgePath(bool isColour);

// DrawInfoOverlay (style 1), in place on a Format_BGR888 image.
void drawInfoOverlay(QImage& display, const OverlayInfo& info);

// DrawInfoPanel (style 2): returns the panel image (display width + 128 by display height) that
// replaces the display image.
QImage drawInfoPanel(const QImage& display, const OverlayInfo& info);

} // namespace display
