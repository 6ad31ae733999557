// QRZL_MedianMask: per window, the whole pixel of median brightness (sum of its three
// bytes). Pixels whose sums differ by less than 3 rank as equal in the definition; we
// rank by the exact sum and break the remaining ties in a fixed way, which is one of the
// orders the definition allows and makes the result deterministic:
//
// - 3 x 3 and other sizes: colour keys sum << 16 | green << 8 | red. Equal keys are equal
//   pixels (blue = sum - green - red), so the median key is itself the output pixel. The
//   3 x 3 window sorts the three keys of each column once; its median is then the median
//   of (largest column minimum, median of the column medians, smallest column maximum).
//   It writes in place, row by row, from a ring of three key rows.
// - 5 x 5: 16-bit keys sum * 32 + position code (row mod 5) * 5 + (column mod 5), which
//   is distinct within any window. The keys of each window column are sorted once, then
//   a median network for sorted columns runs across a strip of columns; the code of the
//   median key names the pixel to copy.
//
// The 16-bit and 32-bit key loops are vectorised by the compiler.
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

constexpr int32_t kStrip = 256; // columns per strip: the network's key arrays stay in the first-level cache
constexpr int kCodeBits = 5;    // position codes below 32 (n <= 5)
using Key = int16_t;            // brightness * 32 + code < 32768

struct Window {
    int32_t h;     // half size
    int32_t span;  // 2h + 1
    int32_t count; // span * span
};

QRZL_HOT_LOOP void keyRow(const uint8_t* __restrict pixels, const Key* __restrict columnCode, int32_t rowCode,
                          int32_t cols, Key* __restrict keys) {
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
    for (int32_t c = 0; c < cols; ++c)
        columnCode[static_cast<size_t>(c)] = static_cast<Key>(c % span);
    std::vector<Key> keys(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r) {
        keyRow(bitmap.row(r), columnCode.data(), (r % span) * span, cols,
               keys.data() + static_cast<size_t>(r) * cols);
    }
    return keys;
}

// Where a position code of a window lies: the window row (0 .. n-1) and the column
// offset from the window's centre column. It depends on the window's top row and first
// column modulo n (its "phases"), so one table serves every window.
struct CodePlace {
    int8_t windowRow;
    int8_t columnOffset;
};
constexpr int32_t kCodes = 1 << kCodeBits;
using CodePlaces =
    std::array<std::array<std::array<CodePlace, kCodes>, 5>, 5>; // [row phase][column phase][code]

CodePlaces codePlaces(const Window& w) {
    CodePlaces places{};
    for (int32_t rowPhase = 0; rowPhase < w.span; ++rowPhase) {
        for (int32_t columnPhase = 0; columnPhase < w.span; ++columnPhase) {
            for (int32_t code = 0; code < w.count; ++code) {
                const int32_t windowRow = ((code / w.span - rowPhase) % w.span + w.span) % w.span;
                const int32_t windowColumn = ((code % w.span - columnPhase) % w.span + w.span) % w.span;
                places[static_cast<size_t>(rowPhase)][static_cast<size_t>(columnPhase)][static_cast<size_t>(
                    code)] = {static_cast<int8_t>(windowRow), static_cast<int8_t>(windowColumn - w.h)};
            }
        }
    }
    return places;
}

// Copies, for the pixels firstCol .. firstCol + count - 1 of row r, the source pixel
// named by each median key's position code.
void copyMedianPixels(const Bitmap& source, const Window& w, const CodePlaces& places, int32_t r,
                      int32_t firstCol, int32_t count, const Key* median, Bitmap& result) {
    const uint8_t* windowRows[5];
    for (int32_t d = 0; d < w.span; ++d)
        windowRows[d] = source.row(r - w.h + d);
    const auto& rowPlaces = places[static_cast<size_t>((r - w.h) % w.span)];
    uint8_t* out = result.row(r) + 3 * static_cast<std::ptrdiff_t>(firstCol);
    int32_t phase = (firstCol - w.h) % w.span;
    for (int32_t t = 0; t < count; ++t, out += 3) {
        const CodePlace place =
            rowPlaces[static_cast<size_t>(phase)][static_cast<size_t>(median[t] & (kCodes - 1))];
        std::memcpy(out,
                    windowRows[place.windowRow] +
                        3 * static_cast<std::ptrdiff_t>(firstCol + t + place.columnOffset),
                    3);
        if (++phase == w.span)
            phase = 0;
    }
}

using ColourKey = int32_t; // sum << 16 | green << 8 | red

