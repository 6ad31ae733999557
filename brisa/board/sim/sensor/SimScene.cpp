#include "brisa/board/sim/sensor/SimScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace brisa::sim {
namespace {

uint32_t blackHash(int x, int y) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// The noise table written twice in a row, so that any run of up to 4096 consecutive pixels
// reads one contiguous slice and the pixel loop needs no wrap-around.
const std::array<int16_t, 2 * kSceneNoiseTableSize>& noiseTable() {
    static const auto table = [] {
        std::array<int16_t, 2 * kSceneNoiseTableSize> t{};
        uint32_t s = kSceneNoiseSeed;
        for (int i = 0; i < kSceneNoiseTableSize; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            t[size_t(i)] = int16_t(int(s % 5u) - 2);
            t[size_t(i + kSceneNoiseTableSize)] = t[size_t(i)];
        }
        return t;
    }();
    return table;
}

// Black levels of a whole sensor, built once per sensor size and shared by all renders.
const std::vector<uint16_t>& blackTableShared(int width, int height) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<std::vector<uint16_t>>> tables;
    std::lock_guard lock(mutex);
    auto& slot = tables[{width, height}];
    if (!slot) {
        slot = std::make_unique<std::vector<uint16_t>>(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                (*slot)[size_t(y) * size_t(width) + size_t(x)] = uint16_t(sceneBlackLevel(x, y));
    }
    return *slot;
}

const std::vector<uint16_t>& blackTable(int width, int height) {
    // Reads come in small steps; remember the last table without taking the lock again.
    thread_local int cachedWidth = 0, cachedHeight = 0;
    thread_local const std::vector<uint16_t>* cached = nullptr;
    if (!cached || cachedWidth != width || cachedHeight != height) {
        cached = &blackTableShared(width, height);
        cachedWidth = width;
        cachedHeight = height;
    }
    return *cached;
}

// Offset so that 10-bit values from -kLutOffset upwards index the output table.
constexpr int kLutOffset = 4;
constexpr int kLutSize = 1024 + 2 * kLutOffset;

// Output byte of a 10-bit sensor value through pixel path `path` (paths 4 and 6 are test
// patterns and never use this table).
std::array<uint8_t, kLutSize> pathTable(int path) {
    std::array<uint8_t, kLutSize> lut{};
    for (int i = 0; i < kLutSize; ++i) {
        const int v = std::clamp(i - kLutOffset, 0, 1023);
        int out;
        switch (path) {
        case 1:
            out = std::min(255, v);
            break;
        case 2:
            out = std::min(255, v >> 1);
            break;
        default:
            out = v >> 2;
            break;
        }
        lut[size_t(i)] = uint8_t(out);
    }
    return lut;
}

const std::array<uint8_t, kLutSize>& lutFor(int path) {
    static const std::array<std::array<uint8_t, kLutSize>, 8> tables = [] {
        std::array<std::array<uint8_t, kLutSize>, 8> t{};
        for (int p = 0; p < 8; ++p)
            t[size_t(p)] = pathTable(p);
        return t;
    }();
    return tables[size_t(std::clamp(path, 0, 7))];
}

struct Objects {
    double spotX = 0, spotY = 0;
    double markerX = 0, markerY = 0, ux = 1, uy = 0;
    int spotX0 = 0, spotX1 = -1, spotY0 = 0, spotY1 = -1;
    int markX0 = 0, markX1 = -1, markY0 = 0, markY1 = -1;
};

Objects computeObjects(const SceneFrame& f) {
    Objects o;
    sceneSpotCentre(f.timeMicros, f.sensorWidth, f.sensorHeight, o.spotX, o.spotY);
    o.spotX0 = int(std::floor(o.spotX)) - kSceneSpotRadius;
    o.spotX1 = int(std::ceil(o.spotX)) + kSceneSpotRadius;
    o.spotY0 = int(std::floor(o.spotY)) - kSceneSpotRadius;
    o.spotY1 = int(std::ceil(o.spotY)) + kSceneSpotRadius;
    o.markerX = f.sensorWidth * 3 / 4;
    o.markerY = f.sensorHeight / 4;
    const double a = sceneMarkerAngle(f.timeMicros);
    o.ux = std::cos(a);
    o.uy = -std::sin(a); // image rows grow downwards
    const int reach = kSceneMarkerHalfLength + kSceneMarkerHalfWidth + 1;
    o.markX0 = int(o.markerX) - reach;
    o.markX1 = int(o.markerX) + reach;
    o.markY0 = int(o.markerY) - reach;
    o.markY1 = int(o.markerY) + reach;
    return o;
}

// Black level plus noise through the pixel path's bit selection. This loop is where read-out
// time goes, so it is written for the vectoriser (GCC only vectorises it fully at -O3) on
// 16-bit lanes, and GCC also builds an AVX2 copy chosen at load time where the processor has
// it (about 2.5 times the default SSE2 speed). 16 bits are exact: a black level from 2047 up
// gives 255 for every shift either way, and the noise table stays within a few units.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(KESTRYL_NO_CLONES)
__attribute__((optimize("O3"), target_clones("avx2", "default")))
#elif defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O3")))
#endif
void renderBackground(const uint16_t* black, const int16_t* noise, int shift, int n, uint8_t* out) {
    for (int i = 0; i < n; ++i) {
        const uint16_t level = black[i] < 2047 ? black[i] : 2047;
        auto v = int16_t(int16_t(level) + noise[i]);
        v = v < 0 ? int16_t(0) : v;
        v = int16_t(v >> shift);
        out[i] = uint8_t(v > 255 ? 255 : v);
    }
}

Objects placeObjects(const SceneFrame& f) {
    thread_local uint64_t cachedTime = ~0ull;
    thread_local int cachedWidth = 0, cachedHeight = 0;
    thread_local Objects cached;
    if (cachedTime != f.timeMicros || cachedWidth != f.sensorWidth || cachedHeight != f.sensorHeight) {
        cached = computeObjects(f);
        cachedTime = f.timeMicros;
        cachedWidth = f.sensorWidth;
        cachedHeight = f.sensorHeight;
    }
    return cached;
}

// Colour weight of an object at sensor pixel (x, y) for an RGGB mosaic.
double channelWeight(bool colour, int x, int y, double r, double g, double b) {
    if (!colour)
        return 1.0;
    const bool evenRow = (y & 1) == 0, evenCol = (x & 1) == 0;
    if (evenRow && evenCol)
        return r;
    if (!evenRow && !evenCol)
        return b;
    return g;
}

// Share of pixel (x, y)'s area, the unit square around its centre, that the marker covers. A
// hard-edged bar would move its edge pixels in whole steps as it turns, which no tracker can
// follow below a pixel; a real lens and sensor integrate over the pixel. Pixels whose centre lies
// farther than half a diagonal from an edge are wholly in or out; the edge pixels are sampled.
inline constexpr int kMarkerSubsamples = 16;

double markerCoverage(const Objects& o, int x, int y) {
    const auto alongAndAcross = [&](double px, double py, double& along, double& across) {
        const double mx = px - o.markerX, my = py - o.markerY;
        along = std::abs(mx * o.ux + my * o.uy);
        across = std::abs(-mx * o.uy + my * o.ux);
    };
    constexpr double halfDiagonal = 0.70711;
    double along = 0, across = 0;
    alongAndAcross(x, y, along, across);
    if (along > kSceneMarkerHalfLength + halfDiagonal || across > kSceneMarkerHalfWidth + halfDiagonal)
        return 0.0;
    if (along < kSceneMarkerHalfLength - halfDiagonal && across < kSceneMarkerHalfWidth - halfDiagonal)
        return 1.0;
    int inside = 0;
    for (int j = 0; j < kMarkerSubsamples; ++j) {
        const double py = y - 0.5 + (j + 0.5) / kMarkerSubsamples;
        for (int i = 0; i < kMarkerSubsamples; ++i) {
            const double px = x - 0.5 + (i + 0.5) / kMarkerSubsamples;
            alongAndAcross(px, py, along, across);
            if (along <= kSceneMarkerHalfLength && across <= kSceneMarkerHalfWidth)
                ++inside;
        }
    }
    return double(inside) / (kMarkerSubsamples * kMarkerSubsamples);
}

double objectSignal(const SceneFrame& f, const Objects& o, int x, int y) {
    double s = 0;
    const double dx = x - o.spotX, dy = y - o.spotY;
    const double d2 = dx * dx + dy * dy, r2 = double(kSceneSpotRadius) * kSceneSpotRadius;
    if (d2 < r2)
        s += kSceneSpotPeak * (1.0 - d2 / r2) * channelWeight(f.colour, x, y, 1.0, 1.0, 1.0);
    const double coverage = markerCoverage(o, x, y);
    if (coverage > 0)
        s += kSceneMarkerLevel * coverage * channelWeight(f.colour, x, y, 1.0, 0.5, 0.25);
    return s;
}

} // namespace

