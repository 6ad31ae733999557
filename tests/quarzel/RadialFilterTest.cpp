// Butterworth and Gaussian filters against an OpenCV reference of the same
// definition (radial gain table on the unshifted spectrum, mirrored quadrants),
// the kind substitutions, unknown kinds and cut-offs without a defined gain.
#include "tests/quarzel/FourierReference.h"
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quarzel_test;

namespace {

// gaussian selects QRZL_GaussianFreq over QRZL_Butterworth; kind 0 to 3 is low-pass, high-pass,
// band-pass or band-reject as referenceGain reads it; the cut-offs are percentages of the largest
// radius, and order is read only on the Butterworth path.
struct Filter {
    bool gaussian;
    int kind;
    double cutOff1;
    double cutOff2;
    double order;
};

// Returns the library status unchanged so callers can compare it with QRZL_OK or QRZL_NOT_APPLIED;
// the Gaussian call takes no order, so f.order is dropped there.
int32_t runFilter(QRZL_Bitmap* bitmap, const Filter& f) {
    return f.gaussian ? QRZL_GaussianFreq(bitmap, f.kind, f.cutOff1, f.cutOff2)
                      : QRZL_Butterworth(bitmap, f.kind, f.cutOff1, f.cutOff2, f.order);
}

// Reference gain for a filter whose kind needs no substitution.
double referenceGain(const Filter& f, double r, double largestRadius) {
    // Converts a cut-off percentage into a radius d, e.g. cut-off 30 with a largest radius of 56
    // gives d = 16.8.
    const auto lowPass = [&](double cutOff) {
        const double d = cutOff / 100.0 * largestRadius;
        if (f.gaussian) {
            const double sigma = d / 0.832554611;
            return std::exp(-r * r / (2 * sigma * sigma));
        }
        // At r = d the gain is 1 / (1 + 0.414) = 1/1.414 for every order, which is why cut-off 100
        // still weakens the rim.
        return 1.0 / (1.0 + 0.414 * std::pow(r / d, 2 * f.order));
    };
    switch (f.kind) {
    case 0:
        return lowPass(f.cutOff1);
    case 1:
        return 1 - lowPass(f.cutOff1);
    case 2:
        // Band-pass is the product of a low-pass at the outer cut-off and a high-pass at the inner
        // one; band-reject below adds them instead.
        return lowPass(f.cutOff2) * (1 - lowPass(f.cutOff1));
    case 3:
        return lowPass(f.cutOff1) + (1 - lowPass(f.cutOff2));
    // Kinds outside 0 to 3 get zero gain everywhere, giving the blank output the unknown-kind test
    // expects.
    default:
        return 0;
    }
}

cv::Mat referenceFilter(const cv::Mat& bgr, const Filter& f) {
    PaddedSpectra spectra = paddedWorkingImage(bgr);
    // Forward transform with sign -1 on every channel of the padded picture; the gain table is
    // applied between this and the inverse with sign 1.
    referenceTransform(spectra, -1);
    const int p = spectra.channels[0].rows;
    const int q = spectra.channels[0].cols;
    // Radius from the spectrum's centre to its corner, plus one, e.g. a 128 x 128 padding gives
    // sqrt(64² + 64²) = 90.5, truncated to 91, so largestRadius is 90.
    const int length = static_cast<int>(std::sqrt((p / 2.0) * (p / 2.0) + (q / 2.0) * (q / 2.0)) + 1);
    for (cv::Mat& complex : spectra.channels) {
        for (int i = 0; i < p / 2; ++i) {
            for (int j = 0; j < q / 2; ++j) {
                // Distance from the origin rounded to the nearest integer, e.g. i = 3, j = 4 gives
                // k = 5, so the gain is a step table per whole radius.
                const int k = static_cast<int>(std::sqrt(double(i) * i + double(j) * j) + 0.5);
                const double gain = referenceGain(f, k, length - 1);
                // On the unshifted spectrum low frequencies sit in all four corners, so the gain
                // computed for (i, j) is also applied to the three mirrored positions.
                for (auto [r, c] :
                     {std::pair{i, j}, {i, q - 1 - j}, {p - 1 - i, j}, {p - 1 - i, q - 1 - j}}) {
                    complex.at<cv::Vec2f>(r, c) *= static_cast<float>(gain);
                }
            }
        }
    }
    referenceTransform(spectra, 1);
    // Crops the magnitude back to the original size after the inverse transform.
    return magnitudeWindow(spectra, bgr.rows, bgr.cols);
}

// Runs the filter on a copy and returns its pixels even when the status differs from the one
// expected, so the pixels can be checked after a refusal.
cv::Mat filtered(const cv::Mat& picture, const Filter& f, int32_t expectedStatus = QRZL_OK) {
    BitmapPtr bitmap = fromMat(picture);
    EXPECT_EQ(runFilter(bitmap.get(), f), expectedStatus);
    return toMat(bitmap.get());
}

const cv::Mat& testPicture() {
    // Built once and cloned so the 90 x 70 crop owns its pixels rather than viewing the full
    // photo.
    static const cv::Mat crop = loadPhoto("astronaut.png")(cv::Rect(150, 40, 90, 70)).clone();
    return crop;
}

} // namespace

