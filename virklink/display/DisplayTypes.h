#pragma once
// Plain records the display pipeline works on. They mirror the camera object's display fields so
// the pipeline can be driven (and tested) without a camera: the camera model copies its fields in,
// runs the pipeline and reads the images back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;

namespace display {

// Camera states the overlay and the image trigger look at.
inline constexpr int32_t kStateView = 1;
inline constexpr int32_t kStateArm = 2;

// Inclusive sensor coordinates, as the camera keeps its AOI.
struct AoiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;

    int32_t width() const { return right - left + 1; }
    int32_t height() const { return bottom - top + 1; }
};

// Auto-exposure and image-trigger rectangles: right and bottom are exclusive (the area is
// (right - left) x (bottom - top)); left = -1 means "no region".
struct Region {
    int32_t left = -1;
    int32_t top = -1;
    int32_t right = -1;
    int32_t bottom = -1;

    bool isSet() const { return left >= 0; }
};

// Colour layout of the sensor. Red always sits on even rows; the phase picks its column.
struct SensorLayout {
    bool isColour = false;
    int32_t bayerPhase = 1; // 1: red at (even, even); 0: red at (even, odd)
};

enum class MosaicColour : uint8_t { Red = 0, Green = 1, Blue = 2 };

// Which colour the mosaic carries at AOI position (row, col).
inline MosaicColour mosaicColourAt(int32_t row, int32_t col, int32_t bayerPhase) {
    const int32_t redColumnParity = bayerPhase == 1 ? 0 : 1;
    const bool sameParityAsRed = (col & 1) == redColumnParity;
    if ((row & 1) == 0) {
        return sameParityAsRed ? MosaicColour::Red : MosaicColour::Green;
    }
    return sameParityAsRed ? MosaicColour::Green : MosaicColour::Blue;
}

// White balance: the mode, its levels and the three tables built from them.
struct WhiteBalanceState {
    int32_t mode = 4;                                   // 0..5, 4 = measured means
    std::array<int32_t, 3> customLevels{255, 255, 255}; // red, green, blue (mode 5)
    std::array<int32_t, 3> measuredMeans{1, 1, 1};      // red, green, blue (mode 4)
    std::array<int16_t, 3> referenceLevels{255, 255, 255};
    std::array<std::array<int32_t, 256>, 3> tables{}; // red, green, blue
    bool tablesValid = false;

    // Setting a mode always forces the tables to be rebuilt by the next conversion.
    void setMode(int32_t newMode) {
        mode = newMode;
        tablesValid = false;
    }
};

// The display settings the conversion reads (camera fields plus the registry switch).
struct DisplaySettings {
    bool subtractBlack = false;
    bool useHostBlack = false;
    int32_t blackMinimum = 0;
    bool smoothColour = true;
    bool speedBoost = false;
    int32_t gamma = 0;            // 0..3
    int32_t chroma = 100;         // percent, 0..200 in steps of 25
    int32_t enhance = 2;          // 0..4
    int32_t rotation = 0;         // 0, 90, 180, 270
    int32_t outputSize = 0;       // 0, 1..4, 11..14
    bool ignoreUpscaling = false; // registry IgnoreUpscaling
};

struct Histograms {
    std::array<int32_t, 256> red{};
    std::array<int32_t, 256> green{};
    std::array<int32_t, 256> blue{};
    std::array<int32_t, 256> luminance{};
};

// One fetched frame. The pixel array is borrowed for the duration of the call.
struct FrameInput {
    const uint8_t* pixels = nullptr;
    std::size_t size = 0;        // bytes in the pixel array
    std::size_t pixelOffset = 0; // 384 for a VIRK live frame, 0 for file, Genie and Optronis frames
    AoiRect aoi;
    // Full-sensor black images in Format_BGR888, may be null. Sensor positions they do not cover
    // (or an image of another format) subtract nothing.
    const QImage* blackReference = nullptr;
    const QImage* hostBlack = nullptr;
};

// A single-channel 8-bit (or wider) plane, row-major without padding.
template <typename T> struct Plane {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<T> values;

    void resize(int32_t w, int32_t h) {
        width = w;
        height = h;
        values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    }
    T* row(int32_t r) {
        return values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    }
    const T* row(int32_t r) const {
        return values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    }
};

using Plane8 = Plane<uint8_t>;

} // namespace display
