// Window-statistics filters on bytes: the mid-range filter QRZL_AverageMask and the
// majority-side mean QRZL_MedianFilter. Both work on the interleaved blue-green-red
// rows directly: a pixel's channel byte at 3c + k has its window neighbours at
// 3(c + t) + k, so one loop over bytes serves all three channels.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"
#include "quarzel/Vectorise.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

int32_t averageMask(Bitmap& bitmap, int32_t maskWidth, int32_t maskHeight) {
    // A mask narrower than one pixel has an empty window: nothing to take a range of.
    if (maskWidth < 1 || maskHeight < 1)
        return QRZL_NOT_APPLIED;
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t hx = maskWidth / 2;
    const int32_t hy = maskHeight / 2;
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    Bitmap result(cols, rows, 24); // black: the border keeps this colour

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
            for (int64_t x = firstByte; x < endByte; ++x)
                out[x] = static_cast<uint8_t>(mn[x] + (mx[x] - mn[x]) / 2);
        }
    }
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

// Quotient a / b truncated, for 0 <= a <= 255 * b: a float division is exact enough
// while b stays small (the fraction of a non-integer quotient is at least 1 / b).
template <typename Real> int32_t windowQuotient(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<Real>(a) / static_cast<Real>(b));
}

// Truncated quotients n / d by one multiplication, exact for 0 <= n <= 255 d.
// With M = ceil(2^s / d) = (2^s + e) / d, 0 <= e < d:
//   n M / 2^s = n / d + n e / (d 2^s),
// and a non-integer n / d has a fraction of at most (d - 1) / d, so the floor is
// unchanged while n e < 2^s. With n <= 255 d and e <= d - 1 that holds
//   for s = 16 when 255 d (d - 1) < 2^16, that is d <= 16 (16-bit lanes; from d = 3 on
//   M also fits the signed lanes that compare values in one instruction), and
//   for s = 22 when 255 d (d - 1) < 2^22, that is d <= 128 (32-bit lanes; n M stays
//   below 255 * 2^22 + 255 d < 2^32).
constexpr int32_t kMinDivisor16 = 3;
constexpr int32_t kMaxDivisor16 = 16;
constexpr int32_t kMaxDivisor22 = 128;

consteval int16_t reciprocal16(int32_t d) {
    if (d < kMinDivisor16 || d > kMaxDivisor16)
        throw "divisor outside the exact 16-bit range";
    return static_cast<int16_t>((65536 + d - 1) / d);
}
constexpr uint32_t reciprocal22(int32_t d) {
    return static_cast<uint32_t>(((1 << 22) + d - 1) / d);
}

// n / d for 0 <= n <= 255 d, multiplier = reciprocal16(d). Both are non-negative, so
// the product is the same read as signed or unsigned lanes; the unsigned form is the
// one the compiler turns into a single high-half multiplication for every operand.
[[gnu::always_inline]] inline int16_t quotient16(int16_t n, int16_t multiplier) {
    const auto product = static_cast<uint32_t>(static_cast<uint16_t>(n)) * static_cast<uint16_t>(multiplier);
    return static_cast<int16_t>(product >> 16);
}

[[gnu::always_inline]] inline uint16_t quotient22(uint16_t n, uint32_t multiplier) {
    return static_cast<uint16_t>((static_cast<uint32_t>(n) * multiplier) >> 22);
}

// All ones when `condition` holds, else zero: selections as bit operations keep the
// pixel loops free of branches, so that they vectorise.
[[gnu::always_inline]] inline int16_t mask16(bool condition) {
    return static_cast<int16_t>(-static_cast<int32_t>(condition));
}

[[gnu::always_inline]] inline int16_t select16(int16_t mask, int16_t ifSet, int16_t ifClear) {
    return static_cast<int16_t>((ifSet & mask) | (ifClear & ~mask));
}

// In the 3 x 3 pass every value carries a count unit in its bits 12 and up, so that one
// masked sum of the values above the mean yields their count and their sum together:
// 9 values of at most 255 + 4096 add up to less than 2^16, counts stay below 16 and
// sums of values below 2^12.
constexpr int32_t kCountUnit = 1 << 12;
static_assert(9 * (255 + kCountUnit) < (1 << 16) && 9 * 255 < kCountUnit, "count and sum share 16 bits");

