// Still image readers over libtiff, libjpeg-turbo and our own BMP parser.
#include "virklink/camera/file/StillImageReaders.h"

#include "virklink/camera/CameraRecords.h"

#include <tiffio.h>
#include <turbojpeg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace filecam {

namespace {

// Images beyond this many pixels are refused rather than allocated.
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// Files beyond this size are refused before they are read into memory.
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 30;

// Opens at the end (ios::ate) so tellg gives the file size. A failed tellg (-1) or a size above
// kMaxFileBytes is refused before anything is allocated. It then seeks back and reads the whole
// file. An empty file succeeds with no bytes, and each format check then refuses it. On failure
// `error` is set and `bytes` may already be resized.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        error = "cannot read " + path;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Both sides must be positive and their product at most kMaxPixels (2^28): 16384 x 16384 passes
// exactly, 16385 x 16384 is refused.
bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// libtiff error handler: `userData` is the caller's message string. The text is formatted into 512
// bytes, so longer messages are cut, and only the first message is kept, prefixed with its module
// name.
int TiffMessage(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    auto* text = static_cast<std::string*>(userData);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (text->empty())
        *text = std::string(module ? module : "") + ": " + line;
    return 1;
}

// Little-endian reads with no bounds check; callers first make sure the bytes exist. Bytes 01 02
// 00 00 give 0x0201, 513.
uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

// The handler is registered through the open options, so libtiff messages for this file land in
// `message`, which both failure paths append. A missing width or height tag leaves 0, and
// SizeAllowed refuses it. The RGBA reader returns packed pixels with the top row first; each is
// split with TIFFGetR/G/B and stored blue, green, red.
bool ReadTiffImage(const std::string& path, QImage& image, std::string& error) {
    std::string message;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffMessage, &message);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        error = "cannot read TIFF " + path + (message.empty() ? std::string() : " : " + message);
        return false;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    bool ok = SizeAllowed(width, height);
    std::vector<uint32_t> raster;
    if (ok) {
        raster.resize(std::size_t{width} * height);
        ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    }
    // Closed before the result is checked, so the handle is released on success and failure alike.
    TIFFClose(tiff);
    if (!ok) {
        error = "cannot read TIFF " + path + (message.empty() ? std::string() : " : " + message);
        return false;
    }
    QImage out(static_cast<int>(width), static_cast<int>(height), kCameraImageFormat);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.scanLine(static_cast<int>(y));
        const uint32_t* source = raster.data() + std::size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(TIFFGetB(source[x]));
            row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(source[x]));
            row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(source[x]));
        }
    }
    image = std::move(out);
    return true;
}

// Decodes from memory: the header call gives the size, then libjpeg-turbo writes BGR straight into
// the QImage. It uses the image's bytesPerLine as the pitch, so padded rows stay aligned.
bool ReadJpegImage(const std::string& path, QImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, error))
        return false;
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr) {
        error = "cannot start the JPEG decoder";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                                  &height, &subsampling, &colourspace) == 0 &&
              SizeAllowed(width, height);
    QImage out;
    if (ok) {
        out = QImage(width, height, kCameraImageFormat);
        ok = tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), out.bits(), width,
                           static_cast<int>(out.bytesPerLine()), height, TJPF_BGR, TJFLAG_ACCURATEDCT) == 0;
    }
    // The error text belongs to the handle, so it is copied before tjDestroy; it is read on
    // success too but used only on failure.
    const std::string reason = tjGetErrorStr2(handle);
    tjDestroy(handle);
    if (!ok) {
        error = "cannot read JPEG " + path + " : " + reason;
        return false;
    }
    image = std::move(out);
    return true;
}

bool ReadBmpImage(const std::string& path, QImage& image, std::string& error) {
    std::vector<uint8_t> b;
    if (!ReadWholeFile(path, b, error))
        return false;
    const auto fail = [&](const char* why) {
        error = "cannot read BMP " + path + " : " + why;
        return false;
    };
    // 54 bytes is the 14-byte file header plus the smallest (40-byte) info header.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return fail("not a bitmap file");
    const uint32_t pixelOffset = Le32(b, 10);
    const uint32_t infoSize = Le32(b, 14);
    if (infoSize < 40 || 14 + std::size_t{infoSize} > b.size())
        return fail("unknown header");
    const int32_t width = static_cast<int32_t>(Le32(b, 18));
    const int32_t storedHeight = static_cast<int32_t>(Le32(b, 22));
    const uint16_t bitCount = Le16(b, 28);
    const uint32_t compression = Le32(b, 30);
    uint32_t coloursUsed = Le32(b, 46);
    // A negative stored height means the rows are stored top first. A positive one stores the
    // bottom row first, which the row index in the copy loop undoes.
    const bool topDown = storedHeight < 0;
    const int64_t height = topDown ? -int64_t{storedHeight} : storedHeight;
    if (!SizeAllowed(width, height))
        return fail("bad image size");
    if (compression != 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32))
        return fail("only uncompressed 8, 24 and 32-bit bitmaps are read");
    // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes per row.
    const std::size_t stride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    // Dividing the bytes after pixelOffset by the stride, rather than multiplying the stride by
    // the height, checks for `height` whole rows without overflow.
    if (pixelOffset > b.size() || (b.size() - pixelOffset) / stride < std::size_t(height))
        return fail("the file ends inside the pixels");
    // Palette entries are four bytes (blue, green, red, unused) right after the info header; a
    // count of 0 or above 256 means all 256. Entries the file does not hold stay zero, so those
    // indices show black.
    std::vector<uint8_t> palette(256 * 3, 0);
    if (bitCount == 8) {
        if (coloursUsed == 0 || coloursUsed > 256)
            coloursUsed = 256;
        const std::size_t at = 14 + std::size_t{infoSize};
        if (at + std::size_t{coloursUsed} * 4 > pixelOffset)
            return fail("the palette overlaps the pixels");
        for (uint32_t i = 0; i < coloursUsed; ++i)
            std::memcpy(&palette[i * 3], &b[at + i * 4], 3); // blue, green, red
    }
    QImage out(width, static_cast<int>(height), kCameraImageFormat);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* source = &b[pixelOffset + stride * std::size_t(topDown ? y : height - 1 - y)];
        uint8_t* row = out.scanLine(static_cast<int>(y));
        for (int32_t x = 0; x < width; ++x) {
            // 8-bit pixels look up their palette colour. 24- and 32-bit pixels copy their first
            // three bytes, already blue, green, red, and drop the fourth byte of 32-bit ones.
            if (bitCount == 8)
                std::memcpy(row + 3 * x, &palette[std::size_t{source[x]} * 3], 3);
            else
                std::memcpy(row + 3 * x, source + std::size_t(x) * (bitCount / 8), 3);
        }
    }
    image = std::move(out);
    return true;
}

} // namespace filecam
