/*
 * Writes display images as uncompressed TIFF pages with libtiff and supplies GreenChannel, which
 * the JPEG writer also uses. WriteTiffImage opens the file new or for appending, sets the tags of
 * one page, writes its rows top-down and then writes the page's directory. Each successful call
 * therefore adds one page.
 */
#include <tiffio.h>

#include <cerrno>

#include "virklink/review/export/FileBytes.h"
#include "virklink/review/export/ImageFileWriters.h"

namespace review {

std::vector<uint8_t> GreenChannel(const QImage& image) {
    // Converting to BGR888 first makes every pixel three bytes with green in the middle, whatever
    // the source format.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    std::vector<uint8_t> grey(static_cast<std::size_t>(bgr.width()) * static_cast<std::size_t>(bgr.height()));
    for (int y = 0; y < bgr.height(); ++y) {
        const uchar* row = bgr.constScanLine(y);
        uint8_t* dst = &grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(bgr.width())];
        for (int x = 0; x < bgr.width(); ++x)
            dst[x] = row[3 * x + 1];
    }
    return grey;
}

bool WriteTiffImage(const std::string& path, const QImage& image, int bitCount, bool append,
                    std::string& error) {
    const bool grey = bitCount == 8;
    const int width = image.width();
    const int height = image.height();
    // Cleared so that a libtiff failure that sets no errno is reported as EIO rather than a stale
    // code.
    errno = 0;
    TIFF* tiff = TIFFOpen(path.c_str(), append ? "a" : "w");
    if (tiff == nullptr) {
        if (errno == 0)
            errno = EIO;
        error = SystemError("Cannot create the TIFF file", path);
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (append) {
        // Pages after the first are marked as pages of a multi-page file.
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }

    bool ok = true;
    if (grey) {
        std::vector<uint8_t> pixels = GreenChannel(image);
        for (int y = 0; ok && y < height; ++y)
            ok = TIFFWriteScanline(tiff,
                                   &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                                   static_cast<uint32_t>(y), 0) == 1;
    } else {
        // RGB888 byte order matches PHOTOMETRIC_RGB with contiguous samples.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; ok && y < height; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(y)), static_cast<uint32_t>(y),
                                   0) == 1;
    }
    // The page counts as written only once its directory is written.
    ok = ok && TIFFWriteDirectory(tiff) == 1;
    if (!ok) {
        if (errno == 0)
            errno = EIO;
        error = SystemError("Cannot write the TIFF file", path);
    }
    // The file is closed on success and on failure alike.
    TIFFClose(tiff);
    return ok;
}

} // namespace review
