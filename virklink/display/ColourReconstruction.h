#pragma once
// Colour from the sensor mosaic: the full reconstruction (green plane, optional smoothing,
// colour differences) and the fast 2 x 2 block method.

#include "virklink/display/Chroma.h"
#include "virklink/display/DisplayTypes.h"
#include "virklink/display/GammaTable.h"
#include "virklink/display/HistogramCounter.h"

#include <QImage>

namespace display {

// Green plane: the mosaic value at green positions; at red and blue positions the integer mean
// of the direct neighbours (above, left, right, below) that lie inside the image.
void buildGreenPlane(const Plane8& mosaic, int32_t bayerPhase, Plane8& green);

// Colour smoothing: every pixel off the border gets the integer mean of its 3 x 3 neighbourhood
// (taken from the plane before smoothing); border pixels keep their value.
void smoothGreenPlane(Plane8& green, Plane8& scratch);

// What happens to a reconstructed pixel before it is written: white balance tables, chroma,
// then the gamma table (gamma is step 3 of the conversion; doing it in the same pass saves a
// pass over the image and gives the same bytes).
struct ColourTransfer {
    const WhiteBalanceState* whiteBalance = nullptr;
    ChromaAdjust chroma{100};
    ToneTable gamma{};
};

// Colour-difference step: fills `display` (already AOI-sized, Format_BGR888). Missing red and
// blue values are G minus the integer mean of (green plane - mosaic) over the neighbours that
// carry the wanted colour; neighbours outside the image are left out. Every written pixel is
// also counted into `histograms` (cleared first), which saves a pass over the image.
void reconstructColour(const Plane8& mosaic, const Plane8& green, int32_t bayerPhase,
                       const ColourTransfer& transfer, QImage& display, Plane<int16_t>& differences,
                       Histograms& histograms);

// 2 x 2 block colour into `image` (AOI-sized, Format_BGR888). Only whole blocks are written: the
// last row or column of an odd-sized AOI keeps what the image held before.
void blockColour(const Plane8& mosaic, int32_t bayerPhase, const WhiteBalanceState& whiteBalance,
                 QImage& image);

} // namespace display
