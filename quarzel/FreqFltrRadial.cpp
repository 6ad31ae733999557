// Radial frequency-domain filters: QRZL_Butterworth and QRZL_GaussianFreq.
//
// The gain depends on the radius alone, so a table of gains per whole radius is
// built once and looked up for every spectrum element; one quadrant is walked and
// each gain applied at its four mirrored places of the unshifted spectrum.
#include "quarzel/FreqFltr.h"

#include "quarzel/EnhancePixels.h"
#include "quarzel/Faults.h"
#include "quarzel/Numeric.h"

#include <cmath>
#include <optional>
#include <vector>

namespace quarzel {
namespace {

enum class RadialCurve { Butterworth, Gaussian };

// Gain at the cut-off radius is 1/1.414 for both curves.
constexpr double kButterworthKnee = 0.414;
constexpr double kGaussianSigmaRatio = 0.832554611;

struct RadialFilter {
    RadialCurve curve;
    int32_t kind;
    double cutOff1; // percent of the largest radius
    double cutOff2;
    double order; // Butterworth only
};

double lowPass(const RadialFilter& filter, double r, double cutOffRadius) {
    if (filter.curve == RadialCurve::Butterworth) {
        return 1.0 / (1.0 + kButterworthKnee * std::pow(r / cutOffRadius, 2.0 * filter.order));
    }
    const double sigma = cutOffRadius / kGaussianSigmaRatio;
    return std::exp(-(r * r) / (2.0 * sigma * sigma));
}

// The gain per whole radius 0 .. length - 1, or nothing when a cut-off radius the kind
// needs is not positive (its gain would divide by zero).
std::optional<std::vector<double>> gainTable(RadialFilter filter, int32_t length) {
    // Degenerate kinds fall back to simpler ones, each test seeing the result of the last.
    if (filter.kind == QRZL_FILTER_BAND_PASS && filter.cutOff1 == 0.0) {
        filter.kind = QRZL_FILTER_LOW_PASS;
        filter.cutOff1 = filter.cutOff2;
    }
    if (filter.kind == QRZL_FILTER_HIGH_PASS && filter.cutOff1 == 0.0) {
        filter.kind = QRZL_FILTER_LOW_PASS;
        filter.cutOff1 = 100.0;
    }
    if (filter.kind == QRZL_FILTER_BAND_REJECT && filter.cutOff1 == 0.0) {
        filter.kind = QRZL_FILTER_HIGH_PASS;
        filter.cutOff1 = filter.cutOff2;
    }
    const double largestRadius = length - 1;
    const double d1 = filter.cutOff1 / 100.0 * largestRadius;
    const double d2 = filter.cutOff2 / 100.0 * largestRadius;
    const bool needsD1 = filter.kind >= QRZL_FILTER_LOW_PASS && filter.kind <= QRZL_FILTER_BAND_REJECT;
    const bool needsD2 = filter.kind == QRZL_FILTER_BAND_PASS || filter.kind == QRZL_FILTER_BAND_REJECT;
    if ((needsD1 && !(d1 > 0.0)) || (needsD2 && !(d2 > 0.0)))
        return std::nullopt;
    if (filter.curve == RadialCurve::Butterworth && std::isnan(filter.order))
        return std::nullopt;

    std::vector<double> table(static_cast<size_t>(length), 0.0); // unknown kinds blank the spectrum
    for (int32_t r = 0; r < length; ++r) {
        const auto lp = [&](double d) { return lowPass(filter, r, d); };
        const auto hp = [&](double d) { return 1.0 - lowPass(filter, r, d); };
        switch (filter.kind) {
        case QRZL_FILTER_LOW_PASS:
            table[r] = lp(d1);
            break;
        case QRZL_FILTER_HIGH_PASS:
            table[r] = hp(d1);
            break;
        case QRZL_FILTER_BAND_PASS:
            table[r] = lp(d2) * hp(d1);
            break;
        case QRZL_FILTER_BAND_REJECT:
            table[r] = lp(d1) + hp(d2);
            break;
        default:
            break;
        }
    }
    return table;
}

void scaleElement(float** re, float** im, int32_t row, int32_t col, double gain) {
    re[row][col] = static_cast<float>(re[row][col] * gain);
    im[row][col] = static_cast<float>(im[row][col] * gain);
}

// Multiplies every quadrant element and its mirrors [i][Q-1-j], [P-1-i][j], [P-1-i][Q-1-j]
// by the gain of its radius. A mirror that coincides with its original (a dimension of
// length 1) is scaled once, not twice.
void applyGains(complex_imagerec& spectrum, const std::vector<double>& table, int32_t rowCount,
                int32_t colCount) {
    const int32_t rows = rowsOf(spectrum);
    const int32_t cols = colsOf(spectrum);
    float** planes[3][2] = {{spectrum.redRe, spectrum.redIm},
                            {spectrum.greenRe, spectrum.greenIm},
                            {spectrum.blueRe, spectrum.blueIm}};
    for (int32_t i = 0; i < rowCount; ++i) {
        const int32_t mirrorRow = rows - 1 - i;
        for (int32_t j = 0; j < colCount; ++j) {
            const int32_t mirrorCol = cols - 1 - j;
            const size_t k =
                static_cast<size_t>(std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j) + 0.5);
            if (k >= table.size())
                throw RangeFault("radius beyond the gain table");
            const double gain = table[k];
            for (auto& plane : planes) {
                scaleElement(plane[0], plane[1], i, j, gain);
                if (mirrorCol != j)
                    scaleElement(plane[0], plane[1], i, mirrorCol, gain);
                if (mirrorRow != i) {
                    scaleElement(plane[0], plane[1], mirrorRow, j, gain);
                    if (mirrorCol != j)
                        scaleElement(plane[0], plane[1], mirrorRow, mirrorCol, gain);
                }
            }
        }
    }
}

int32_t radialFilter(QRZL_Bitmap* target, const RadialFilter& filter) {
    Bitmap& bitmap = bitmapArgument(target);
    ImagePtr working = workingImageOf(bitmap);
    ComplexPtr spectrum = imageToComplex(*working);
    const double halfRows = rowsOf(*spectrum) / 2.0;
    const double halfCols = colsOf(*spectrum) / 2.0;
    const int32_t length = static_cast<int32_t>(std::sqrt(halfRows * halfRows + halfCols * halfCols) + 1.0);
    const std::optional<std::vector<double>> table = gainTable(filter, length);
    if (!table)
        return static_cast<int32_t>(QRZL_NOT_APPLIED);

    // Butterworth walks trunc(half) indices, Gaussian every index below the half size;
    // the two differ only for a dimension of length 1.
    const bool gaussian = filter.curve == RadialCurve::Gaussian;
    const auto quadrant = [gaussian](double half) {
        return static_cast<int32_t>(gaussian ? std::ceil(half) : std::trunc(half));
    };
    fft2D(*spectrum, -1);
    applyGains(*spectrum, *table, quadrant(halfRows), quadrant(halfCols));
    fft2D(*spectrum, 1);
    complexToImage(*spectrum, *working);
    copyImageIntoBitmap(*working, bitmap);
    return static_cast<int32_t>(QRZL_OK);
}

} // namespace
} // namespace quarzel

using namespace quarzel;

extern "C" {

QRZL_API int32_t QRZL_Butterworth(QRZL_Bitmap* bitmap, int32_t kind, double cutOff1, double cutOff2,
                                  double order) {
    return runGuarded([&] {
        return radialFilter(bitmap, RadialFilter{RadialCurve::Butterworth, kind, cutOff1, cutOff2, order});
    });
}

QRZL_API int32_t QRZL_GaussianFreq(QRZL_Bitmap* bitmap, int32_t kind, double cutOff1, double cutOff2) {
    return runGuarded([&] {
        return radialFilter(bitmap, RadialFilter{RadialCurve::Gaussian, kind, cutOff1, cutOff2, 0.0});
    });
}

} // extern "C"
