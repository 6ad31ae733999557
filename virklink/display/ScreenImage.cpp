#include "virklink/display/ScreenImage.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace display {

namespace {

// Blue, green, red bytes to 0xFFRRGGBB words (blue, green, red, 0xFF in memory).
void bgrToRgb32RowPortable(const uint8_t* __restrict in, uint32_t* __restrict out, int32_t width) {
    for (int32_t c = 0; c < width; ++c) {
        const uint8_t* px = in + 3 * c;
        out[c] = 0xFF000000u | (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | uint32_t{px[0]};
    }
}

#if defined(__x86_64__)
// Four pixels per step: 12 bytes spread to 16 by one byte shuffle, the alpha bytes set after.
// Each load reads 16 bytes, so the loop stops while 4 bytes beyond the last pixel it uses
// still belong to the row.
__attribute__((target("ssse3"))) void bgrToRgb32RowShuffle(const uint8_t* __restrict in,
                                                           uint32_t* __restrict out, int32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t c = 0;
    for (; c + 6 <= width; c += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
    }
    bgrToRgb32RowPortable(in + 3 * c, out + c, width - c);
}
#endif

void bgrToRgb32Row(const uint8_t* in, uint32_t* out, int32_t width) {
#if defined(__x86_64__)
    static const bool hasShuffle = __builtin_cpu_supports("ssse3");
    if (hasShuffle) {
        bgrToRgb32RowShuffle(in, out, width);
        return;
    }
#endif
    bgrToRgb32RowPortable(in, out, width);
}

} // namespace

void toScreenImage(const QImage& image, QImage& screen) {
    if (image.format() != QImage::Format_BGR888) {
        screen = image.convertToFormat(QImage::Format_RGB32);
        return;
    }
    if (screen.size() != image.size() || screen.format() != QImage::Format_RGB32 || !screen.isDetached()) {
        // A shared buffer is replaced rather than copied: every byte is written below.
        screen = QImage(image.size(), QImage::Format_RGB32);
    }
    screen.setDevicePixelRatio(image.devicePixelRatio());
    for (int32_t y = 0; y < image.height(); ++y) {
        bgrToRgb32Row(image.constScanLine(y), reinterpret_cast<uint32_t*>(screen.scanLine(y)), image.width());
    }
}

} // namespace display
