// QRZL_MedianMask: per window, the whole pixel of median brightness (sum of its three
// bytes). Pixels whose sums differ by less than 3 rank as equal in the definition; we
// rank by the exact sum and then by position in the window, which is one of the orders
// that definition allows and makes the result deterministic.
//
// 3 x 3 and 5 x 5 windows run a median selection network on 16-bit keys
// (sum * 32 + window index) across a strip of columns, which the compiler vectorises;
// other sizes select with std::nth_element on 64-bit keys.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"
#include "quarzel/SelectionNetworks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

constexpr int32_t kStrip = 256;  // columns per strip: the key arrays stay in the first-level cache

struct Window {
    int32_t h;      // half size
    int32_t span;   // 2h + 1
    int32_t count;  // span * span
};

void copyPixel(const Bitmap& source, int32_t sourceRow, int32_t sourceCol, Bitmap& target, int32_t row, int32_t col) {
    std::memcpy(target.row(row) + 3 * static_cast<std::ptrdiff_t>(col),
                source.row(sourceRow) + 3 * static_cast<std::ptrdiff_t>(sourceCol), 3);
}

template <size_t N, size_t Comparators>
void networkMedian(const Bitmap& source, const std::vector<uint16_t>& sums, const Window& w,
                   const int (&network)[Comparators][2], Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<std::array<uint16_t, kStrip>> keys(N);
    for (int32_t r = w.h; r <= rows - 1 - w.h; ++r) {
        for (int32_t c0 = w.h; c0 <= cols - 1 - w.h; c0 += kStrip) {
            const int32_t width = std::min(kStrip, cols - w.h - c0);
            for (size_t q = 0; q < N; ++q) {
                const int32_t dr = static_cast<int32_t>(q) / w.span - w.h;
                const int32_t dc = static_cast<int32_t>(q) % w.span - w.h;
                const uint16_t* s = sums.data() + static_cast<size_t>(r + dr) * cols + (c0 + dc);
                uint16_t* k = keys[q].data();
                for (int32_t t = 0; t < width; ++t) k[t] = static_cast<uint16_t>(s[t] * 32 + q);
            }
            for (const auto& pair : network) {
                uint16_t* a = keys[static_cast<size_t>(pair[0])].data();
                uint16_t* b = keys[static_cast<size_t>(pair[1])].data();
                for (int32_t t = 0; t < width; ++t) {
                    const uint16_t lo = std::min(a[t], b[t]);
                    const uint16_t hi = std::max(a[t], b[t]);
                    a[t] = lo;
                    b[t] = hi;
                }
            }
            const uint16_t* median = keys[N / 2].data();
            for (int32_t t = 0; t < width; ++t) {
                const int32_t q = median[t] & 31;
                copyPixel(source, r + q / w.span - w.h, c0 + t + q % w.span - w.h, result, r, c0 + t);
            }
        }
    }
}

void selectMedian(const Bitmap& source, const std::vector<uint16_t>& sums, const Window& w, Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<uint64_t> keys(static_cast<size_t>(w.count));
    for (int32_t r = w.h; r <= rows - 1 - w.h; ++r) {
        for (int32_t c = w.h; c <= cols - 1 - w.h; ++c) {
            size_t q = 0;
            for (int32_t dr = -w.h; dr <= w.h; ++dr) {
                const uint16_t* s = sums.data() + static_cast<size_t>(r + dr) * cols;
                for (int32_t dc = -w.h; dc <= w.h; ++dc, ++q) keys[q] = (uint64_t{s[c + dc]} << 32) | q;
            }
            const auto middle = keys.begin() + w.count / 2;
            std::nth_element(keys.begin(), middle, keys.end());
            const auto index = static_cast<int32_t>(*middle & 0xFFFFFFFFu);
            copyPixel(source, r + index / w.span - w.h, c + index % w.span - w.h, result, r, c);
        }
    }
}

int32_t medianMask(Bitmap& bitmap, int32_t size) {
    if (size < 1) return QRZL_NOT_APPLIED;  // no window
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    Window w{};
    w.h = (size - 1) / 2;
    w.span = checkedAdd(checkedMul(2, w.h), 1);
    w.count = checkedMul(w.span, w.span);
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    Bitmap result(cols, rows, 24);  // border pixels come out black

    if (static_cast<int64_t>(w.h) <= static_cast<int64_t>(rows) - 1 - w.h &&
        static_cast<int64_t>(w.h) <= static_cast<int64_t>(cols) - 1 - w.h) {
        std::vector<uint16_t> sums(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* p = bitmap.row(r);
            uint16_t* s = sums.data() + static_cast<size_t>(r) * cols;
            for (int32_t c = 0; c < cols; ++c) s[c] = static_cast<uint16_t>(p[3 * c] + p[3 * c + 1] + p[3 * c + 2]);
        }
        if (w.span == 3) {
            networkMedian<9>(bitmap, sums, w, kMedianOf9, result);
        } else if (w.span == 5) {
            networkMedian<25>(bitmap, sums, w, kMedianOf25, result);
        } else {
            selectMedian(bitmap, sums, w, result);
        }
    }
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

}  // namespace
}  // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_MedianMask(QRZL_Bitmap* bitmap, int32_t maskSize) {
    return quarzel::bitmapOperation(bitmap, [&](quarzel::Bitmap& b) { return quarzel::medianMask(b, maskSize); });
}

}  // extern "C"
