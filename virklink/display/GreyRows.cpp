/*
 * Expands a row of grey bytes into a 24-bit row by writing each byte three times. It checks the
 * processor once and then uses either an SSSE3 byte-shuffle path or a plain per-pixel loop; the
 * shuffle path hands its leftover pixels to the plain loop.
 */
#include "virklink/display/GreyRows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace display {

namespace {

void expandGreyRowPortable(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width) {
    for (int32_t c = 0; c < width; ++c) {
        const uint8_t v = in[c];
        out[3 * c] = v;
        out[3 * c + 1] = v;
        out[3 * c + 2] = v;
    }
}

#if defined(__x86_64__)
// The compiler does not vectorise the three-way interleave, and plain SSE2 has no byte shuffle;
// with SSSE3 every 16 grey bytes become three shuffled 16-byte stores.
__attribute__((target("ssse3"))) void expandGreyRowShuffle(const uint8_t* __restrict in,
                                                           uint8_t* __restrict out, int32_t width) {
    // Output byte j of the 48 written per block takes input byte j / 3. The three masks cover j =
    // 0..15, 16..31 and 32..47, so pixel 5 is split across the first two stores and pixel 10
    // across the last two.
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    int32_t c = 0;
    // Only whole blocks of 16 pixels are shuffled. At width 37, two blocks cover 32 pixels.
    for (; c + 16 <= width; c += 16) {
        const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
        __m128i* o = reinterpret_cast<__m128i*>(out + 3 * c);
        _mm_storeu_si128(o, _mm_shuffle_epi8(grey, first));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi8(grey, second));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi8(grey, third));
    }
    // The 0..15 remaining pixels (5 at width 37) go to the plain loop; with none left it writes
    // nothing.
    expandGreyRowPortable(in + c, out + 3 * c, width - c);
}
#endif

} // namespace

void expandGreyRow(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width) {
#if defined(__x86_64__)
    // The processor check runs only on the first call because of the function-local static.
    static const bool hasShuffle = __builtin_cpu_supports("ssse3");
    if (hasShuffle) {
        expandGreyRowShuffle(in, out, width);
        return;
    }
#endif
    expandGreyRowPortable(in, out, width);
}

} // namespace display
