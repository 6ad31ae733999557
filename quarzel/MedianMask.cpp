// QRZL_MedianMask: per window, the whole pixel of median brightness (sum of its three
// bytes). Pixels whose sums differ by less than 3 rank as equal in the definition; we
// rank by the exact sum and, for equal sums, by a position code (row mod n, column mod
// n) that is distinct for the n x n pixels of any window. That is one of the orders the
// definition allows, makes the result deterministic, and, being the same in every
// window, lets neighbouring windows share work.
//
// 3 x 3: the three keys of each column are sorted once; the window's median is then
// the median of (largest of the column minima, median of the column medians, smallest
// of the column maxima). 5 x 5: a median selection network across a strip of columns.
// Both run on 16-bit keys (sum * 32 + code), which the compiler vectorises. Other sizes
// select with std::nth_element on 64-bit keys.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"
#include "quarzel/SelectionNetworks.h"
#include "quarzel/Vectorise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

constexpr int32_t kStrip = 256;  // columns per strip: the network's key arrays stay in the first-level cache
constexpr int kCodeBits = 5;     // position codes below 32 (n <= 5)
using Key = int16_t;             // brightness * 32 + code < 32768

struct Window {
    int32_t h;      // half size
    int32_t span;   // 2h + 1
    int32_t count;  // span * span
};

QRZL_HOT_LOOP void keyRow(const uint8_t* __restrict pixels, const Key* __restrict columnCode, int32_t rowCode, int32_t cols,
                          Key* __restrict keys) {
    for (int32_t c = 0; c < cols; ++c) {
        const int32_t sum = pixels[3 * c] + pixels[3 * c + 1] + pixels[3 * c + 2];
        keys[c] = static_cast<Key>((sum << kCodeBits) + rowCode + columnCode[c]);
    }
}

// Brightness keys of every pixel: sum of the three bytes, then the position code.
std::vector<Key> brightnessKeys(const Bitmap& bitmap, int32_t span) {
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    std::vector<Key> columnCode(static_cast<size_t>(cols));
    for (int32_t c = 0; c < cols; ++c) columnCode[static_cast<size_t>(c)] = static_cast<Key>(c % span);
    std::vector<Key> keys(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r) {
        keyRow(bitmap.row(r), columnCode.data(), (r % span) * span, cols, keys.data() + static_cast<size_t>(r) * cols);
    }
    return keys;
}

// Copies, for every interior pixel of row r, the source pixel named by its median key.
// The code names the window row and column by their remainders modulo n; for each
// phase (the remainder of the window's first column) a table turns a code into the
// source row and the column offset within the window.
void copyMedianPixels(const Bitmap& source, const Window& w, int32_t r, int32_t firstCol, int32_t count,
                      const Key* median, Bitmap& result) {
    constexpr int32_t kCodes = 1 << kCodeBits;
    struct Place {
        const uint8_t* row;
        int32_t columnOffset;
    };
    std::array<std::array<Place, kCodes>, 5> places{};
    for (int32_t phase = 0; phase < w.span; ++phase) {
        for (int32_t code = 0; code < w.count; ++code) {
            const int32_t rowCode = code / w.span;
            const int32_t columnCode = code % w.span;
            const int32_t windowRow = ((rowCode - (r - w.h)) % w.span + w.span) % w.span;
            const int32_t windowColumn = ((columnCode - phase) % w.span + w.span) % w.span;
            places[static_cast<size_t>(phase)][static_cast<size_t>(code)] = {source.row(r - w.h + windowRow),
                                                                              windowColumn - w.h};
        }
    }
    uint8_t* out = result.row(r) + 3 * static_cast<std::ptrdiff_t>(firstCol);
    int32_t phase = (firstCol - w.h) % w.span;
    for (int32_t t = 0; t < count; ++t, out += 3) {
        const Place& place = places[static_cast<size_t>(phase)][static_cast<size_t>(median[t] & (kCodes - 1))];
        std::memcpy(out, place.row + 3 * static_cast<std::ptrdiff_t>(firstCol + t + place.columnOffset), 3);
        if (++phase == w.span) phase = 0;
    }
}

