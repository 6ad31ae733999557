#include "virklink/display/ColourReconstruction.h"

#include "virklink/display/HotLoop.h"

#include <algorithm>

namespace display {

namespace {

inline int32_t clampByte(int32_t v) {
    return std::clamp(v, 0, 255);
}

// Column parity of the red or blue pixels in a row (the "non-green" columns).
inline int32_t nonGreenParity(int32_t row, int32_t bayerPhase) {
    const int32_t redParity = bayerPhase == 1 ? 0 : 1;
    return (row & 1) == 0 ? redParity : 1 - redParity;
}

// Mean green of the direct neighbours inside the image; used on the border only.
uint8_t borderGreen(const Plane8& m, int32_t r, int32_t c) {
    int32_t sum = 0;
    int32_t count = 0;
    if (r > 0) {
        sum += m.row(r - 1)[c];
        ++count;
    }
    if (c > 0) {
        sum += m.row(r)[c - 1];
        ++count;
    }
    if (c + 1 < m.width) {
        sum += m.row(r)[c + 1];
        ++count;
    }
    if (r + 1 < m.height) {
        sum += m.row(r + 1)[c];
        ++count;
    }
    // A 1 x 1 image has no neighbour at all.
    return static_cast<uint8_t>(count > 0 ? std::min(255, sum / count) : 0);
}

// Mean of the differences at the given neighbour offsets that lie inside the image.
template <std::size_t N>
int32_t meanDifference(const Plane<int16_t>& d, int32_t r, int32_t c, const int32_t (&offsets)[N][2]) {
    int32_t sum = 0;
    int32_t count = 0;
    for (const auto& o : offsets) {
        const int32_t rr = r + o[0];
        const int32_t cc = c + o[1];
        if (rr >= 0 && rr < d.height && cc >= 0 && cc < d.width) {
            sum += d.row(rr)[cc];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

constexpr int32_t kDiagonals[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr int32_t kLeftRight[2][2] = {{0, -1}, {0, 1}};
constexpr int32_t kAboveBelow[2][2] = {{-1, 0}, {1, 0}};

// Red, green, blue of one pixel before the transfer, with every neighbour checked.
void borderPixel(const Plane8& m, const Plane8& g, const Plane<int16_t>& d, int32_t r, int32_t c,
                 int32_t phase, int32_t& red, int32_t& green, int32_t& blue) {
    green = g.row(r)[c];
    const MosaicColour here = mosaicColourAt(r, c, phase);
    const bool redRow = (r & 1) == 0;
    switch (here) {
    case MosaicColour::Red:
        red = m.row(r)[c];
        blue = green - meanDifference(d, r, c, kDiagonals);
        break;
    case MosaicColour::Blue:
        blue = m.row(r)[c];
        red = green - meanDifference(d, r, c, kDiagonals);
        break;
    case MosaicColour::Green:
        if (redRow) {
            red = green - meanDifference(d, r, c, kLeftRight);
            blue = green - meanDifference(d, r, c, kAboveBelow);
        } else {
            blue = green - meanDifference(d, r, c, kLeftRight);
            red = green - meanDifference(d, r, c, kAboveBelow);
        }
        break;
    }
    red = clampByte(red);
    blue = clampByte(blue);
}

struct TransferTables {
    // White balance followed by gamma, for the common case without chroma.
    std::array<uint8_t, 256> red{};
    std::array<uint8_t, 256> green{};
    std::array<uint8_t, 256> blue{};
};

TransferTables fuseTables(const ColourTransfer& t) {
    TransferTables out;
    for (std::size_t i = 0; i < 256; ++i) {
        out.red[i] = t.gamma[static_cast<std::size_t>(clampByte(t.whiteBalance->tables[0][i]))];
        out.green[i] = t.gamma[static_cast<std::size_t>(clampByte(t.whiteBalance->tables[1][i]))];
        out.blue[i] = t.gamma[static_cast<std::size_t>(clampByte(t.whiteBalance->tables[2][i]))];
    }
    return out;
}

// Writes one pixel through white balance and gamma (fused tables): the case without chroma.
struct FusedWriter {
    const TransferTables* tables;
    void operator()(uint8_t* out, int32_t r, int32_t g, int32_t b) const {
        const uint8_t blue = tables->blue[static_cast<std::size_t>(b)];
        const uint8_t green = tables->green[static_cast<std::size_t>(g)];
        const uint8_t red = tables->red[static_cast<std::size_t>(r)];
        out[0] = blue;
        out[1] = green;
        out[2] = red;
    }
};

// White balance, chroma, then gamma.
struct ChromaWriter {
    const ColourTransfer* transfer;
    void operator()(uint8_t* out, int32_t r, int32_t g, int32_t b) const {
        const auto& wb = transfer->whiteBalance->tables;
        r = clampByte(wb[0][static_cast<std::size_t>(r)]);
        g = clampByte(wb[1][static_cast<std::size_t>(g)]);
        b = clampByte(wb[2][static_cast<std::size_t>(b)]);
        transfer->chroma.apply(r, g, b);
        out[0] = transfer->gamma[static_cast<std::size_t>(b)];
        out[1] = transfer->gamma[static_cast<std::size_t>(g)];
        out[2] = transfer->gamma[static_cast<std::size_t>(r)];
    }
};

// Candidate red/blue values of one interior row for columns 1..w-2: the diagonal colour of a
// red or blue pixel, and the row's and the column's colour of a green pixel. A separate function
// with restrict parameters so the compiler knows the rows do not overlap and vectorises.
DISPLAY_HOT_LOOP void rowCandidates(const uint8_t* __restrict g, const int16_t* __restrict dAbove,
                                    const int16_t* __restrict dHere, const int16_t* __restrict dBelow,
                                    int32_t w, int16_t* __restrict other, int16_t* __restrict fromRow,
                                    int16_t* __restrict fromColumn) {
    // Differences lie in -255..255, so every intermediate fits 16 bits: eight lanes per vector.
    const auto clamp16 = [](int16_t v) { return std::min<int16_t>(std::max<int16_t>(v, 0), 255); };
    for (int32_t c = 1; c + 1 < w; ++c) {
        const auto G = static_cast<int16_t>(g[c]);
        const auto diagonal =
            static_cast<int16_t>(dAbove[c - 1] + dAbove[c + 1] + dBelow[c - 1] + dBelow[c + 1]);
        const auto sideways = static_cast<int16_t>(dHere[c - 1] + dHere[c + 1]);
        const auto upDown = static_cast<int16_t>(dAbove[c] + dBelow[c]);
        other[c] = clamp16(static_cast<int16_t>(G - static_cast<int16_t>(diagonal / 4)));
        fromRow[c] = clamp16(static_cast<int16_t>(G - static_cast<int16_t>(sideways / 2)));
        fromColumn[c] = clamp16(static_cast<int16_t>(G - static_cast<int16_t>(upDown / 2)));
    }
}

// One smoothed row from the three unsmoothed rows around it; the first and last pixels stay.
DISPLAY_HOT_LOOP void smoothRow(const uint8_t* __restrict above, const uint8_t* __restrict here,
                                const uint8_t* __restrict below, uint16_t* __restrict columnSums,
                                uint8_t* __restrict out, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
        columnSums[x] = static_cast<uint16_t>(above[x] + here[x] + below[x]);
    }
    for (int32_t x = 1; x + 1 < w; ++x) {
        out[x] = static_cast<uint8_t>((columnSums[x - 1] + columnSums[x] + columnSums[x + 1]) / 9);
    }
}

DISPLAY_HOT_LOOP void differenceRow(const uint8_t* __restrict g, const uint8_t* __restrict m,
                                    int16_t* __restrict d, int32_t w) {
    for (int32_t c = 0; c < w; ++c) {
        d[c] = static_cast<int16_t>(g[c] - m[c]);
    }
}

// Green plane of an interior row for columns 1..w-2: the mosaic value at green columns, the
// mean of the four direct neighbours at the others (where `colourMask` is 0xFF). Both are
// computed for every column and one is picked by the mask, so the loop vectorises.
DISPLAY_HOT_LOOP void greenInteriorRow(const uint8_t* __restrict above, const uint8_t* __restrict m,
                                       const uint8_t* __restrict below, const uint8_t* __restrict colourMask,
                                       uint8_t* __restrict out, int32_t w) {
    for (int32_t c = 1; c + 1 < w; ++c) {
        const auto mean = static_cast<uint8_t>((above[c] + m[c - 1] + m[c + 1] + below[c]) >> 2);
        out[c] = static_cast<uint8_t>((mean & colourMask[c]) | (m[c] & ~colourMask[c]));
    }
}

template <typename Writer>
void colourDifferenceRows(const Plane8& mosaic, const Plane8& green, const Plane<int16_t>& D,
                          int32_t bayerPhase, QImage& display, const Writer& write,
                          RowHistogramCounter& counter) {
    const int32_t w = mosaic.width;
    const int32_t h = mosaic.height;
    std::vector<int16_t> rowScratch(3 * static_cast<std::size_t>(w));
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* out = display.scanLine(r);
        const bool interiorRow = r > 0 && r + 1 < h;
        if (!interiorRow) {
            for (int32_t c = 0; c < w; ++c) {
                int32_t red = 0, grn = 0, blu = 0;
                borderPixel(mosaic, green, D, r, c, bayerPhase, red, grn, blu);
                write(out + 3 * c, red, grn, blu);
            }
            counter.addRow(out);
            continue;
        }
        // Interior row: the first and last columns take the checked path, the rest have all
        // eight neighbours.
        const uint8_t* m = mosaic.row(r);
        const uint8_t* g = green.row(r);
        const int16_t* dAbove = D.row(r - 1);
        const int16_t* dHere = D.row(r);
        const int16_t* dBelow = D.row(r + 1);
        const bool redRow = (r & 1) == 0;
        const int32_t colourParity = nonGreenParity(r, bayerPhase);
        for (int32_t c = 0; c < w; c += std::max(1, w - 1)) { // column 0 and, if different, w - 1
            int32_t red = 0, grn = 0, blu = 0;
            borderPixel(mosaic, green, D, r, c, bayerPhase, red, grn, blu);
            write(out + 3 * c, red, grn, blu);
        }
        // Candidate values for every column, computed over whole rows so the loops vectorise;
        // each pixel then takes the ones its mosaic colour needs.
        int16_t* other = rowScratch.data(); // colour pixel: the diagonal colour
        int16_t* fromRow = other + w;       // green pixel: the row's colour
        int16_t* fromColumn = fromRow + w;  // green pixel: the column's colour
        rowCandidates(g, dAbove, dHere, dBelow, w, other, fromRow, fromColumn);
        // Red (red row) or blue (blue row) pixel: its own value and the diagonal colour.
        const auto colourPixel = [&](int32_t c) {
            const int32_t own = m[c];
            write(out + 3 * c, redRow ? own : other[c], g[c], redRow ? other[c] : own);
        };
        // Green pixel: the row's colour left and right, the other colour above and below.
        const auto greenPixel = [&](int32_t c) {
            write(out + 3 * c, redRow ? fromRow[c] : fromColumn[c], g[c],
                  redRow ? fromColumn[c] : fromRow[c]);
        };
        // Pixels alternate, so take them in pairs whose kinds are known.
        int32_t c = 1;
        if ((c & 1) != colourParity) {
            if (c + 1 < w) {
                greenPixel(c);
            }
            ++c;
        }
        for (; c + 2 < w; c += 2) {
            colourPixel(c);
            greenPixel(c + 1);
        }
        if (c + 1 < w) {
            colourPixel(c);
        }
        // Counted while the row is still in the first-level cache.
        counter.addRow(out);
    }
}

} // namespace

void buildGreenPlane(const Plane8& mosaic, int32_t bayerPhase, Plane8& green) {
    const int32_t w = mosaic.width;
    const int32_t h = mosaic.height;
    green.resize(w, h);
    // 0xFF at even columns; read from offset 1 it marks the odd ones.
    std::vector<uint8_t> evenColumns(static_cast<std::size_t>(w) + 1);
    for (std::size_t c = 0; c < evenColumns.size(); c += 2) {
        evenColumns[c] = 0xFF;
    }
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* m = mosaic.row(r);
        uint8_t* out = green.row(r);
        const bool interiorRow = r > 0 && r + 1 < h;
        if (interiorRow && w >= 3) {
            const uint8_t* colourMask = evenColumns.data() + nonGreenParity(r, bayerPhase);
            greenInteriorRow(mosaic.row(r - 1), m, mosaic.row(r + 1), colourMask, out, w);
            for (int32_t c = 0; c < w; c += w - 1) { // the first and last columns
                out[c] = (c & 1) == nonGreenParity(r, bayerPhase) ? borderGreen(mosaic, r, c) : m[c];
            }
            continue;
        }
        std::copy(m, m + w, out);
        const uint8_t* above = interiorRow ? mosaic.row(r - 1) : nullptr;
        const uint8_t* below = interiorRow ? mosaic.row(r + 1) : nullptr;
        for (int32_t c = nonGreenParity(r, bayerPhase); c < w; c += 2) {
            if (interiorRow && c > 0 && c + 1 < w) {
                out[c] = static_cast<uint8_t>((above[c] + m[c - 1] + m[c + 1] + below[c]) >> 2);
            } else {
                out[c] = borderGreen(mosaic, r, c);
            }
        }
    }
}

void smoothGreenPlane(Plane8& green, Plane8& scratch) {
    const int32_t w = green.width;
    const int32_t h = green.height;
    if (w < 3 || h < 3) {
        return; // every pixel is a border pixel
    }
    scratch = green;
    std::vector<uint16_t> columnSums(static_cast<std::size_t>(w));
    for (int32_t r = 1; r + 1 < h; ++r) {
        smoothRow(scratch.row(r - 1), scratch.row(r), scratch.row(r + 1), columnSums.data(), green.row(r), w);
    }
}

void reconstructColour(const Plane8& mosaic, const Plane8& green, int32_t bayerPhase,
                       const ColourTransfer& transfer, QImage& display, Plane<int16_t>& differences,
                       Histograms& histograms) {
    const int32_t w = mosaic.width;
    const int32_t h = mosaic.height;
    differences.resize(w, h);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* m = mosaic.row(r);
        const uint8_t* g = green.row(r);
        differenceRow(g, m, differences.row(r), w);
    }

