/*
 * Shows a camera frame and keeps its display image as luma. On a read failure it returns an error,
 * and the shown frame and image stay as they were.
 */
#include "virklink/analysis/tracking/TCameraFrameSource.h"

#include "virklink/camera/TBaseCamera.h"

namespace tracking {

bool TCameraFrameSource::ShowFrame(int frame, QString& error) {
    if (camera_.GetFrame(frame) != 0) {
        error = QStringLiteral("frame %1 cannot be read").arg(frame);
        return false;
    }
    shown_ = frame;
    image_ = LumaImage(camera_.Buffers.DisplayImage);
    return true;
}

} // namespace tracking
