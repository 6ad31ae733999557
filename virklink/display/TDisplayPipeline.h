#pragma once
// The frame-to-display conversion of a camera object: black subtraction and mosaic image, colour
// (full reconstruction or 2 x 2 blocks), white balance, chroma, gamma, histograms, detail
// enhancement, rotation and output size; plus the overlay drawn afterwards.
//
// The camera object keeps its display fields and passes them in with every call; the pipeline
// owns the images it produces and the working planes it reuses between frames.
//
// Threading: not synchronised. Every step runs on the GUI thread (the live-video thread only
// schedules them there), and no step is entered twice at the same time.

#include "virklink/display/DisplayTypes.h"
#include "virklink/display/GammaTable.h"
#include "virklink/display/OverlayTexts.h"

#include <QImage>

#include <functional>

namespace display {

class TDisplayPipeline {
public:
    using LogFunction = std::function<void(const QString&)>;

    explicit TDisplayPipeline(LogFunction log = {});

    // BuildDisplayImage. Returns 0, or -1 when the frame holds no pixel data for the AOI (an
    // empty or too short pixel array, or an empty AOI): that is logged and the images stay as
    // they were. A colour frame stores its channel means in `whiteBalance.measuredMeans`, and
    // the tables are built when they are not valid.
    int32_t BuildDisplayImage(const FrameInput& frame, const SensorLayout& layout,
                              const DisplaySettings& settings, WhiteBalanceState& whiteBalance);

    // The info overlay chosen by FINFOON: 1 draws style 1 on the display image, 2 replaces the
    // display image by the style 2 panel, anything else draws nothing.
    void DrawOverlay(int32_t finfoon, const OverlayInfo& info);

    const QImage& mosaicImage() const { return mosaic_; }
    // For a caller that swaps its own image in and out instead of copying it (a copy shares the
    // data, and the next frame's write would then copy it all).
    QImage& mosaicImage() { return mosaic_; }
    const QImage& displayImage() const { return display_; }
    // The display image for the steps that work on it afterwards (blend, export).
    QImage& displayImage() { return display_; }
    const Histograms& histograms() const { return histograms_; }
    // Green plane of the last full colour reconstruction (the demosaiced image's green bytes).
    const Plane8& greenPlane() const { return green_; }

private:
    void buildMono(const DisplaySettings& settings, const ToneTable& gamma);
    void buildBlockColour(const SensorLayout& layout, const WhiteBalanceState& whiteBalance,
                          const ToneTable& gamma);
    void buildFullColour(const SensorLayout& layout, const DisplaySettings& settings,
                         const WhiteBalanceState& whiteBalance, const ToneTable& gamma);
    void ensureDisplaySize(int32_t width, int32_t height);

    LogFunction log_;
    QImage mosaic_;
    QImage display_;
    QImage blockBase_; // block colour before gamma; keeps the odd last row or column
    Plane8 mosaicValues_;
    Plane8 grey_; // mono display image, one byte per pixel
    Plane8 green_;
    Plane8 scratch_;
    Plane<int16_t> differences_;
    std::vector<float> enhanceScratch_;
    Histograms histograms_;
};

} // namespace display