inline Key median3(Key a, Key b, Key c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Sorts the three keys of every column: lo <= mid <= hi.
QRZL_HOT_LOOP void sortColumns(const Key* __restrict above, const Key* __restrict centre, const Key* __restrict below,
                               int32_t cols, Key* __restrict lo, Key* __restrict mid, Key* __restrict hi) {
    for (int32_t c = 0; c < cols; ++c) {
        const Key a = std::min(above[c], centre[c]);
        const Key b = std::max(above[c], centre[c]);
        lo[c] = std::min(a, below[c]);
        const Key upper = std::max(a, below[c]);
        mid[c] = std::min(b, upper);
        hi[c] = std::max(b, upper);
    }
}

QRZL_HOT_LOOP void mediansOfSortedColumns(const Key* __restrict lo, const Key* __restrict mid, const Key* __restrict hi,
                                          int32_t cols, Key* __restrict median) {
    for (int32_t c = 1; c + 1 < cols; ++c) {
        const Key largestMinimum = std::max(std::max(lo[c - 1], lo[c]), lo[c + 1]);
        const Key middleMedian = median3(mid[c - 1], mid[c], mid[c + 1]);
        const Key smallestMaximum = std::min(std::min(hi[c - 1], hi[c]), hi[c + 1]);
        median[c] = median3(largestMinimum, middleMedian, smallestMaximum);
    }
}

void median3x3(const Bitmap& source, const std::vector<Key>& keys, const Window& w, Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<Key> lo(static_cast<size_t>(cols)), mid(static_cast<size_t>(cols)), hi(static_cast<size_t>(cols));
    std::vector<Key> median(static_cast<size_t>(cols));
    for (int32_t r = 1; r + 1 < rows; ++r) {
        const Key* above = keys.data() + static_cast<size_t>(r - 1) * cols;
        const Key* centre = above + cols;
        const Key* below = centre + cols;
        sortColumns(above, centre, below, cols, lo.data(), mid.data(), hi.data());
        mediansOfSortedColumns(lo.data(), mid.data(), hi.data(), cols, median.data());
        copyMedianPixels(source, w, r, 1, cols - 2, median.data() + 1, result);
    }
}

QRZL_HOT_LOOP void compareExchange(Key* __restrict a, Key* __restrict b, int32_t width) {
    for (int32_t t = 0; t < width; ++t) {
        const Key lower = std::min(a[t], b[t]);
        const Key higher = std::max(a[t], b[t]);
        a[t] = lower;
        b[t] = higher;
    }
}

template <size_t N, size_t Comparators>
void networkMedian(const Bitmap& source, const std::vector<Key>& keys, const Window& w,
                   const int (&network)[Comparators][2], Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<std::array<Key, kStrip>> work(N);
    for (int32_t r = w.h; r <= rows - 1 - w.h; ++r) {
        for (int32_t c0 = w.h; c0 <= cols - 1 - w.h; c0 += kStrip) {
            const int32_t width = std::min(kStrip, cols - w.h - c0);
            for (size_t q = 0; q < N; ++q) {
                const int32_t dr = static_cast<int32_t>(q) / w.span - w.h;
                const int32_t dc = static_cast<int32_t>(q) % w.span - w.h;
                std::memcpy(work[q].data(), keys.data() + static_cast<size_t>(r + dr) * cols + (c0 + dc),
                            static_cast<size_t>(width) * sizeof(Key));
            }
            for (const auto& pair : network) {
                compareExchange(work[static_cast<size_t>(pair[0])].data(), work[static_cast<size_t>(pair[1])].data(), width);
            }
            copyMedianPixels(source, w, r, c0, width, work[N / 2].data(), result);
        }
    }
}

// Any window size: 64-bit keys (sum, position code), selection by std::nth_element.
void selectMedian(const Bitmap& source, const Window& w, Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<uint32_t> sums(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = source.row(r);
        for (int32_t c = 0; c < cols; ++c) sums[static_cast<size_t>(r) * cols + c] = p[3 * c] + p[3 * c + 1] + p[3 * c + 2];
    }
    std::vector<uint64_t> window(static_cast<size_t>(w.count));
    for (int32_t r = w.h; r <= rows - 1 - w.h; ++r) {
        for (int32_t c = w.h; c <= cols - 1 - w.h; ++c) {
            size_t q = 0;
            for (int32_t y = r - w.h; y <= r + w.h; ++y) {
                for (int32_t x = c - w.h; x <= c + w.h; ++x, ++q) {
                    const uint64_t code = static_cast<uint64_t>(y % w.span) * static_cast<uint64_t>(w.span) +
                                          static_cast<uint64_t>(x % w.span);
                    window[q] = (uint64_t{sums[static_cast<size_t>(y) * cols + x]} << 32) | code;
                }
            }
            const auto middle = window.begin() + w.count / 2;
            std::nth_element(window.begin(), middle, window.end());
            const auto code = static_cast<int64_t>(*middle & 0xFFFFFFFFu);
            const auto rowCode = static_cast<int32_t>(code / w.span);
            const auto columnCode = static_cast<int32_t>(code % w.span);
            const int32_t y = r - w.h + ((rowCode - (r - w.h)) % w.span + w.span) % w.span;
            const int32_t x = c - w.h + ((columnCode - (c - w.h)) % w.span + w.span) % w.span;
            std::memcpy(result.row(r) + 3 * static_cast<std::ptrdiff_t>(c), source.row(y) + 3 * static_cast<std::ptrdiff_t>(x), 3);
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
        if (w.span == 3) {
            median3x3(bitmap, brightnessKeys(bitmap, w.span), w, result);
        } else if (w.span == 5) {
            networkMedian<25>(bitmap, brightnessKeys(bitmap, w.span), w, kMedianOf25, result);
        } else {
            selectMedian(bitmap, w, result);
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