TEST(RadialFilters, MatchTheReferenceForEveryKind) {
    const Filter filters[] = {
        {false, 0, 30, 0, 2}, {false, 0, 100, 0, 1}, // cut-off 100 still attenuates the rim by 1/1.414
        {false, 1, 20, 0, 1}, {false, 2, 10, 40, 2}, {false, 3, 10, 40, 1}, {false, 0, 150, 0, 3},
        {true, 0, 30, 0, 0},  {true, 1, 20, 0, 0},   {true, 2, 10, 40, 0},  {true, 3, 10, 40, 0},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(testing::Message() << (f.gaussian ? "Gaussian" : "Butterworth") << " kind " << f.kind
                                        << " " << f.cutOff1 << "/" << f.cutOff2 << " order " << f.order);
        const cv::Mat actual = filtered(testPicture(), f);
        const cv::Mat expected = referenceFilter(testPicture(), f);
        // Rounding between float spectra and bytes is tolerated: at most one level off, on fewer
        // than 1% of the values.
        EXPECT_LE(maxAbsDifference(actual, expected), 1);
        EXPECT_LT(differingShare(actual, expected), 0.01);
    }
}

TEST(RadialFilters, LowPassAtFullCutOffIsNotTheIdentity) {
    // The gain at the largest radius is 1/1.414, so fine detail is weakened, not kept.
    const cv::Mat noise = noisePicture(32, 32, 5);
    const cv::Mat actual = filtered(noise, {false, 0, 100, 0, 1});
    // A cut-off of 1e9 makes d so large that the gain is practically 1 at every radius, standing
    // in as the unfiltered result.
    const cv::Mat identity = filtered(noise, {false, 0, 1e9, 0, 1});
    EXPECT_GT(maxAbsDifference(actual, identity), 5);
}

TEST(RadialFilters, ZeroCutOffKindsFallBackToSimplerFilters) {
    struct Case {
        Filter given;
        Filter same;
    };
    for (bool gaussian : {false, true}) {
        // The second cut-off on each right-hand filter (99, 7, 13) is a value the substituted kind
        // never reads, so the match also shows it is ignored.
        const Case cases[] = {
            {{gaussian, 2, 0, 40, 2}, {gaussian, 0, 40, 99, 2}}, // band-pass -> low-pass at cut-off 2
            {{gaussian, 1, 0, 40, 2}, {gaussian, 0, 100, 7, 2}}, // high-pass -> low-pass at 100
            {{gaussian, 3, 0, 40, 2}, {gaussian, 1, 40, 13, 2}}, // band-reject -> high-pass at cut-off 2
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "gaussian " << gaussian << " kind " << k.given.kind);
            EXPECT_TRUE(samePixels(filtered(testPicture(), k.given), filtered(testPicture(), k.same)));
        }
    }
}

TEST(RadialFilters, UnknownKindBlanksAndUndefinedCutOffChangesNothing) {
    for (bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian ? "Gaussian" : "Butterworth");
        for (int kind : {-1, 4, 99}) {
            // Both cut-offs are valid here, so the blank result comes from the kind alone.
            const cv::Mat blank = filtered(testPicture(), {gaussian, kind, 30, 60, 1});
            EXPECT_EQ(cv::countNonZero(blank.reshape(1)), 0) << kind;
        }
        // Cut-off radii of 0 or below have no gain: the bitmap stays as it was.
        const Filter undefined[] = {{gaussian, 0, 0, 50, 1},
                                    {gaussian, 2, 0, 0, 1},
                                    {gaussian, 3, 0, 0, 1},
                                    {gaussian, 2, 10, 0, 1},
                                    {gaussian, 0, -20, 0, 1}};
        for (const Filter& f : undefined) {
            // A refused filter must report QRZL_NOT_APPLIED and leave every pixel as it was.
            EXPECT_TRUE(samePixels(filtered(testPicture(), f, QRZL_NOT_APPLIED), testPicture())) << f.kind;
        }
    }
}