// The whole 3 x 3 filter for one output row in a single pass, every step in 16-bit
// lanes. `top`, `middle` and `bottom` point at the first output value in the three
// window rows (values plus kCountUnit); a channel's left and right neighbours are 3
// values away. The side that wins holds more than half of the 9 values, so its count
// (the divisor) is 5..9, and one multiplier per count turns every division into a
// multiplication. The rows come widened and the result leaves in 16 bits: with no
// byte lanes in the loop, the whole window fits the registers.
QRZL_HOT_LOOP void majoritySideMean3x3(const int16_t* __restrict top, const int16_t* __restrict middle,
                                       const int16_t* __restrict bottom, int64_t count,
                                       uint16_t* __restrict columnSum, int16_t* __restrict out) {
    // Column sums first (one value further on each side), so each window sum is three of them.
    for (int64_t x = -3; x < count + 3; ++x) {
        columnSum[x + 3] = static_cast<uint16_t>(top[x] + middle[x] + bottom[x]);
    }
    for (int64_t x = 0; x < count; ++x) {
        const int16_t v0 = top[x - 3], v1 = top[x], v2 = top[x + 3];
        const int16_t v3 = middle[x - 3], v4 = middle[x], v5 = middle[x + 3];
        const int16_t v6 = bottom[x - 3], v7 = bottom[x], v8 = bottom[x + 3];
        const auto sum = static_cast<int16_t>(
            static_cast<uint16_t>(columnSum[x] + columnSum[x + 3] + columnSum[x + 6] - 9 * kCountUnit));
        const auto mean = static_cast<int16_t>(quotient16(sum, reciprocal16(9)) + kCountUnit);
        const int16_t m0 = mask16(v0 > mean), m1 = mask16(v1 > mean), m2 = mask16(v2 > mean);
        const int16_t m3 = mask16(v3 > mean), m4 = mask16(v4 > mean), m5 = mask16(v5 > mean);
        const int16_t m6 = mask16(v6 > mean), m7 = mask16(v7 > mean), m8 = mask16(v8 > mean);
        const auto above = static_cast<uint16_t>((v0 & m0) + (v1 & m1) + (v2 & m2) + (v3 & m3) + (v4 & m4) +
                                                 (v5 & m5) + (v6 & m6) + (v7 & m7) + (v8 & m8));
        const auto ka = static_cast<int16_t>(above >> 12);
        const auto sa = static_cast<int16_t>(above & (kCountUnit - 1));
        const auto kb = static_cast<int16_t>(9 - ka);
        const auto sb = static_cast<int16_t>(sum - sa);
        const int16_t aboveWins = mask16(ka > kb);
        const int16_t numerator = select16(aboveWins, sa, sb);
        const int16_t divisor = std::max(ka, kb); // 9 is odd: the counts never tie
        int16_t multiplier = reciprocal16(9);
        multiplier = select16(mask16(divisor == 5), reciprocal16(5), multiplier);
        multiplier = select16(mask16(divisor == 6), reciprocal16(6), multiplier);
        multiplier = select16(mask16(divisor == 7), reciprocal16(7), multiplier);
        multiplier = select16(mask16(divisor == 8), reciprocal16(8), multiplier);
        out[x] = quotient16(numerator, multiplier);
    }
}

QRZL_HOT_LOOP void widenBytes(const uint8_t* __restrict bytes, int64_t count, int16_t* __restrict wide) {
    for (int64_t x = 0; x < count; ++x)
        wide[x] = static_cast<int16_t>(bytes[x] + kCountUnit);
}

QRZL_HOT_LOOP void narrowToBytes(const int16_t* __restrict wide, int64_t count, uint8_t* __restrict bytes) {
    for (int64_t x = 0; x < count; ++x)
        bytes[x] = static_cast<uint8_t>(wide[x]);
}

