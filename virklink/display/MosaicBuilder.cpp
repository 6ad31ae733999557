#include "virklink/display/MosaicBuilder.h"

#include "virklink/display/GreyRows.h"

#include <algorithm>

namespace display {

namespace {

// Black bytes (blue, green, red) for one AOI row; zero where the black image does not cover
// the sensor position, so a short or missing black image never reads out of bounds.
void blackRow(const QImage* black, int32_t sensorRow, int32_t sensorLeft, int32_t width,
              std::vector<uint8_t>& out) {
    out.assign(static_cast<std::size_t>(width) * 3, 0);
    if (black == nullptr || black->isNull() || black->format() != QImage::Format_BGR888 ||
        sensorRow < 0 || sensorRow >= black->height()) {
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

}  // namespace

MosaicResult buildMosaic(const FrameInput& frame, const SensorLayout& layout,
                         const DisplaySettings& settings, QImage& mosaic, Plane8& plane) {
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
        const MosaicColour colours[2] = {mosaicColourAt(r, 0, layout.bayerPhase), mosaicColourAt(r, 1, layout.bayerPhase)};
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
        std::fill(out, out + static_cast<std::ptrdiff_t>(width) * 3, uint8_t{0});
        int64_t rowSums[2] = {0, 0};
        for (int32_t parity = 0; parity < 2; ++parity) {
            const int32_t byte = bytes[parity];
            int64_t sum = 0;
            for (int32_t c = parity; c < width; c += 2) {
                out[3 * c + byte] = values[c];
                sum += values[c];
            }
            rowSums[parity] = sum;
        }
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

}  // namespace display
