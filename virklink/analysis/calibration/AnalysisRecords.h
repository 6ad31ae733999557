#pragma once
// What the measuring tools keep per item beside the camera's AnalysisState (calibration): the
// grid settings, the reticle file name and the manual-tracking records. Kept in a table keyed by
// the item so the camera records stay as the camera layer defines them; the table entry lives
// until ForgetItem (the main window's ItemClosing).
//
// Threading: GUI thread only.

#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class TBaseCamera;

namespace calibration {

// One point of a manual-tracking (reticle) record; x and y NaN while the point is not set.
struct RetPoint {
    int32_t index = 0;
    float x = std::numeric_limits<float>::quiet_NaN();
    float y = std::numeric_limits<float>::quiet_NaN();
    int32_t red = 0, green = 0, blue = 0; // the image's colour at the point
};

// The reticle points of one frame (248 bytes in the record layout, see Reticle.h).
struct RetFrame {
    static constexpr int kPoints = 10;
    int32_t frame = 0;
    float time = -0.0f; // seconds; -0.0 until a point is set
    std::array<RetPoint, kPoints> points = [] {
        std::array<RetPoint, kPoints> p{};
        for (int i = 0; i < kPoints; ++i)
            p[static_cast<size_t>(i)].index = i;
        return p;
    }();
};

// The measuring grid drawn over the main image.
struct TGridSettings {
    bool On = false;
    int32_t Type = 0;                     // 0 "X", 1 "Y", 2 "X and Y", 3 "Polar"
    int32_t Frequency = 10;               // line spacing in scale units
    float Rotation = 0.0f;                // degrees
    float OriginX = 0.0f, OriginY = 0.0f; // image point the lines pass through
};

struct TItemAnalysis {
    // The measurement origin of the tracking results (image point, "Place Origin"); 0, 0 = none.
    float OriginX = 0.0f, OriginY = 0.0f;
    TGridSettings Grid;
    QString ReticleFile; // where "Save File" writes the reticle records
    // Manual tracking records, at most one per frame, sorted by frame number.
    std::vector<RetFrame> Reticle;
};

// The entry of `item`, created on first use.
TItemAnalysis& ItemAnalysis(const TBaseCamera* item);
// The entry of `item` for reading: an item without one has the initial settings (nothing is
// created, so drawing never leaves an entry behind for an item about to go).
const TItemAnalysis& ItemAnalysisOrInitial(const TBaseCamera* item);
void ForgetItem(const TBaseCamera* item);

} // namespace calibration