// The 3 x 3 filter in place on a bitmap with at least one interior pixel. The window
// rows come from a ring of widened copies of the original rows (count unit added),
// each copied just before the output row above it is written; edge pixels become 0.
void medianFilter3x3(Bitmap& bitmap) {
    const int32_t rows = bitmap.height();
    const int64_t rowBytes = 3 * static_cast<int64_t>(bitmap.width());
    const int64_t count = rowBytes - 6; // the interior bytes of a row
    std::vector<int16_t> ring(3 * static_cast<size_t>(rowBytes));
    const auto original = [&](int32_t y) {
        return ring.data() + static_cast<size_t>(y % 3) * static_cast<size_t>(rowBytes);
    };
    std::vector<uint16_t> columnSum(static_cast<size_t>(rowBytes));
    std::vector<int16_t> result(static_cast<size_t>(count));
    widenBytes(bitmap.row(0), rowBytes, original(0));
    widenBytes(bitmap.row(1), rowBytes, original(1));
    std::memset(bitmap.row(0), 0, static_cast<size_t>(rowBytes));
    for (int32_t r = 1; r + 1 < rows; ++r) {
        widenBytes(bitmap.row(r + 1), rowBytes, original(r + 1));
        majoritySideMean3x3(original(r - 1) + 3, original(r) + 3, original(r + 1) + 3, count,
                            columnSum.data(), result.data());
        uint8_t* out = bitmap.row(r);
        narrowToBytes(result.data(), count, out + 3);
        std::memset(out, 0, 3);
        std::memset(out + rowBytes - 3, 0, 3);
    }
    std::memset(bitmap.row(rows - 1), 0, static_cast<size_t>(rowBytes));
}

// Windows of up to 11 x 11 (h = 1..5): every sum (at most 255 * 121) fits 16-bit lanes.
constexpr int32_t kMaxCellsIn16Bits = 121;
static_assert(kMaxCellsIn16Bits <= kMaxDivisor22, "the window means are exact multiplications");

QRZL_HOT_LOOP void addBytes16(int16_t* __restrict sum, const uint8_t* __restrict row, int64_t count) {
    for (int64_t x = 0; x < count; ++x)
        sum[x] = static_cast<int16_t>(sum[x] + row[x]);
}

QRZL_HOT_LOOP void addShifted16(int16_t* __restrict sum, const int16_t* __restrict columnSum, int64_t count) {
    for (int64_t x = 0; x < count; ++x)
        sum[x] = static_cast<int16_t>(sum[x] + columnSum[x]);
}

QRZL_HOT_LOOP void windowMeans16(const int16_t* __restrict windowSum, uint32_t cellsReciprocal, int64_t count,
                                 int16_t* __restrict mean) {
    for (int64_t x = 0; x < count; ++x) {
        mean[x] = static_cast<int16_t>(quotient22(static_cast<uint16_t>(windowSum[x]), cellsReciprocal));
    }
}

// The count and sum above the mean over a whole Span x Span window in one pass: both
// stay in registers instead of being stored back after every window position.
template <int Span>
[[gnu::always_inline]] inline void
countAboveWindow(const uint8_t* const* rows, const int16_t* __restrict mean, int64_t count,
                 int16_t* __restrict aboveCount, int16_t* __restrict aboveSum) {
    const uint8_t* r[Span];
    for (int i = 0; i < Span; ++i)
        r[i] = rows[i];
    for (int64_t x = 0; x < count; ++x) {
        int16_t n = 0;
        int16_t sum = 0;
        for (int i = 0; i < Span; ++i) {
            for (int t = -(Span / 2); t <= Span / 2; ++t) {
                const int16_t v = r[i][x + 3 * t];
                const int16_t above = mask16(v > mean[x]);
                n = static_cast<int16_t>(n - above);
                sum = static_cast<int16_t>(sum + (v & above));
            }
        }
        aboveCount[x] = n;
        aboveSum[x] = sum;
    }
}

// One entry point per window size: processor-specific clones cannot be templates.
QRZL_HOT_LOOP void countAbove5(const uint8_t* const* rows, const int16_t* __restrict mean, int64_t count,
                               int16_t* __restrict aboveCount, int16_t* __restrict aboveSum) {
    countAboveWindow<5>(rows, mean, count, aboveCount, aboveSum);
}

QRZL_HOT_LOOP void countAbove7(const uint8_t* const* rows, const int16_t* __restrict mean, int64_t count,
                               int16_t* __restrict aboveCount, int16_t* __restrict aboveSum) {
    countAboveWindow<7>(rows, mean, count, aboveCount, aboveSum);
}

QRZL_HOT_LOOP void countAbove9(const uint8_t* const* rows, const int16_t* __restrict mean, int64_t count,
                               int16_t* __restrict aboveCount, int16_t* __restrict aboveSum) {
    countAboveWindow<9>(rows, mean, count, aboveCount, aboveSum);
}

QRZL_HOT_LOOP void countAbove11(const uint8_t* const* rows, const int16_t* __restrict mean, int64_t count,
                                int16_t* __restrict aboveCount, int16_t* __restrict aboveSum) {
    countAboveWindow<11>(rows, mean, count, aboveCount, aboveSum);
}

