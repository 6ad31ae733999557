#include "virklink/display/MosaicBuilder.h"

#include "virklink/display/GreyRows.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace display {

namespace {

// Black bytes (blue, green, red) for one AOI row; zero where the black image does not cover
// the sensor position, so a short or missing black image never reads out of bounds.
void blackRow(const QImage* black, int32_t sensorRow, int32_t sensorLeft, int32_t width,
              std::vector<uint8_t>& out) {
    out.assign(static_cast<std::size_t>(width) * 3, 0);
    if (black == nullptr || black->isNull() || black->format() != QImage::Format_BGR888 || sensorRow < 0 ||
        sensorRow >= black->height()) {
        return;
    }
    const uint8_t* line = black->constScanLine(sensorRow);
    const int32_t first = std::max(0, -sensorLeft);
    const int32_t last = std::min(width, black->width() - sensorLeft);
    for (int32_t c = first; c < last; ++c) {
        const uint8_t* px = line + static_cast<std::ptrdiff_t>(sensorLeft + c) * 3;
        std::copy(px, px + 3, out.begin() + static_cast<std::ptrdiff_t>(c) * 3);
    }
}

inline uint8_t subtractClamped(int32_t value, int32_t black, int32_t minimum) {
    const int32_t v = value - black - minimum;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// A colour mosaic row: each value goes to its pixel's byte (`evenByte` in even columns, `oddByte`
// in odd ones), the two other bytes are 0.
void spreadRowPortable(const uint8_t* __restrict values, uint8_t* __restrict out, int32_t first,
                       int32_t width, int32_t evenByte, int32_t oddByte) {
    for (int32_t c = first; c < width; ++c) {
        uint8_t* px = out + 3 * c;
        px[0] = px[1] = px[2] = 0;
        px[(c & 1) == 0 ? evenByte : oddByte] = values[c];
    }
}

#if defined(__x86_64__)
// Sixteen values become three 16-byte stores, each a byte shuffle that zeroes the bytes no value
// goes to; the pattern repeats every two pixels, so one set of masks serves the whole row.
__attribute__((target("ssse3"))) void spreadRowShuffle(const uint8_t* __restrict values,
                                                       uint8_t* __restrict out, int32_t width,
                                                       int32_t evenByte, int32_t oddByte) {
    alignas(16) int8_t masks[48];
    for (int32_t j = 0; j < 48; ++j) {
        const int32_t pixel = j / 3;
        masks[j] = static_cast<int8_t>(j % 3 == ((pixel & 1) == 0 ? evenByte : oddByte) ? pixel : -1);
    }
    const __m128i mask0 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks));
    const __m128i mask1 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks + 16));
    const __m128i mask2 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks + 32));
    int32_t c = 0;
    for (; c + 16 <= width; c += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + c));
        __m128i* o = reinterpret_cast<__m128i*>(out + 3 * c);
        _mm_storeu_si128(o, _mm_shuffle_epi8(v, mask0));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi8(v, mask1));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi8(v, mask2));
    }
    spreadRowPortable(values, out, c, width, evenByte, oddByte);
}
#endif

void spreadRow(const uint8_t* values, uint8_t* out, int32_t width, int32_t evenByte, int32_t oddByte) {
#if defined(__x86_64__)
    static const bool hasShuffle = __builtin_cpu_supports("ssse3");
    if (hasShuffle) {
        spreadRowShuffle(values, out, width, evenByte, oddByte);
        return;
    }
#endif
    spreadRowPortable(values, out, 0, width, evenByte, oddByte);
}

// Sums of the values in even and in odd columns.
void columnParitySums(const uint8_t* __restrict values, int32_t width, int64_t& even, int64_t& odd) {
    int64_t sums[2] = {0, 0};
    int32_t c = 0;
    for (; c + 1 < width; c += 2) {
        sums[0] += values[c];
        sums[1] += values[c + 1];
    }
    if (c < width)
        sums[0] += values[c];
    even = sums[0];
    odd = sums[1];
}

} // namespace

MosaicResult buildMosaic(const FrameInput& frame, const SensorLayout& layout, const DisplaySettings& settings,
                         QImage& mosaic, Plane8& plane) {
    const int32_t width = frame.aoi.width();
    const int32_t height = frame.aoi.height();
    if (mosaic.width() != width || mosaic.height() != height || mosaic.format() != QImage::Format_BGR888) {
        mosaic = QImage(width, height, QImage::Format_BGR888);
    }
    plane.resize(width, height);

    const bool useBlack = settings.subtractBlack || settings.useHostBlack;
    const QImage* black = settings.useHostBlack ? frame.hostBlack : frame.blackReference;
    std::vector<uint8_t> blackBytes;

    std::array<int64_t, 3> sums{0, 0, 0};
    const uint8_t* source = frame.pixels + frame.pixelOffset;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* in = source + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        uint8_t* values = plane.row(r);
        // Colours of the even and odd columns of this row, and their bytes (blue, green, red order).
        const MosaicColour colours[2] = {mosaicColourAt(r, 0, layout.bayerPhase),
                                         mosaicColourAt(r, 1, layout.bayerPhase)};
        const int32_t bytes[2] = {2 - static_cast<int32_t>(colours[0]), 2 - static_cast<int32_t>(colours[1])};
        if (useBlack) {
            blackRow(black, frame.aoi.top + r, frame.aoi.left, width, blackBytes);
            for (int32_t c = 0; c < width; ++c) {
                const uint8_t* k = blackBytes.data() + static_cast<std::ptrdiff_t>(c) * 3;
                // Mono: the largest of the three subtractions is the one against the smallest byte.
                const int32_t blackByte = layout.isColour ? k[bytes[c & 1]] : std::min({k[0], k[1], k[2]});
                values[c] = subtractClamped(in[c], blackByte, settings.blackMinimum);
            }
        } else {
            std::copy(in, in + width, values);
        }

        uint8_t* out = mosaic.scanLine(r);
        if (!layout.isColour) {
            expandGreyRow(values, out, width);
            continue;
        }
        spreadRow(values, out, width, bytes[0], bytes[1]);
        int64_t rowSums[2] = {0, 0};
        columnParitySums(values, width, rowSums[0], rowSums[1]);
        sums[static_cast<std::size_t>(colours[0])] += rowSums[0];
        sums[static_cast<std::size_t>(colours[1])] += rowSums[1];
    }

    MosaicResult result;
    if (layout.isColour) {
        const int64_t pixels = static_cast<int64_t>(width) * height;
        const std::array<int64_t, 3> divisors{pixels / 4, pixels / 2, pixels / 4};
        for (std::size_t i = 0; i < 3; ++i) {
            // A frame smaller than one 2 x 2 block has no quotient to divide by.
            const int64_t mean = divisors[i] > 0 ? sums[i] / divisors[i] : 0;
            result.means[i] = mean > 0 ? static_cast<int32_t>(std::min<int64_t>(mean, INT32_MAX)) : 1;
        }
    }
    return result;
}

} // namespace display
