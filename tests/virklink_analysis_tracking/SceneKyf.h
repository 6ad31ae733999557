#pragma once
// KYF recordings of the simulated sensor's scene (docs/sim-scene.md), rendered frame by frame by
// the scene code the simulated camera itself uses and written by the application's KYF writer,
// and the scene's ground truth in the tracking points' coordinates (pixel (i, j) covers
// [i, i + 1) x [j, j + 1), so a pixel's centre lies at i + 0.5).

#include <cstdint>
#include <string>

struct SceneKyf {
    int sensorWidth = 512, sensorHeight = 512; // model "02" (512 x 512) or "03" style sizes
    int fps = 100;
    int frames = 100; // frames 0 .. frames - 1, frame k at k / fps seconds

    uint64_t TimeMicros(int frame) const { return uint64_t(frame) * 1'000'000u / uint64_t(fps); }
    // "" on success, else the writer's error.
    std::string Write(const std::string& path) const;

    // Ground truth at frame k.
    void SpotCentre(int frame, double& x, double& y) const;
    void MarkerCentre(double& x, double& y) const;
    void MarkerEnd(int frame, double& x, double& y) const;
    // Spot acceleration along x, pixels / s².
    double SpotAccelerationX() const { return sensorWidth / 512.0 * 240.0; }
};