QRZL_HOT_LOOP void majorityMeans16(const int16_t* __restrict aboveCount, const int16_t* __restrict aboveSum,
                                   const int16_t* __restrict windowSum, int16_t cells, int64_t count,
                                   uint8_t* __restrict out) {
    for (int64_t x = 0; x < count; ++x) {
        // Both sides are formed first so that the choice is a select, not a branch.
        const int16_t ka = aboveCount[x];
        const auto kb = static_cast<int16_t>(cells - ka);
        const int16_t sa = aboveSum[x];
        const auto sb = static_cast<int16_t>(windowSum[x] - sa);
        const auto aboveWins = static_cast<int16_t>(-static_cast<int16_t>(ka > kb)); // all ones or zero
        const auto numerator = static_cast<int16_t>((sa & aboveWins) | (sb & ~aboveWins));
        const auto denominator = static_cast<int16_t>((ka & aboveWins) | (kb & ~aboveWins));
        out[x] = static_cast<uint8_t>(
            static_cast<int32_t>(static_cast<float>(numerator) / static_cast<float>(denominator)));
    }
}

// One output row with 16-bit lanes: the bytes firstByte..endByte-1 of `out`.
void majoritySideMeanRow16(const std::vector<const uint8_t*>& windowRows, int32_t h, int64_t firstByte,
                           int64_t endByte, int32_t cells, std::vector<int16_t>& columnSum,
                           std::vector<int16_t>& windowSum, std::vector<int16_t>& mean,
                           std::vector<int16_t>& aboveCount, std::vector<int16_t>& aboveSum, uint8_t* out) {
    const auto allBytes = static_cast<int64_t>(columnSum.size());
    const int64_t count = endByte - firstByte;
    // Column sums of the window rows for every byte; each window sum is then the sum of
    // its b column sums.
    std::fill(columnSum.begin(), columnSum.end(), int16_t{0});
    for (const uint8_t* row : windowRows)
        addBytes16(columnSum.data(), row, allBytes);
    std::fill(windowSum.begin(), windowSum.end(), int16_t{0});
    for (int32_t t = -h; t <= h; ++t) {
        addShifted16(windowSum.data() + firstByte, columnSum.data() + firstByte + 3 * static_cast<int64_t>(t),
                     count);
    }
    windowMeans16(windowSum.data() + firstByte, reciprocal22(cells), count, mean.data() + firstByte);
    const uint8_t* rows[11];
    for (size_t i = 0; i < windowRows.size() && i < 11; ++i)
        rows[i] = windowRows[i] + firstByte;
    int16_t* const counts = aboveCount.data() + firstByte;
    int16_t* const sums = aboveSum.data() + firstByte;
    switch (h) {
    case 2:
        countAbove5(rows, mean.data() + firstByte, count, counts, sums);
        break;
    case 3:
        countAbove7(rows, mean.data() + firstByte, count, counts, sums);
        break;
    case 4:
        countAbove9(rows, mean.data() + firstByte, count, counts, sums);
        break;
    case 5:
        countAbove11(rows, mean.data() + firstByte, count, counts, sums);
        break;
    default:
        throw RangeFault("window too large for 16-bit sums");
    }
    majorityMeans16(aboveCount.data() + firstByte, aboveSum.data() + firstByte, windowSum.data() + firstByte,
                    static_cast<int16_t>(cells), count, out + firstByte);
}

// Larger windows: the same steps with 32-bit lanes.
template <typename Real>
void majoritySideMeanRow32(const std::vector<const uint8_t*>& windowRows, int32_t h, int64_t firstByte,
                           int64_t endByte, int32_t cells, std::vector<int32_t>& columnSum,
                           std::vector<int32_t>& windowSum, uint8_t* out) {
    const auto allBytes = static_cast<int64_t>(columnSum.size());
    std::fill(columnSum.begin(), columnSum.end(), 0);
    for (const uint8_t* row : windowRows) {
        for (int64_t x = 0; x < allBytes; ++x)
            columnSum[x] += row[x];
    }
    for (int64_t x = firstByte; x < endByte; ++x) {
        int32_t sum = 0;
        for (int32_t t = -h; t <= h; ++t)
            sum += columnSum[x + 3 * t];
        windowSum[x] = sum;
    }
    for (int64_t x = firstByte; x < endByte; ++x) {
        const int32_t mean = windowQuotient<Real>(windowSum[x], cells);
        int32_t ka = 0;
        int32_t sa = 0;
        for (const uint8_t* row : windowRows) {
            for (int32_t t = -h; t <= h; ++t) {
                const int32_t v = row[x + 3 * t];
                if (v > mean) {
                    ++ka;
                    sa += v;
                }
            }
        }
        const int32_t kb = cells - ka;
        const int32_t sb = windowSum[x] - sa;
        out[x] = static_cast<uint8_t>(ka > kb ? windowQuotient<Real>(sa, ka) : windowQuotient<Real>(sb, kb));
    }
}

