// Window-statistics filters on bytes: the mid-range filter QRZL_AverageMask and the
// majority-side mean QRZL_MedianFilter. Both work on the interleaved blue-green-red
// rows directly: a pixel's channel byte at 3c + k has its window neighbours at
// 3(c + t) + k, so one loop over bytes serves all three channels.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

int32_t averageMask(Bitmap& bitmap, int32_t maskWidth, int32_t maskHeight) {
    // A mask narrower than one pixel has an empty window: nothing to take a range of.
    if (maskWidth < 1 || maskHeight < 1) return QRZL_NOT_APPLIED;
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t hx = maskWidth / 2;
    const int32_t hy = maskHeight / 2;
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    Bitmap result(cols, rows, 24);  // black: the border keeps this colour

    const int64_t firstRow = hy;
    const int64_t lastRow = static_cast<int64_t>(rows) - 1 - hy;
    const int64_t firstByte = 3 * static_cast<int64_t>(hx);
    const int64_t endByte = 3 * (static_cast<int64_t>(cols) - hx);
    if (firstRow <= lastRow && firstByte < endByte) {
        // Min and max are separable: first along each row, then down the columns.
        const size_t rowBytes = static_cast<size_t>(cols) * 3;
        std::vector<uint8_t> rowMin(static_cast<size_t>(rows) * rowBytes);
        std::vector<uint8_t> rowMax(static_cast<size_t>(rows) * rowBytes);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* source = bitmap.row(r);
            uint8_t* mn = rowMin.data() + static_cast<size_t>(r) * rowBytes;
            uint8_t* mx = rowMax.data() + static_cast<size_t>(r) * rowBytes;
            for (int64_t x = firstByte; x < endByte; ++x) {
                mn[x] = source[x];
                mx[x] = source[x];
            }
            for (int64_t t = 1; t <= hx; ++t) {
                for (int64_t x = firstByte; x < endByte; ++x) {
                    mn[x] = std::min({mn[x], source[x - 3 * t], source[x + 3 * t]});
                    mx[x] = std::max({mx[x], source[x - 3 * t], source[x + 3 * t]});
                }
            }
        }
        std::vector<uint8_t> mn(rowBytes);
        std::vector<uint8_t> mx(rowBytes);
        for (int64_t r = firstRow; r <= lastRow; ++r) {
            std::memcpy(mn.data(), rowMin.data() + static_cast<size_t>(r - hy) * rowBytes, rowBytes);
            std::memcpy(mx.data(), rowMax.data() + static_cast<size_t>(r - hy) * rowBytes, rowBytes);
            for (int64_t s = r - hy + 1; s <= r + hy; ++s) {
                const uint8_t* sMin = rowMin.data() + static_cast<size_t>(s) * rowBytes;
                const uint8_t* sMax = rowMax.data() + static_cast<size_t>(s) * rowBytes;
                for (int64_t x = firstByte; x < endByte; ++x) {
                    mn[x] = std::min(mn[x], sMin[x]);
                    mx[x] = std::max(mx[x], sMax[x]);
                }
            }
            uint8_t* out = result.row(static_cast<int32_t>(r));
            for (int64_t x = firstByte; x < endByte; ++x) out[x] = static_cast<uint8_t>(mn[x] + (mx[x] - mn[x]) / 2);
        }
    }
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

// Quotient a / b truncated, for 0 <= a <= 255 * b: a float division is exact enough
// while b stays small (the fraction of a non-integer quotient is at least 1 / b).
template <typename Real>
int32_t windowQuotient(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<Real>(a) / static_cast<Real>(b));
}

