/*
 * Doubles a 24-bit camera image by averaging neighbouring source pixels, treating each of the
 * three bytes of a pixel as its own channel.
 */
#include "virklink/camera/file/FileUpscale.h"

#include "virklink/camera/CameraRecords.h"

QImage UpscaleTwice(const QImage& source) {
    const int w = source.width();
    const int h = source.height();
    QImage out = MakeCameraImage(2 * w, 2 * h);
    // Below 2 x 2 there is no interior, so the image comes back exactly as MakeCameraImage made
    // it.
    if (w < 2 || h < 2)
        return out;
    // Inside the border every neighbour a pixel needs is in the source.
    for (int y = 2; y < 2 * h - 2; ++y) {
        const uint8_t* row = source.constScanLine(y / 2);
        const uint8_t* below = source.constScanLine(y / 2 + 1);
        uint8_t* target = out.scanLine(y);
        const bool oddY = (y & 1) != 0;
        for (int x = 2; x < 2 * w - 2; ++x) {
            // sx is the byte offset of source column x/2, and odd columns average it with the next
            // column. For example, x = 7 uses source columns 3 and 4. Integer division truncates
            // each mean.
            const int sx = (x / 2) * 3;
            const bool oddX = (x & 1) != 0;
            for (int c = 0; c < 3; ++c) {
                int v = row[sx + c];
                if (oddX && oddY)
                    v = (row[sx + c] + row[sx + 3 + c] + below[sx + c] + below[sx + 3 + c]) / 4;
                else if (oddX)
                    v = (row[sx + c] + row[sx + 3 + c]) / 2;
                else if (oddY)
                    v = (row[sx + c] + below[sx + c]) / 2;
                target[x * 3 + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}