int32_t medianFilter(Bitmap& bitmap, int32_t size) {
    if (size < 1)
        return QRZL_NOT_APPLIED; // no window
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t h = (size - 1) / 2;
    const int32_t span = checkedAdd(checkedMul(2, h), 1);
    const int32_t cells = checkedMul(span, span);
    checkedMul(cells, 255); // the window sums must fit
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    const size_t rowBytes = static_cast<size_t>(cols) * 3;
    const int64_t firstByte = 3 * static_cast<int64_t>(h);
    const int64_t endByte = 3 * (static_cast<int64_t>(cols) - h);
    const bool hasInterior =
        firstByte < endByte && static_cast<int64_t>(h) <= static_cast<int64_t>(rows) - 1 - h;
    if (!hasInterior) {
        for (int32_t r = 0; r < rows; ++r)
            std::memset(bitmap.row(r), 0, rowBytes);
        return QRZL_OK;
    }

    if (h == 1) {
        medianFilter3x3(bitmap);
        return QRZL_OK;
    }

    // In place: the window rows come from a ring of copies of the original rows, each
    // row copied just before the first output row that could overwrite it is written.
    // Pixels closer than h to an edge become 0.
    std::vector<uint8_t> ring(static_cast<size_t>(span) * rowBytes);
    const auto original = [&](int32_t y) { return ring.data() + static_cast<size_t>(y % span) * rowBytes; };
    for (int32_t y = 0; y < span - 1; ++y)
        std::memcpy(original(y), bitmap.row(y), rowBytes);
    for (int32_t y = 0; y < h; ++y)
        std::memset(bitmap.row(y), 0, rowBytes);

    std::vector<const uint8_t*> windowRows(static_cast<size_t>(span));
    std::vector<int16_t> columnSum16, windowSum16, mean16, aboveCount16, aboveSum16;
    std::vector<int32_t> columnSum32, windowSum32;
    if (cells <= kMaxCellsIn16Bits) {
        for (auto* v : {&columnSum16, &windowSum16, &mean16, &aboveCount16, &aboveSum16})
            v->resize(rowBytes);
    } else {
        columnSum32.resize(rowBytes);
        windowSum32.resize(rowBytes);
    }
    for (int32_t r = h; r <= rows - 1 - h; ++r) {
        std::memcpy(original(r + h), bitmap.row(r + h), rowBytes);
        for (int32_t d = 0; d < span; ++d)
            windowRows[static_cast<size_t>(d)] = original(r - h + d);
        uint8_t* out = bitmap.row(r);
        if (cells <= kMaxCellsIn16Bits) {
            majoritySideMeanRow16(windowRows, h, firstByte, endByte, cells, columnSum16, windowSum16, mean16,
                                  aboveCount16, aboveSum16, out);
        } else if (cells <= 4096) {
            majoritySideMeanRow32<float>(windowRows, h, firstByte, endByte, cells, columnSum32, windowSum32,
                                         out);
        } else {
            majoritySideMeanRow32<double>(windowRows, h, firstByte, endByte, cells, columnSum32, windowSum32,
                                          out);
        }
        std::memset(out, 0, static_cast<size_t>(firstByte));
        std::memset(out + endByte, 0, rowBytes - static_cast<size_t>(endByte));
    }
    for (int32_t y = rows - h; y < rows; ++y)
        std::memset(bitmap.row(y), 0, rowBytes);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_AverageMask(QRZL_Bitmap* bitmap, int32_t maskWidth, int32_t maskHeight) {
    return quarzel::bitmapOperation(
        bitmap, [&](quarzel::Bitmap& b) { return quarzel::averageMask(b, maskWidth, maskHeight); });
}

QRZL_API int32_t QRZL_MedianFilter(QRZL_Bitmap* bitmap, int32_t maskSize) {
    return quarzel::bitmapOperation(bitmap,
                                    [&](quarzel::Bitmap& b) { return quarzel::medianFilter(b, maskSize); });
}

} // extern "C"