template <typename Real>
void majoritySideMeanRow(const std::vector<const uint8_t*>& windowRows, int32_t h, int64_t firstByte, int64_t endByte,
                         int32_t cells, std::vector<int32_t>& columnSum, std::vector<int32_t>& windowSum,
                         std::vector<int32_t>& mean, std::vector<int32_t>& aboveCount, std::vector<int32_t>& aboveSum,
                         uint8_t* out) {
    const int64_t allBytes = static_cast<int64_t>(columnSum.size());
    // Column sums of the window rows for every byte; each window sum is then the sum
    // of its b column sums, the window sliding along the row.
    std::fill(columnSum.begin(), columnSum.end(), 0);
    for (const uint8_t* row : windowRows) {
        for (int64_t x = 0; x < allBytes; ++x) columnSum[x] += row[x];
    }
    for (int64_t x = firstByte; x < endByte; ++x) {
        int32_t sum = 0;
        for (int32_t t = -h; t <= h; ++t) sum += columnSum[x + 3 * t];
        windowSum[x] = sum;
        mean[x] = windowQuotient<Real>(sum, cells);
        aboveSum[x] = 0;
        aboveCount[x] = 0;
    }
    for (const uint8_t* row : windowRows) {
        for (int32_t t = -h; t <= h; ++t) {
            for (int64_t x = firstByte; x < endByte; ++x) {
                const int32_t v = row[x + 3 * t];
                const int32_t above = v > mean[x] ? 1 : 0;
                aboveCount[x] += above;
                aboveSum[x] += above * v;
            }
        }
    }
    for (int64_t x = firstByte; x < endByte; ++x) {
        const int32_t ka = aboveCount[x];
        const int32_t kb = cells - ka;
        const int32_t sa = aboveSum[x];
        const int32_t sb = windowSum[x] - sa;
        out[x] = static_cast<uint8_t>(ka > kb ? windowQuotient<Real>(sa, ka) : windowQuotient<Real>(sb, kb));
    }
}

int32_t medianFilter(Bitmap& bitmap, int32_t size) {
    if (size < 1) return QRZL_NOT_APPLIED;  // no window
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t h = (size - 1) / 2;
    const int32_t span = checkedAdd(checkedMul(2, h), 1);
    const int32_t cells = checkedMul(span, span);
    checkedMul(cells, 255);  // the window sums must fit
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    Bitmap result(cols, rows, 24);  // pixels closer than h to an edge stay 0

    const int64_t firstByte = 3 * static_cast<int64_t>(h);
    const int64_t endByte = 3 * (static_cast<int64_t>(cols) - h);
    if (firstByte < endByte && static_cast<int64_t>(h) <= static_cast<int64_t>(rows) - 1 - h) {
        const size_t rowBytes = static_cast<size_t>(cols) * 3;
        std::vector<int32_t> columnSum(rowBytes), windowSum(rowBytes), mean(rowBytes), aboveCount(rowBytes),
            aboveSum(rowBytes);
        std::vector<const uint8_t*> windowRows(static_cast<size_t>(span));
        for (int32_t r = h; r <= rows - 1 - h; ++r) {
            for (int32_t d = 0; d < span; ++d) windowRows[static_cast<size_t>(d)] = bitmap.row(r - h + d);
            uint8_t* out = result.row(r);
            if (cells <= 4096) {
                majoritySideMeanRow<float>(windowRows, h, firstByte, endByte, cells, columnSum, windowSum, mean,
                                           aboveCount, aboveSum, out);
            } else {
                majoritySideMeanRow<double>(windowRows, h, firstByte, endByte, cells, columnSum, windowSum, mean,
                                            aboveCount, aboveSum, out);
            }
        }
    }
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

}  // namespace
}  // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_AverageMask(QRZL_Bitmap* bitmap, int32_t maskWidth, int32_t maskHeight) {
    return quarzel::bitmapOperation(
        bitmap, [&](quarzel::Bitmap& b) { return quarzel::averageMask(b, maskWidth, maskHeight); });
}

QRZL_API int32_t QRZL_MedianFilter(QRZL_Bitmap* bitmap, int32_t maskSize) {
    return quarzel::bitmapOperation(bitmap, [&](quarzel::Bitmap& b) { return quarzel::medianFilter(b, maskSize); });
}

}  // extern "C"