int sceneBlackLevel(int x, int y) {
    return kSceneBlackBase + int(blackHash(x, y) % uint32_t(kSceneBlackSpread));
}

int sceneNoise(uint32_t frameNumber, int sensorWidth, int x, int y) {
    const uint32_t p = uint32_t(y) * uint32_t(sensorWidth) + uint32_t(x);
    return noiseTable()[(p + frameNumber * kSceneNoiseFrameStride) & (kSceneNoiseTableSize - 1)];
}

void sceneSpotCentre(uint64_t timeMicros, int sensorWidth, int sensorHeight, double& x, double& y) {
    const double tau = double(timeMicros % kSceneMotionCycleMicros) / 1e6;
    x = sensorWidth / 512.0 * (48.0 + 160.0 * tau + 120.0 * tau * tau);
    y = sensorHeight / 512.0 * (96.0 + 320.0 * tau);
}

double sceneMarkerAngle(uint64_t timeMicros) {
    return 2.0 * std::numbers::pi * double(timeMicros % kSceneMarkerTurnMicros) /
           double(kSceneMarkerTurnMicros);
}

void renderScenePixels(const SceneFrame& f, size_t firstPixel, size_t count, uint8_t* out) {
    const size_t total = f.pixelCount();
    if (f.width() <= 0 || f.height() <= 0 || firstPixel >= total)
        return;
    count = std::min(count, total - firstPixel);
    const size_t w = size_t(f.width());
    const size_t W = size_t(f.sensorWidth);
    const bool testPattern = f.pixelPath == 4 || f.pixelPath == 6;
    const auto& black = blackTable(f.sensorWidth, f.sensorHeight);
    const auto& noise = noiseTable();
    const auto& lut = lutFor(f.pixelPath);
    const uint32_t noiseOffset = f.frameNumber * kSceneNoiseFrameStride;
    const double factor = (f.gain + 1) / 5.0 * std::clamp(f.exposurePermille, 0, 1000) / 1000.0;
    const Objects objects = placeObjects(f);

    size_t done = 0;
    while (done < count) {
        const size_t streamIndex = firstPixel + done;
        const int row = int(streamIndex / w);
        const int col0 = int(streamIndex % w);
        const int col1 = int(std::min(w, size_t(col0) + (count - done))); // exclusive
        const int y = f.top + row;
        uint8_t* dst = out + done;
        if (testPattern) {
            for (int c = col0; c < col1; ++c) {
                const bool odd = ((f.left + c) & 1) != 0;
                dst[c - col0] = (f.pixelPath == 6 && odd) ? f.testValueB : f.testValueA;
            }
        } else {
            const uint16_t* blackRow = black.data() + size_t(y) * W + size_t(f.left);
            const uint32_t rowBase = uint32_t(size_t(y) * W + size_t(f.left)) + noiseOffset;
            // Paths 0, 3, 5 and 7 keep the top 8 of 10 bits, path 2 one bit more, path 1 the low 8.
            const int shift = f.pixelPath == 1 ? 0 : (f.pixelPath == 2 ? 1 : 2);
            renderBackground(blackRow + col0,
                             noise.data() + ((rowBase + uint32_t(col0)) & (kSceneNoiseTableSize - 1)), shift,
                             col1 - col0, dst);
            // Objects only touch a few rows; draw them over the background.
            const bool inSpot = y >= objects.spotY0 && y <= objects.spotY1;
            const bool inMarker = y >= objects.markY0 && y <= objects.markY1;
            if (inSpot || inMarker) {
                const int x0 =
                    std::min(inSpot ? objects.spotX0 : 1 << 30, inMarker ? objects.markX0 : 1 << 30);
                const int x1 = std::max(inSpot ? objects.spotX1 : -1, inMarker ? objects.markX1 : -1);
                const int c0 = std::max(col0, x0 - f.left), c1 = std::min(col1, x1 - f.left + 1);
                for (int c = c0; c < c1; ++c) {
                    const int x = f.left + c;
                    const double s = objectSignal(f, objects, x, y);
                    if (s <= 0)
                        continue;
                    const int v = blackRow[c] + noise[(rowBase + uint32_t(c)) & (kSceneNoiseTableSize - 1)] +
                                  int(s * factor);
                    dst[c - col0] = lut[size_t(std::clamp(v, 0, 1023) + kLutOffset)];
                }
            }
        }
        done += size_t(col1 - col0);
    }

    // The frame-number code is burnt in after the pixel path, so it survives every setting.
    for (size_t i = firstPixel; i < std::min<size_t>(firstPixel + count, kFrameCodePixels); ++i) {
        const uint32_t bit = i < 32 ? (f.frameNumber >> i) & 1u : (~f.frameNumber >> (i - 32)) & 1u;
        out[i - firstPixel] = bit ? 255 : 0;
    }
}

bool decodeFrameCode(const uint8_t* pixels, size_t count, uint32_t& frameNumber) {
    if (count < size_t(kFrameCodePixels))
        return false;
    uint32_t value = 0, complement = 0;
    for (int i = 0; i < 32; ++i) {
        if (pixels[i] > 127)
            value |= 1u << i;
        if (pixels[32 + i] > 127)
            complement |= 1u << i;
    }
    if (value != ~complement)
        return false;
    frameNumber = value;
    return true;
}

} // namespace brisa::sim
