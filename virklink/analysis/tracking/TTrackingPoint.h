#pragma once
// One tracking point: a feature of the scene followed through the frames of the playback range,
// one position sample per frame, located in each frame by one of four methods. Positions are
// frame pixels, x to the right, y downwards; pixel (i, j) covers [i, i + 1) x [j, j + 1).

#include "virklink/analysis/tracking/LumaImage.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace tracking {

enum TrackMethod : uint8_t { tmQuadrant = 0, tmLightSpot = 1, tmDarkSpot = 2, tmCorrelation = 3 };
enum TargetType : uint8_t { ttAutomatic = 0, ttConfirmEach = 1, ttPlaceEach = 2 };
enum MarkState : uint8_t { msConfirmed = 0, msUnconfirmed = 1, msLost = 2 };

// Judgement of a located point (codes 0 and 3 accept the position).
enum JudgeCode : int {
    jcGood = 0,          // good score, centre found
    jcLostScore = 1,     // low score, no centre
    jcLostCentre = 2,    // good score, no centre
    jcLowScoreFound = 3, // low score, centre found
    jcNotProcessed = 7,
    jcConfirmEach = 8,
    jcPlaceEach = 9,
};

inline constexpr int kMaxTrackingPoints = 12;
inline constexpr double kNoPosition = -1.0;

struct TrackSample {
    double time = 0.0; // frame / frame rate, seconds
    double x = kNoPosition, y = kNoPosition;
    int32_t frame = 0;
    uint8_t hasData = 0;
    uint8_t method = 0;
};

// Graph colour of point `id` (entry id mod 16 of the point colour table).
QColor PointColour(int id);

class TTrackingPoint {
public:
    // A point with the defaults, one empty sample per frame of [firstFrame, lastFrame].
    TTrackingPoint(int id, TrackMethod method, int firstFrame, int lastFrame, double fps);

    QString name;
    int id = 0;
    QColor colour;
    TrackMethod method = tmCorrelation;
    TargetType targetType = ttAutomatic;
    int templateWidth = 9, templateHeight = 9;
    bool forceSquare = true;
    int searchPercent = 180;
    int searchWidth = 16, searchHeight = 16;
    int searchMarginX = 7, searchMarginY = 7;
    double corrThreshold = 0.8;
    bool updateTemplate = true;
    int updateEvery = 0; // 0 counts as every frame
    bool predictiveSearch = false, dynamicSearch = false;
    int circlePercent = 80;
    int maxCentreMove = 20;
    bool spotFixed = false;
    int spotPercent = 0;
    int spotMin = 0, spotMax = 0;
    bool weightedCog = false;
    // Correlation: refine each match by fitting the template's turn as well as its shift, against
    // the template taken when the point was placed (else the evolving one).
    bool fitTurn = true;
    long double x = kNoPosition, y = kNoPosition;
    long double refX = kNoPosition, refY = kNoPosition;
    double score = 0.0;
    bool centreFound = false;
    MarkState markState = msConfirmed;
    bool selected = true;
    std::vector<double> pixelarray; // template, templateWidth x templateHeight, row-major
    double fracX = 0.0, fracY = 0.0;
    int updateCounter = 0;
    int firstFrame = 0, currentFrame = 0;
    std::vector<TrackSample> samples;

    // Search size and margins from the template size and searchPercent.
    void RecomputeSearchArea();
    // The sample of `frame`, or nullptr outside the range.
    TrackSample* SampleAt(int frame);
    const TrackSample* SampleAt(int frame) const;
    bool HasData(int frame) const;
    // Stores (x, y) as the sample of `frame` with data.
    void SetSample(int frame, double sx, double sy);
    void ClearSample(int frame);

    // Correlation search around refX, refY; stores the result in the sample of `frame`. False
    // when the template window does not fit the frame (x, y unchanged, score 0).
    bool CorrelationSearch(const LumaImage& image, int frame);
    // The method's centre refinement after the search; sets centreFound.
    void RefineCentre(const LumaImage& image, int frame);
    // Search and refinement for one frame.
    void Locate(const LumaImage& image, int frame);
    // Judgement of the last location; `processed` clear when the point was skipped this frame.
    int Judge(bool processed) const;
    // The last position becomes the reference (and the next search centre); confirmed.
    void Accept();
    void GrabTemplate(const LumaImage& image);
    // GrabTemplate, and the template is also kept as the placed one, the appearance the point
    // had when the user put it there; the turn counts from here.
    void GrabPlacedTemplate(const LumaImage& image);
    // Placing at (px, py) in `frame`: the method's placing search moves the point onto the
    // target when it finds one; the position is stored as the frame's sample, accepted and its
    // template grabbed. Returns whether the target was found.
    bool Place(const LumaImage& image, int frame, double px, double py);
    // Loads refX, refY (and x, y) from the sample of `frame`.
    void ShowFrame(int frame);

    // The parts of the centre searches, open for their own checks.
    // Quadrant circle test at (cx, cy) with radius r; on success the crossing centre.
    static bool QuadrantCircle(const LumaImage& image, double cx, double cy, double r, double& ox, double& oy,
                               int* rising = nullptr, int* falling = nullptr);
    bool QuadrantCentre(const LumaImage& image, bool placing);
    bool SpotCentre(const LumaImage& image, bool placing);

private:
    // Refines a correlation match (x, y) by the turn fit; false when no fit was trusted.
    bool FitTurn(const LumaImage& image);
    bool SpotPass(const LumaImage& image, double cx, double cy, double& ox, double& oy) const;
    std::vector<double> window_; // reused search-window copy
    std::vector<double> scores_;
    std::vector<double> placedTemplate_;
    int placedWidth_ = 0, placedHeight_ = 0;
    double placedPointX_ = 0.0, placedPointY_ = 0.0; // the point on the placed template
    double grabPointX_ = 0.0, grabPointY_ = 0.0;     // the point on the current template
    double turn_ = 0.0, turnAtGrab_ = 0.0, lastTurnStep_ = 0.0;
};

} // namespace tracking
