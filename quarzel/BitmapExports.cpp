// C entry points of the bitmap type and of the record <-> bitmap copies.
#include "quarzel/Bitmap.h"
#include "quarzel/Faults.h"
#include "quarzel/QuarzelData.h"

#include <algorithm>
#include <new>

using quarzel::Bitmap;
using quarzel::runGuarded;

namespace {

// Turns a null handle into an InvalidArgument thrown inside runGuarded, so each guarded entry
// point reports null as an error code instead of dereferencing it.
Bitmap& require(QRZL_Bitmap* bitmap) {
    if (bitmap == nullptr)
        throw quarzel::InvalidArgument("null bitmap");
    return *bitmap;
}

// Creation reports through the last error and returns null on failure.
template <typename Make> QRZL_Bitmap* create(Make make) {
    QRZL_Bitmap* made = nullptr;
    runGuarded([&] {
        // If make throws, this assignment never runs, so made stays null. The return code of
        // runGuarded is ignored here; the caller detects failure from the null result.
        made = make();
        return QRZL_OK;
    });
    return made;
}

} // namespace

extern "C" {

QRZL_API QRZL_Bitmap* QRZL_BitmapCreate(int32_t width, int32_t height) {
    return create([&] { return new Bitmap(width, height, 24); });
}

QRZL_API QRZL_Bitmap* QRZL_BitmapCreateIndexed(int32_t width, int32_t height) {
    return create([&] { return new Bitmap(width, height, 8); });
}

QRZL_API QRZL_Bitmap* QRZL_BitmapWrap(uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    return create([&]() -> Bitmap* {
        if (width < 0 || height < 0)
            throw quarzel::RangeFault("negative bitmap size");
        // Null memory is refused only when both dimensions are positive, so an empty view may pass
        // null.
        if (bits == nullptr && width > 0 && height > 0)
            throw quarzel::InvalidArgument("null pixel memory");
        // The comparison is done in 64 bits so that 3 * width cannot overflow. For width
        // 1,000,000,000 the product is 3,000,000,000, which exceeds int32_t.
        if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * 3 || stride < 0) {
            throw quarzel::RangeFault("stride shorter than a row");
        }
        return new Bitmap(bits, width, height, stride);
    });
}

QRZL_API void QRZL_BitmapFree(QRZL_Bitmap* bitmap) {
    // Deleting null does nothing. A view frees only its own bookkeeping: the pixel memory passed
    // to QRZL_BitmapWrap stays with the caller.
    delete bitmap;
}

QRZL_API int32_t QRZL_BitmapWidth(const QRZL_Bitmap* bitmap) {
    // These getters return 0 for a null handle instead of reporting an error.
    return bitmap != nullptr ? bitmap->width() : 0;
}

QRZL_API int32_t QRZL_BitmapHeight(const QRZL_Bitmap* bitmap) {
    return bitmap != nullptr ? bitmap->height() : 0;
}

QRZL_API int32_t QRZL_BitmapStride(const QRZL_Bitmap* bitmap) {
    return bitmap != nullptr ? bitmap->stride() : 0;
}

QRZL_API int32_t QRZL_BitmapBitsPerPixel(const QRZL_Bitmap* bitmap) {
    return bitmap != nullptr ? bitmap->bitsPerPixel() : 0;
}

QRZL_API int32_t QRZL_BitmapSetSize(QRZL_Bitmap* bitmap, int32_t width, int32_t height) {
    return runGuarded([&] {
        require(bitmap).setSize(width, height);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapSetPixelFormat24(QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        require(bitmap).setPixelFormat24();
        return QRZL_OK;
    });
}

QRZL_API uint8_t* QRZL_BitmapScanLine(QRZL_Bitmap* bitmap, int32_t row) {
    if (bitmap == nullptr || row < 0 || row >= bitmap->height())
        return nullptr;
    return bitmap->row(row);
}

// The result is always the full palette size, whatever the capacity. A call with null or zero
// capacity therefore queries the size, and a larger palette is truncated on copy: 256 entries with
// capacity 16 copy 16 and return 256.
QRZL_API int32_t QRZL_BitmapGetPalette(const QRZL_Bitmap* bitmap, uint32_t* colours, int32_t capacity) {
    if (bitmap == nullptr)
        return 0;
    const auto& palette = bitmap->palette();
    const int32_t count = static_cast<int32_t>(palette.size());
    if (colours != nullptr && capacity > 0)
        std::copy_n(palette.begin(), std::min(count, capacity), colours);
    return count;
}

QRZL_API int32_t QRZL_BitmapSetPalette(QRZL_Bitmap* bitmap, const uint32_t* colours, int32_t count) {
    return runGuarded([&] {
        if (count < 0 || count > 256)
            throw quarzel::RangeFault("palette size outside 0..256");
        // Null colours are accepted only with count 0, which installs an empty palette.
        if (colours == nullptr && count > 0)
            throw quarzel::InvalidArgument("null palette");
        require(bitmap).setPalette(std::vector<uint32_t>(colours, colours + count));
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapSetPenColor(QRZL_Bitmap* bitmap, uint32_t colour) {
    return runGuarded([&] {
        // Masking clears the top byte, so the stored pen colour keeps the 0x00BBGGRR form.
        require(bitmap).setPenColor(colour & 0x00FFFFFFu);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapSetPenWidth(QRZL_Bitmap* bitmap, int32_t width) {
    return runGuarded([&] {
        require(bitmap).setPenWidth(width);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapSetPenStyle(QRZL_Bitmap* bitmap, int32_t style) {
    return runGuarded([&] {
        // The value is checked against the constants before the cast, so only listed styles reach
        // the enum.
        if (style < QRZL_PEN_SOLID || style > QRZL_PEN_CLEAR)
            throw quarzel::RangeFault("unknown pen style");
        require(bitmap).setPenStyle(static_cast<quarzel::PenStyle>(style));
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapMoveTo(QRZL_Bitmap* bitmap, int32_t x, int32_t y) {
    return runGuarded([&] {
        require(bitmap).moveTo(x, y);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_BitmapLineTo(QRZL_Bitmap* bitmap, int32_t x, int32_t y) {
    return runGuarded([&] {
        require(bitmap).lineTo(x, y);
        return QRZL_OK;
    });
}

QRZL_API imagerec* QRZL_BitmapToImage(QRZL_Bitmap* bitmap) {
    imagerec* made = nullptr;
    runGuarded([&] {
        Bitmap& b = require(bitmap);
        // The source bitmap is converted to 24-bit in place, so an indexed bitmap passed here
        // stays 24-bit afterwards. release hands ownership of the record to the caller; on failure
        // made stays null.
        b.setPixelFormat24();
        made = quarzel::bitmapToImage(b).release();
        return QRZL_OK;
    });
    return made;
}

QRZL_API int32_t QRZL_ImageToBitmap(const imagerec* image, QRZL_Bitmap* bitmap) {
    return runGuarded([&] {
        // The image record is validated before the bitmap handle is checked.
        quarzel::requireValid(image);
        quarzel::imageToBitmap(*image, require(bitmap));
        return QRZL_OK;
    });
}

} // extern "C"