QRZL_HOT_LOOP void colourKeyRow(const uint8_t* __restrict pixels, int32_t cols, ColourKey* __restrict keys) {
    for (int32_t c = 0; c < cols; ++c) {
        const int32_t blue = pixels[3 * c], green = pixels[3 * c + 1], red = pixels[3 * c + 2];
        keys[c] = ((blue + green + red) << 16) | (green << 8) | red;
    }
}

inline ColourKey median3(ColourKey a, ColourKey b, ColourKey c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Sorts the three keys of every column: lo <= mid <= hi.
QRZL_HOT_LOOP void sortColumns(const ColourKey* __restrict above, const ColourKey* __restrict centre,
                               const ColourKey* __restrict below, int32_t cols, ColourKey* __restrict lo,
                               ColourKey* __restrict mid, ColourKey* __restrict hi) {
    for (int32_t c = 0; c < cols; ++c) {
        const ColourKey a = std::min(above[c], centre[c]);
        const ColourKey b = std::max(above[c], centre[c]);
        lo[c] = std::min(a, below[c]);
        const ColourKey upper = std::max(a, below[c]);
        mid[c] = std::min(b, upper);
        hi[c] = std::max(b, upper);
    }
}

QRZL_HOT_LOOP void mediansOfSortedColumns(const ColourKey* __restrict lo, const ColourKey* __restrict mid,
                                          const ColourKey* __restrict hi, int32_t cols,
                                          ColourKey* __restrict median) {
    for (int32_t c = 1; c + 1 < cols; ++c) {
        const ColourKey largestMinimum = std::max(std::max(lo[c - 1], lo[c]), lo[c + 1]);
        const ColourKey middleMedian = median3(mid[c - 1], mid[c], mid[c + 1]);
        const ColourKey smallestMaximum = std::min(std::min(hi[c - 1], hi[c]), hi[c + 1]);
        median[c] = median3(largestMinimum, middleMedian, smallestMaximum);
    }
}

// Pixels back from colour keys; the first and last pixel of the row become black.
QRZL_HOT_LOOP void writeColourKeys(const ColourKey* __restrict keys, int32_t cols, uint8_t* __restrict out) {
    for (int32_t c = 1; c + 1 < cols; ++c) {
        const ColourKey k = keys[c];
        const int32_t green = (k >> 8) & 0xFF;
        const int32_t red = k & 0xFF;
        out[3 * c] = static_cast<uint8_t>((k >> 16) - green - red);
        out[3 * c + 1] = static_cast<uint8_t>(green);
        out[3 * c + 2] = static_cast<uint8_t>(red);
    }
    std::memset(out, 0, 3);
    std::memset(out + 3 * static_cast<std::ptrdiff_t>(cols - 1), 0, 3);
}

// 3 x 3 in place: key rows r - 1, r, r + 1 are made before row r is overwritten, and
// the output needs no source pixel, since the median key is the pixel.
void median3x3InPlace(Bitmap& bitmap) {
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    const size_t rowBytes = static_cast<size_t>(cols) * 3;
    std::vector<ColourKey> ring(static_cast<size_t>(cols) * 3);
    const auto keyRowOf = [&](int32_t r) { return ring.data() + static_cast<size_t>(r % 3) * cols; };
    std::vector<ColourKey> lo(static_cast<size_t>(cols)), mid(static_cast<size_t>(cols)),
        hi(static_cast<size_t>(cols));
    std::vector<ColourKey> median(static_cast<size_t>(cols));
    colourKeyRow(bitmap.row(0), cols, keyRowOf(0));
    colourKeyRow(bitmap.row(1), cols, keyRowOf(1));
    std::memset(bitmap.row(0), 0, rowBytes);
    for (int32_t r = 1; r + 1 < rows; ++r) {
        colourKeyRow(bitmap.row(r + 1), cols, keyRowOf(r + 1));
        sortColumns(keyRowOf(r - 1), keyRowOf(r), keyRowOf(r + 1), cols, lo.data(), mid.data(), hi.data());
        mediansOfSortedColumns(lo.data(), mid.data(), hi.data(), cols, median.data());
        writeColourKeys(median.data(), cols, bitmap.row(r));
    }
    std::memset(bitmap.row(rows - 1), 0, rowBytes);
}

QRZL_HOT_LOOP void compareExchange(Key* __restrict a, Key* __restrict b, int32_t width) {
    for (int32_t t = 0; t < width; ++t) {
        const Key lower = std::min(a[t], b[t]);
        const Key higher = std::max(a[t], b[t]);
        a[t] = lower;
        b[t] = higher;
    }
}

// 5 x 5: per strip of columns, the five keys of every window column are sorted once
// (shared by the five windows that contain that column), then a network that relies on
// sorted columns picks each window's median.
void median5x5(const Bitmap& source, const std::vector<Key>& keys, const Window& w, Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    const CodePlaces places = codePlaces(w);
    std::vector<std::array<Key, kStrip + 4>> sorted(5);
    std::vector<std::array<Key, kStrip>> work(25);
    for (int32_t r = 2; r + 2 < rows; ++r) {
        for (int32_t c0 = 2; c0 + 2 < cols; c0 += kStrip) {
            const int32_t width = std::min(kStrip, cols - 2 - c0);
            const auto columns = static_cast<size_t>(width) + 4; // window columns c0 - 2 .. c0 + width + 1
            for (size_t i = 0; i < 5; ++i) {
                const Key* row = keys.data() + (static_cast<size_t>(r) - 2 + i) * cols + (c0 - 2);
                std::memcpy(sorted[i].data(), row, columns * sizeof(Key));
            }
            for (const auto& pair : kSortOf5) {
                compareExchange(sorted[static_cast<size_t>(pair[0])].data(),
                                sorted[static_cast<size_t>(pair[1])].data(), static_cast<int32_t>(columns));
            }
            for (size_t column = 0; column < 5; ++column) {
                for (size_t rank = 0; rank < 5; ++rank) {
                    std::memcpy(work[5 * column + rank].data(), sorted[rank].data() + column,
                                static_cast<size_t>(width) * sizeof(Key));
                }
            }
            for (const auto& pair : kMedianOf25SortedColumns) {
                compareExchange(work[static_cast<size_t>(pair[0])].data(),
                                work[static_cast<size_t>(pair[1])].data(), width);
            }
            copyMedianPixels(source, w, places, r, c0, width, work[12].data(), result);
        }
    }
}

// Any other window size: colour keys, selection by std::nth_element.
void selectMedian(const Bitmap& source, const Window& w, Bitmap& result) {
    const int32_t rows = source.height();
    const int32_t cols = source.width();
    std::vector<ColourKey> keys(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r)
        colourKeyRow(source.row(r), cols, keys.data() + static_cast<size_t>(r) * cols);
    std::vector<ColourKey> window(static_cast<size_t>(w.count));
    for (int32_t r = w.h; r <= rows - 1 - w.h; ++r) {
        for (int32_t c = w.h; c <= cols - 1 - w.h; ++c) {
            auto next = window.begin();
            for (int32_t y = r - w.h; y <= r + w.h; ++y) {
                const ColourKey* k = keys.data() + static_cast<size_t>(y) * cols + (c - w.h);
                next = std::copy(k, k + w.span, next);
            }
            const auto middle = window.begin() + w.count / 2;
            std::nth_element(window.begin(), middle, window.end());
            const ColourKey key = *middle;
            uint8_t* out = result.row(r) + 3 * static_cast<std::ptrdiff_t>(c);
            out[1] = static_cast<uint8_t>((key >> 8) & 0xFF);
            out[2] = static_cast<uint8_t>(key & 0xFF);
            out[0] = static_cast<uint8_t>((key >> 16) - out[1] - out[2]);
        }
    }
}

int32_t medianMask(Bitmap& bitmap, int32_t size) {
    if (size < 1)
        return QRZL_NOT_APPLIED; // no window
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    Window w{};
    w.h = (size - 1) / 2;
    w.span = checkedAdd(checkedMul(2, w.h), 1);
    w.count = checkedMul(w.span, w.span);
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    const bool hasInterior = static_cast<int64_t>(w.h) <= static_cast<int64_t>(rows) - 1 - w.h &&
                             static_cast<int64_t>(w.h) <= static_cast<int64_t>(cols) - 1 - w.h;
    if (hasInterior && w.span == 3) {
        median3x3InPlace(bitmap);
        return QRZL_OK;
    }
    Bitmap result(cols, rows, 24); // border pixels come out black
    if (hasInterior) {
        if (w.span == 5) {
            median5x5(bitmap, brightnessKeys(bitmap, w.span), w, result);
        } else {
            selectMedian(bitmap, w, result);
        }
    }
    bitmap.copyPixelsFrom(result);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_MedianMask(QRZL_Bitmap* bitmap, int32_t maskSize) {
    return quarzel::bitmapOperation(bitmap,
                                    [&](quarzel::Bitmap& b) { return quarzel::medianMask(b, maskSize); });
}

} // extern "C"
