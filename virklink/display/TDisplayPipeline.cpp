#include "virklink/display/TDisplayPipeline.h"

#include "virklink/display/ColourReconstruction.h"
#include "virklink/display/DetailEnhancement.h"
#include "virklink/display/GreyRows.h"
#include "virklink/display/HistogramCounter.h"
#include "virklink/display/InfoOverlay.h"
#include "virklink/display/LanczosResampler.h"
#include "virklink/display/MosaicBuilder.h"
#include "virklink/display/Rotation.h"
#include "virklink/display/WhiteBalance.h"

namespace display {

namespace {

// Copies a grey plane into a 24-bit image, the same value in all three bytes.
void expandGrey(const Plane8& plane, QImage& out) {
    for (int32_t r = 0; r < plane.height; ++r) {
        expandGreyRow(plane.row(r), out.scanLine(r), plane.width);
    }
}

} // namespace

TDisplayPipeline::TDisplayPipeline(LogFunction log) : log_(std::move(log)) {}

void TDisplayPipeline::ensureDisplaySize(int32_t width, int32_t height) {
    if (display_.width() != width || display_.height() != height ||
        display_.format() != QImage::Format_BGR888) {
        display_ = QImage(width, height, QImage::Format_BGR888);
        display_.fill(Qt::black);
    }
}

int32_t TDisplayPipeline::BuildDisplayImage(const FrameInput& frame, const SensorLayout& layout,
                                            const DisplaySettings& settings,
                                            WhiteBalanceState& whiteBalance) {
    const int64_t width = frame.aoi.width();
    const int64_t height = frame.aoi.height();
    const bool noData = frame.pixels == nullptr || frame.size == 0;
    // A frame shorter than its AOI would be read past its end: treat it as missing data.
    const bool tooShort = width <= 0 || height <= 0 || frame.size < frame.pixelOffset ||
                          static_cast<uint64_t>(frame.size - frame.pixelOffset) <
                              static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (noData || tooShort) {
        if (log_) {
            log_(QStringLiteral("Gimage Data disappeared! "));
        }
        return -1;
    }

    const MosaicResult mosaic = buildMosaic(frame, layout, settings, mosaic_, mosaicValues_);
    if (layout.isColour) {
        whiteBalance.measuredMeans = mosaic.means;
    }

    const ToneTable gamma = gammaTable(settings.gamma);
    ensureDisplaySize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!layout.isColour) {
        buildMono(settings, gamma);
    } else {
        if (!whiteBalance.tablesValid) {
            // Mode 4 takes the means of this very frame, measured in the mosaic step above.
            buildWhiteBalanceTables(whiteBalance);
        }
        if (settings.speedBoost) {
            buildBlockColour(layout, whiteBalance, gamma);
        } else {
            buildFullColour(layout, settings, whiteBalance, gamma);
        }
    }

    // Every path has counted the histograms while writing the display image; enhancement
    // comes after them.
    if (layout.isColour && settings.enhance != 0 && !settings.speedBoost) {
        enhanceDetail(display_, settings.enhance, false, enhanceScratch_);
    }

    if (settings.rotation == 90 || settings.rotation == 180 || settings.rotation == 270) {
        display_ = rotateDisplayImage(display_, settings.rotation);
    }

    if (settings.outputSize != 0 && !settings.speedBoost && !settings.ignoreUpscaling) {
        const QSize target = outputSizeFor(settings.outputSize, display_.size());
        if (target != display_.size() && !target.isEmpty()) {
            display_ = resampleLanczos3(display_, target.width(), target.height());
        }
    }
    return 0;
}

// A mono display image is grey throughout, so gamma, histograms and enhancement work on one
// byte per pixel and the 24-bit image is written once at the end; the bytes are the same as
// when each step works on the 24-bit image.
void TDisplayPipeline::buildMono(const DisplaySettings& settings, const ToneTable& gamma) {
    grey_.resize(mosaicValues_.width, mosaicValues_.height);
    const std::size_t n = mosaicValues_.values.size();
    const uint8_t* in = mosaicValues_.values.data();
    uint8_t* out = grey_.values.data();
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = gamma[in[i]];
    }
    computeGreyHistograms(grey_, histograms_);
    if (settings.enhance != 0 && !settings.speedBoost) {
        enhanceDetailGrey(grey_, settings.enhance, enhanceScratch_);
    }
    expandGrey(grey_, display_);
}

void TDisplayPipeline::buildBlockColour(const SensorLayout& layout, const WhiteBalanceState& whiteBalance,
                                        const ToneTable& gamma) {
    const int32_t w = mosaicValues_.width;
    const int32_t h = mosaicValues_.height;
    if (blockBase_.width() != w || blockBase_.height() != h) {
        blockBase_ = QImage(w, h, QImage::Format_BGR888);
        blockBase_.fill(Qt::black);
    }
    blockColour(mosaicValues_, layout.bayerPhase, whiteBalance, blockBase_);
    // Gamma into the display image, counting the histograms on the way.
    RowHistogramCounter counter(w);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* __restrict in = blockBase_.constScanLine(r);
        uint8_t* __restrict out = display_.scanLine(r);
        for (int32_t i = 0; i < 3 * w; ++i) {
            out[i] = gamma[in[i]];
        }
        counter.addRow(out);
    }
    counter.finish(histograms_);
}

void TDisplayPipeline::buildFullColour(const SensorLayout& layout, const DisplaySettings& settings,
                                       const WhiteBalanceState& whiteBalance, const ToneTable& gamma) {
    buildGreenPlane(mosaicValues_, layout.bayerPhase, green_);
    if (settings.smoothColour) {
        smoothGreenPlane(green_, scratch_);
    }
    ColourTransfer transfer{&whiteBalance, ChromaAdjust(settings.chroma), gamma};
    reconstructColour(mosaicValues_, green_, layout.bayerPhase, transfer, display_, differences_,
                      histograms_);
}

void TDisplayPipeline::DrawOverlay(int32_t finfoon, const OverlayInfo& info) {
    if (display_.isNull()) {
        return; // no frame converted yet
    }
    if (finfoon == 1) {
        drawInfoOverlay(display_, info);
    } else if (finfoon == 2) {
        display_ = drawInfoPanel(display_, info);
    }
}

} // namespace display
