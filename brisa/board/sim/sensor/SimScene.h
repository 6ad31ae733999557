#pragma once
// The simulated sensor's scene: a deterministic picture computed from the absolute sensor
// frame number and the frame's time. Every constant here is documented in docs/sim-scene.md
// so that tests can compute the ground truth of any pixel independently.

#include <cstddef>
#include <cstdint>

namespace brisa::sim {

// Scene constants (see docs/sim-scene.md).
inline constexpr uint32_t kSceneNoiseSeed = 0x4B455354u; // xorshift32 seed of the noise table
inline constexpr int kSceneNoiseTableSize = 4096;
inline constexpr uint32_t kSceneNoiseFrameStride = 1237;       // noise table offset per frame number
inline constexpr int kSceneBlackBase = 8;                      // 10-bit black level
inline constexpr int kSceneBlackSpread = 24;                   // fixed-pattern spread, 10-bit units
inline constexpr uint64_t kSceneMotionCycleMicros = 1'000'000; // spot motion restarts every second
inline constexpr uint64_t kSceneMarkerTurnMicros = 4'000'000;  // marker makes one turn in 4 s
inline constexpr int kSceneSpotRadius = 8;
inline constexpr int kSceneSpotPeak = 900;
inline constexpr int kSceneMarkerHalfLength = 40;
inline constexpr int kSceneMarkerHalfWidth = 2;
inline constexpr int kSceneMarkerLevel = 700;
inline constexpr int kFrameCodePixels = 64; // frame number bits, then their complement

// Everything that decides the pixels of one frame.
struct SceneFrame {
    uint32_t frameNumber = 0; // absolute sensor frame number
    uint64_t timeMicros = 0;  // sensor time of the frame
    int sensorWidth = 512;
    int sensorHeight = 512;
    int top = 0, left = 0, bottom = 511, right = 511; // area of interest, inclusive
    int gain = 4;                                     // 0..7, 4 is unity
    int exposurePermille = 1000;                      // shutter / frame period, 0..1000
    int pixelPath = 3;                                // image FPGA pixel path select 0..7
    uint8_t testValueA = 0, testValueB = 0;           // pixel paths 4 and 6
    bool colour = false;                              // RGGB mosaic

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    size_t pixelCount() const { return size_t(width()) * size_t(height()); }
};

// Fixed-pattern black offset of sensor pixel (x, y), 10-bit units.
int sceneBlackLevel(int x, int y);
// Noise added to sensor pixel (x, y) of frame `frameNumber`, 10-bit units (-2..2).
int sceneNoise(uint32_t frameNumber, int sensorWidth, int x, int y);
// Spot centre in sensor pixels at time t.
void sceneSpotCentre(uint64_t timeMicros, int sensorWidth, int sensorHeight, double& x, double& y);
// Marker angle in radians (counter-clockwise on screen) at time t.
double sceneMarkerAngle(uint64_t timeMicros);

// Renders pixels [firstPixel, firstPixel + count) of the frame's row-major AOI pixel stream.
// Thread-safe: only reads shared tables that are built once.
void renderScenePixels(const SceneFrame& frame, size_t firstPixel, size_t count, uint8_t* out);

// Reads the frame number back from the code at the start of a pixel stream; false when the
// code is not intact (a frame the sensor never wrote, or corrupted pixels).
bool decodeFrameCode(const uint8_t* pixels, size_t count, uint32_t& frameNumber);

} // namespace brisa::sim