    RowHistogramCounter counter(w);
    if (transfer.chroma.isIdentity()) {
        const TransferTables fused = fuseTables(transfer);
        colourDifferenceRows(mosaic, green, differences, bayerPhase, display, FusedWriter{&fused}, counter);
    } else {
        colourDifferenceRows(mosaic, green, differences, bayerPhase, display, ChromaWriter{&transfer},
                             counter);
    }
    counter.finish(histograms);
}

void blockColour(const Plane8& mosaic, int32_t bayerPhase, const WhiteBalanceState& whiteBalance,
                 QImage& image) {
    const auto& tables = whiteBalance.tables;
    const int32_t w = mosaic.width;
    const int32_t h = mosaic.height;
    const bool phaseOne = bayerPhase == 1;
    for (int32_t r = 0; r + 1 < h; r += 2) {
        const uint8_t* top = mosaic.row(r);
        const uint8_t* bottom = mosaic.row(r + 1);
        uint8_t* out0 = image.scanLine(r);
        uint8_t* out1 = image.scanLine(r + 1);
        for (int32_t c = 0; c + 1 < w; c += 2) {
            const int32_t red = phaseOne ? top[c] : top[c + 1];
            const int32_t blue = phaseOne ? bottom[c + 1] : bottom[c];
            const int32_t green = phaseOne ? (top[c + 1] + bottom[c]) / 2 : (top[c] + bottom[c + 1]) / 2;
            const auto b = static_cast<uint8_t>(clampByte(tables[2][static_cast<std::size_t>(blue)]));
            const auto g = static_cast<uint8_t>(clampByte(tables[1][static_cast<std::size_t>(green)]));
            const auto rr = static_cast<uint8_t>(clampByte(tables[0][static_cast<std::size_t>(red)]));
            for (uint8_t* px : {out0 + 3 * c, out0 + 3 * c + 3, out1 + 3 * c, out1 + 3 * c + 3}) {
                px[0] = b;
                px[1] = g;
                px[2] = rr;
            }
        }
    }
}

} // namespace display
