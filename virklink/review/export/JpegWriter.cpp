/*
 * Encodes one display image as a JPEG with libjpeg-turbo at quality 100 with accurate DCT, then
 * writes the bytes through WriteFileBytes. An 8-bit export compresses the green channel as one
 * grey plane. Otherwise the image is converted to BGR and compressed with full-resolution chroma.
 */
#include <turbojpeg.h>

#include "virklink/review/export/FileBytes.h"
#include "virklink/review/export/ImageFileWriters.h"

namespace review {

bool WriteJpegImage(const std::string& path, const QImage& image, int bitCount, std::string& error) {
    constexpr int kQuality = 100;
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        error = "Cannot start the JPEG encoder (" + path + ")";
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int result = 0;
    if (bitCount == 8) {
        const std::vector<uint8_t> grey = GreenChannel(image);
        // The grey plane has no row padding, so its pitch is the width.
        result = tjCompress2(handle, grey.data(), image.width(), image.width(), image.height(), TJPF_GRAY,
                             &jpeg, &jpegSize, TJSAMP_GRAY, kQuality, TJFLAG_ACCURATEDCT);
    } else {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        // Qt rows may be padded, so the pitch passed is bytesPerLine, not width times three.
        result =
            tjCompress2(handle, bgr.constBits(), bgr.width(), static_cast<int>(bgr.bytesPerLine()),
                        bgr.height(), TJPF_BGR, &jpeg, &jpegSize, TJSAMP_444, kQuality, TJFLAG_ACCURATEDCT);
    }
    // The encoder's message is read here, before the handle is destroyed below.
    bool ok = result == 0;
    if (!ok)
        error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(handle) + " (" + path + ")";
    ok = ok && WriteFileBytes(path, jpeg, jpegSize, error);
    tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

} // namespace review
