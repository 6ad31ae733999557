/*
 * Helpers behind the camera records: rounding halves to even, the label of a camera state, and a
 * black image in the camera format.
 */
#include "virklink/camera/CameraRecords.h"

#include <algorithm>
#include <cmath>

int32_t RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    return static_cast<int32_t>(std::nearbyint(value));
}

QString CameraStateName(int32_t state) {
    switch (state) {
    case csReady:
        return QStringLiteral("READY");
    case csView:
        return QStringLiteral("VIEW");
    case csArm:
        return QStringLiteral("ARM");
    case csRec:
        return QStringLiteral("REC");
    case csRecd:
        return QStringLiteral("RECD");
    case csExport:
        return QStringLiteral("EXPT");
    case csWait:
        return QStringLiteral("WAIT");
    // The file states csKyfFile and csAviFile, and any unlisted value, give an empty name.
    default:
        return {};
    }
}

QImage MakeCameraImage(int width, int height) {
    // Clamping to 1 keeps a zero or negative size from giving a null image.
    QImage image(std::max(width, 1), std::max(height, 1), kCameraImageFormat);
    image.fill(Qt::black);
    return image;
}
