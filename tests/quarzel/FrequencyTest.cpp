// Spectrum records and the 2-D transform: padding and centring, the transform's
// direction and scaling against the radix-2 definition and against OpenCV's dft on
// real photographs, the unshifted layout, and the show operations.
#include "tests/quarzel/FourierReference.h"
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace quarzel_test;

namespace {

// Returns one of the six planes by index in the order red, green, blue, real before imaginary, so
// an even index p and p + 1 form one channel's real and imaginary pair; the index must be 0 to 5.
float** planeOf(complex_imagerec* s, int index) {
    float** planes[] = {s->redRe, s->redIm, s->greenRe, s->greenIm, s->blueRe, s->blueIm};
    return planes[index];
}

// Fills all six planes with values drawn uniformly from -100 to 100 by a Mersenne Twister seeded
// with seed, so two calls with the same size and seed give identical spectra; the tests transform
// one copy and keep or re-transform the other.
ComplexPtr randomSpectrum(int rows, int cols, uint32_t seed) {
    ComplexPtr spectrum(QRZL_NewComplex(rows, cols));
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    // The draw order (plane, then row, then column) fixes which value lands where; it can change
    // freely as long as both copies are built by this same function.
    for (int p = 0; p < 6; ++p) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c)
                planeOf(spectrum.get(), p)[r][c] = value(generator);
        }
    }
    return spectrum;
}

// The transform as the library defines it: bit-reversal reordering, then radix-2
// butterflies with twiddles exp(i * direction * pi * k / h) computed in floats; the
// inverse divides each pass by its length.
void radix2(std::vector<float>& re, std::vector<float>& im, int direction) {
    // n must be a power of two for the bit reversal and the butterfly spans below.
    const size_t n = re.size();
    // j follows the bit reversal of i, stepped like a counter from the top bit down (clear leading
    // ones, set the first zero); for n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only
    // when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // h is half the span of the butterflies in this pass (1, 2, 4, ...); with direction -1 the
    // twiddle is exp(-i pi k / h).
    for (size_t h = 1; h < n; h *= 2) {
        for (size_t k = 0; k < h; ++k) {
            const float a = static_cast<float>(direction) * std::numbers::pi_v<float> *
                            static_cast<float>(k) / static_cast<float>(h);
            const float wr = std::cos(a);
            const float wi = std::sin(a);
            for (size_t j = k; j < n; j += 2 * h) {
                // t is the twiddle times the lower element; the lower element takes x[j] - t
                // before x[j] gains t, because both need the old x[j].
                const float tr = wr * re[j + h] - wi * im[j + h];
                const float ti = wr * im[j + h] + wi * re[j + h];
                re[j + h] = re[j] - tr;
                im[j + h] = im[j] - ti;
                re[j] += tr;
                im[j] += ti;
            }
        }
    }
    // Only direction 1 divides, here by the 1-D length, so in two dimensions the rows divide by Q
    // and the columns by P, P * Q in all: an 8 x 16 impulse of 128 ends as 1 everywhere.
    if (direction == 1) {
        for (size_t i = 0; i < n; ++i) {
            re[i] /= static_cast<float>(n);
            im[i] /= static_cast<float>(n);
        }
    }
}

// Rows first, then columns, on one plane pair.
void radix2TwoD(float** re, float** im, int rows, int cols, int direction) {
    // Each row is copied into vectors, transformed, and copied back; cols must be a power of two.
    for (int r = 0; r < rows; ++r) {
        std::vector<float> xr(re[r], re[r] + cols);
        std::vector<float> xi(im[r], im[r] + cols);
        radix2(xr, xi, direction);
        std::copy(xr.begin(), xr.end(), re[r]);
        std::copy(xi.begin(), xi.end(), im[r]);
    }
    // Columns are strided in the plane, so each is gathered into contiguous vectors and scattered
    // back after its transform.
    for (int c = 0; c < cols; ++c) {
        std::vector<float> xr(rows);
        std::vector<float> xi(rows);
        for (int r = 0; r < rows; ++r) {
            xr[r] = re[r][c];
            xi[r] = im[r][c];
        }
        radix2(xr, xi, direction);
        for (int r = 0; r < rows; ++r) {
            re[r][c] = xr[r];
            im[r][c] = xi[r];
        }
    }
}

// Largest element difference over all six planes, relative to the largest reference element.
double relativeDifference(complex_imagerec* a, complex_imagerec* b) {
    // b is the reference: only its magnitudes set the scale. Both spectra are walked with a's
    // dimensions, so b must be at least that large.
    double largestDifference = 0;
    double largestValue = 0;
    for (int p = 0; p < 6; ++p) {
        for (int r = 0; r < a->dims[0]; ++r) {
            for (int c = 0; c < a->dims[1]; ++c) {
                largestDifference =
                    std::max<double>(largestDifference, std::fabs(planeOf(a, p)[r][c] - planeOf(b, p)[r][c]));
                largestValue = std::max<double>(largestValue, std::fabs(planeOf(b, p)[r][c]));
            }
        }
    }
    // The 1e-30 floor keeps an all-zero reference from dividing by zero; two all-zero spectra give
    // 0.
    return largestDifference / std::max(largestValue, 1e-30);
}

} // namespace

// P and Q are the next powers of two, offsets the floor of half the spare: 60 x 100 gives 64 x 128
// with offsets (64 - 60) / 2 = 2 and (128 - 100) / 2 = 14; 129 x 3 gives 256 x 4 with offset 127 /
// 2 = 63.
TEST(ImageToComplex, PadsToPowersOfTwoAndCentresTheImage) {
    struct Case {
        int rows, cols, paddedRows, paddedCols, rowOffset, colOffset;
    };
    const Case cases[] = {
        {60, 100, 64, 128, 2, 14},  // the odd spare row/column goes below/right
        {128, 128, 128, 128, 0, 0}, // powers of two are kept
        {129, 3, 256, 4, 63, 0},    {1, 1, 1, 1, 0, 0}, {5, 2, 8, 2, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " x " << k.cols);
        ImagePtr image(QRZL_NewImage(k.rows, k.cols));
        // Each channel gets its own pattern, so a swapped channel or a misplaced offset fails the
        // per-pixel checks below.
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.cols; ++c) {
                image->red[r][c] = static_cast<uint8_t>(r + c + 1);
                image->green[r][c] = static_cast<uint8_t>(2 * r + 1);
                image->blue[r][c] = static_cast<uint8_t>(3 * c + 1);
            }
        }
        ComplexPtr spectrum(QRZL_ImageToComplex(image.get()));
        ASSERT_NE(spectrum, nullptr);
        EXPECT_EQ(spectrum->dims[0], k.paddedRows);
        EXPECT_EQ(spectrum->dims[1], k.paddedCols);
        EXPECT_EQ(spectrum->dims[2], k.rowOffset);
        EXPECT_EQ(spectrum->dims[3], k.colOffset);
        double realSum = 0;
        double imaginarySum = 0;
        // All values are small integers, so the sums are exact in double and equality can be
        // tested exactly; the real sum over the whole padded plane equals the image sum, and no
        // imaginary value is nonzero.
        for (int r = 0; r < k.paddedRows; ++r) {
            for (int c = 0; c < k.paddedCols; ++c) {
                realSum += spectrum->redRe[r][c] + spectrum->greenRe[r][c] + spectrum->blueRe[r][c];
                imaginarySum += std::fabs(spectrum->redIm[r][c]) + std::fabs(spectrum->greenIm[r][c]) +
                                std::fabs(spectrum->blueIm[r][c]);
            }
        }
        double imageSum = 0;
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.cols; ++c) {
                EXPECT_EQ(spectrum->redRe[r + k.rowOffset][c + k.colOffset], image->red[r][c]);
                EXPECT_EQ(spectrum->greenRe[r + k.rowOffset][c + k.colOffset], image->green[r][c]);
                EXPECT_EQ(spectrum->blueRe[r + k.rowOffset][c + k.colOffset], image->blue[r][c]);
                imageSum += image->red[r][c] + image->green[r][c] + image->blue[r][c];
            }
        }
        EXPECT_EQ(realSum, imageSum) << "padding must be zero";
        EXPECT_EQ(imaginarySum, 0.0);
    }
}

TEST(ImageToComplex, EmptyImageFailsWithRangeFault) {
    // An image with zero rows or zero columns is refused with a range fault; a null image gives an
    // invalid-argument fault. QRZL_LastError is read right after each call it reports on.
    for (auto [rows, cols] : {std::pair{0, 5}, std::pair{5, 0}}) {
        ImagePtr image(QRZL_NewImage(rows, cols));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(QRZL_ImageToComplex(image.get()), nullptr);
        EXPECT_EQ(QRZL_LastError(), QRZL_E_RANGE);
    }
    EXPECT_EQ(QRZL_ImageToComplex(nullptr), nullptr);
    EXPECT_EQ(QRZL_LastError(), QRZL_E_INVALID);
}

// The sizes cover 1 x 1 and a single row, where the column pass has length one and leaves values
// unchanged. The seed 7 * rows + cols differs per size (8, 15, 30, 144, 456), and 2e-6 is relative
// to the largest reference element.
TEST(FFT2D, MatchesTheRadix2DefinitionInBothDirections) {
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 8}, {4, 2}, {16, 32}, {64, 8}};
    for (auto [rows, cols] : sizes) {
        for (int direction : {-1, 1}) {
            SCOPED_TRACE(testing::Message() << rows << " x " << cols << " direction " << direction);
            ComplexPtr actual = randomSpectrum(rows, cols, 7u * rows + cols);
            ComplexPtr expected = randomSpectrum(rows, cols, 7u * rows + cols);
            ASSERT_EQ(QRZL_FFT2D(actual.get(), direction), QRZL_OK);
            // Planes 0, 2 and 4 are the real parts, each paired with the imaginary plane after it.
            for (int p = 0; p < 6; p += 2) {
                radix2TwoD(planeOf(expected.get(), p), planeOf(expected.get(), p + 1), rows, cols, direction);
            }
            EXPECT_LT(relativeDifference(actual.get(), expected.get()), 2e-6);
        }
    }
}

// A forward then inverse call must return the random data to within 1e-6 of its largest element.
TEST(FFT2D, ForwardThenInverseRestoresAndInverseAloneDividesByTheSize) {
    ComplexPtr spectrum = randomSpectrum(32, 64, 11);
    ComplexPtr original = randomSpectrum(32, 64, 11);
    ASSERT_EQ(QRZL_FFT2D(spectrum.get(), -1), QRZL_OK);
    ASSERT_EQ(QRZL_FFT2D(spectrum.get(), 1), QRZL_OK);
    EXPECT_LT(relativeDifference(spectrum.get(), original.get()), 1e-6);

    // A lone zero-frequency value spreads evenly, divided by P * Q.
    ComplexPtr impulse(QRZL_NewComplex(8, 16));
    // 128 / (8 * 16) = 1, so every element of the green real plane must read 1 after the inverse.
    impulse->greenRe[0][0] = 128.0f;
    ASSERT_EQ(QRZL_FFT2D(impulse.get(), 1), QRZL_OK);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 16; ++c) {
            EXPECT_FLOAT_EQ(impulse->greenRe[r][c], 1.0f);
            EXPECT_NEAR(impulse->greenIm[r][c], 0.0f, 1e-6);
            // The other channels start at zero and must stay exactly zero.
            EXPECT_EQ(impulse->redRe[r][c], 0.0f);
        }
    }
}

// Directions other than those accepted (0, 2 and -2 here) return QRZL_NOT_APPLIED and leave every
// element bit-identical, hence the exact 0.0; a null spectrum is an invalid-argument fault.
TEST(FFT2D, UnknownDirectionChangesNothing) {
    ComplexPtr spectrum = randomSpectrum(4, 4, 3);
    ComplexPtr original = randomSpectrum(4, 4, 3);
    for (int direction : {0, 2, -2}) {
        EXPECT_EQ(QRZL_FFT2D(spectrum.get(), direction), QRZL_NOT_APPLIED);
    }
    EXPECT_EQ(relativeDifference(spectrum.get(), original.get()), 0.0);
    EXPECT_EQ(QRZL_FFT2D(nullptr, -1), QRZL_E_INVALID);
}

// The cosine is the mean of two complex exponentials, so the unscaled forward transform puts rows
// * cols / 2 = 256 at (u, v) = (3, 5) and at its mirror (16 - 3, 32 - 5) = (13, 27), with zero
// frequency at [0][0] and no shift to the centre.
TEST(FFT2D, SingleCosinePeaksWhereTheUnshiftedLayoutPutsThem) {
    const int rows = 16;
    const int cols = 32;
    const int u = 3;
    const int v = 5;
    ComplexPtr spectrum(QRZL_NewComplex(rows, cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            spectrum->blueRe[r][c] = static_cast<float>(
                std::cos(2 * std::numbers::pi * (double(u) * r / rows + double(v) * c / cols)));
        }
    }
    ASSERT_EQ(QRZL_FFT2D(spectrum.get(), -1), QRZL_OK);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const float magnitude = std::hypot(spectrum->blueRe[r][c], spectrum->blueIm[r][c]);
            const bool peak = (r == u && c == v) || (r == rows - u && c == cols - v);
            if (peak) {
                EXPECT_NEAR(magnitude, rows * cols / 2.0, 1e-3) << r << "," << c;
            } else {
                EXPECT_LT(magnitude, 1e-3) << r << "," << c;
            }
        }
    }
}

// Unlike the show operations, the whole photograph is compared, placed at the spectrum's offsets.
TEST(FFT2D, MatchesOpenCvDftOnPhotographs) {
    for (const char* name : {"astronaut.png", "camera.png", "coffee.png", "coins.png", "clock_motion.png"}) {
        SCOPED_TRACE(name);
        const cv::Mat photo = loadPhoto(name);
        BitmapPtr bitmap = fromMat(photo);
        ImagePtr image(QRZL_BitmapToImage(bitmap.get()));
        ComplexPtr spectrum(QRZL_ImageToComplex(image.get()));
        ASSERT_NE(spectrum, nullptr);
        ASSERT_EQ(QRZL_FFT2D(spectrum.get(), -1), QRZL_OK);

        const int p = spectrum->dims[0];
        const int q = spectrum->dims[1];
        std::vector<cv::Mat> channels;
        cv::split(photo, channels);
        // cv::split yields blue, green, red, so the plane table lists the channels in that order
        // to pair each with its reference.
        float** planes[3][2] = {{spectrum->blueRe, spectrum->blueIm},
                                {spectrum->greenRe, spectrum->greenIm},
                                {spectrum->redRe, spectrum->redIm}};
        for (int ch = 0; ch < 3; ++ch) {
            cv::Mat real = cv::Mat::zeros(p, q, CV_32F);
            // cv::Rect takes x then y, so the column offset dims[3] comes first and the row offset
            // dims[2] second.
            channels[ch].convertTo(
                real(cv::Rect(spectrum->dims[3], spectrum->dims[2], photo.cols, photo.rows)), CV_32F);
            cv::Mat reference;
            cv::dft(real, reference, cv::DFT_COMPLEX_OUTPUT);
            double differenceSquared = 0;
            double referenceSquared = 0;
            for (int r = 0; r < p; ++r) {
                for (int c = 0; c < q; ++c) {
                    const cv::Vec2f expected = reference.at<cv::Vec2f>(r, c);
                    const double dr = planes[ch][0][r][c] - expected[0];
                    const double di = planes[ch][1][r][c] - expected[1];
                    differenceSquared += dr * dr + di * di;
                    referenceSquared += double(expected[0]) * expected[0] + double(expected[1]) * expected[1];
                }
            }
            // The error is the root of summed squared differences over summed squared reference
            // magnitudes, so large low-frequency values dominate both.
            EXPECT_LT(std::sqrt(differenceSquared / referenceSquared), 1e-6) << "channel " << ch;
        }
    }
}

// With offsets row 1 and column 2, the 2 x 2 image reads spectrum rows 1 to 2 and columns 2 to 3:
// red[0][0] from [1][2] is |3 + 4i| = 5, green[0][1] from [1][3] has magnitude 300 and clamps,
// blue[1][0] from [2][2] truncates 7.9, and red[1][1] from [2][3] is zero.
TEST(ComplexToImage, ReadsTheWindowAtTheOffsetsClampedAndTruncated) {
    ComplexPtr spectrum(QRZL_NewComplex(4, 4));
    spectrum->dims[2] = 1;
    spectrum->dims[3] = 2;
    spectrum->redRe[1][2] = 3.0f;
    spectrum->redIm[1][2] = 4.0f;      // magnitude 5
    spectrum->greenRe[1][3] = -300.0f; // clamped to 255
    spectrum->blueRe[2][2] = 7.9f;     // truncated
    ImagePtr image(QRZL_NewImage(2, 2));
    ASSERT_EQ(QRZL_ComplexToImage(spectrum.get(), image.get()), QRZL_OK);
    EXPECT_EQ(image->red[0][0], 5);
    EXPECT_EQ(image->green[0][1], 255);
    EXPECT_EQ(image->blue[1][0], 7);
    EXPECT_EQ(image->red[1][1], 0);

    // A window reaching past the spectrum fails before writing.
    ImagePtr tooLarge(QRZL_NewImage(4, 3));
    // A marker value that must survive shows the call fails before writing any pixel.
    tooLarge->red[0][0] = 42;
    EXPECT_EQ(QRZL_ComplexToImage(spectrum.get(), tooLarge.get()), QRZL_E_RANGE);
    EXPECT_EQ(tooLarge->red[0][0], 42);
}

// Each value is scale * ln(1 + magnitude), truncated and capped at 255, with scales outside 1 to
// 50 taken as 1: green is 10 * 1.386 = 13.86, so 13, and blue at 50 is 50 * 3.045 = 152.2, so 152.
TEST(ViewFFT, LogMagnitudeWithScaleOutsideRangeTakenAsOne) {
    ComplexPtr spectrum(QRZL_NewComplex(2, 2));
    spectrum->redRe[0][0] = 1e6f; // bright zero frequency saturates
    spectrum->greenRe[0][1] = 3.0f;
    spectrum->blueIm[1][0] = -20.0f;
    struct Case {
        int scale;
        int expectedGreen; // scale' * ln(4), truncated
        int expectedBlue;  // scale' * ln(21)
    };
    const Case cases[] = {{1, 1, 3}, {10, 13, 30}, {50, 69, 152}, {0, 1, 3}, {51, 1, 3}, {-5, 1, 3}};
    for (const Case& k : cases) {
        ImagePtr view(QRZL_NewImage(2, 2));
        ASSERT_EQ(QRZL_ViewFFT(spectrum.get(), view.get(), k.scale), QRZL_OK);
        // Mirrors the accepted scale range so the red expectation follows each case: at scale 10,
        // 138; at 50, 690 capped to 255.
        const float used = k.scale >= 1 && k.scale <= 50 ? static_cast<float>(k.scale) : 1.0f;
        const int expectedRed =
            std::min(255, static_cast<int>(used * std::log(1.0f + 1e6f))); // 13.8 per unit
        EXPECT_EQ(view->red[0][0], expectedRed) << k.scale;
        EXPECT_EQ(view->green[0][1], k.expectedGreen) << k.scale;
        EXPECT_EQ(view->blue[1][0], k.expectedBlue) << k.scale;
        EXPECT_EQ(view->red[1][1], 0);
    }
}

TEST(ShowFrequencies, MatchOpenCvOnTheWorkingImage) {
    // 100 wide and 60 high: a spectrum of 64 x 128 with the picture at row 2, column 14.
    const cv::Mat crop = loadPhoto("coffee.png")(cv::Rect(250, 150, 100, 60)).clone();
    // Each show operation transforms the bitmap in one direction and writes back the magnitude
    // window; direction 1 maps to OpenCV's scaled inverse in the reference.
    struct Case {
        const char* name;
        int32_t (*show)(QRZL_Bitmap*);
        int direction;
    };
    const Case cases[] = {{"frequencies", QRZL_ShowImageFrequencies, -1},
                          {"from frequencies", QRZL_ShowImageFromFrequencies, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BitmapPtr bitmap = fromMat(crop);
        ASSERT_EQ(k.show(bitmap.get()), QRZL_OK);
        PaddedSpectra reference = paddedWorkingImage(crop);
        ASSERT_EQ(reference.rowOffset, 2);
        ASSERT_EQ(reference.colOffset, 14);
        referenceTransform(reference, k.direction);
        const cv::Mat expected = magnitudeWindow(reference, crop.rows, crop.cols);
        const cv::Mat actual = toMat(bitmap.get());
        // Truncation turns a tiny float difference just below an integer into a step of one, so
        // the bound is 1 rather than exact equality, and such steps must stay rare.
        EXPECT_LE(maxAbsDifference(actual, expected), 1);
        EXPECT_LT(differingShare(actual, expected), 0.01);
        // Guards against a show operation that leaves the bitmap as it was and still matches when
        // magnitudes happen to equal the pixels.
        EXPECT_GT(cv::norm(actual, crop, cv::NORM_L1), 0.0) << "the picture must change";
    }
}

// Two entries share 32 x 64, so equal sizes run at the same time. Each thread touches only its own
// spectrum and status slot, with i captured by value.
TEST(FFT2D, ParallelCallsGiveTheSameResultsAsOneAtATime) {
    // Plans are made and shared across threads; every thread must still get exact results.
    const std::pair<int, int> sizes[] = {{32, 64}, {64, 32}, {16, 16}, {32, 64}};
    std::vector<ComplexPtr> parallel;
    std::vector<ComplexPtr> serial;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        parallel.push_back(randomSpectrum(sizes[i].first, sizes[i].second, 100 + uint32_t(i)));
        serial.push_back(randomSpectrum(sizes[i].first, sizes[i].second, 100 + uint32_t(i)));
    }
    std::vector<std::thread> threads;
    // -99 marks a slot no thread wrote, so a thread that never finished still fails the status
    // check.
    std::vector<int32_t> statuses(std::size(sizes), -99);
    for (size_t i = 0; i < std::size(sizes); ++i) {
        threads.emplace_back([&, i] {
            int32_t status = QRZL_OK;
            // Five forward and inverse rounds per thread, stopping at the first failure so the
            // failing status is kept.
            for (int round = 0; round < 5 && status == QRZL_OK; ++round) {
                status = QRZL_FFT2D(parallel[i].get(), -1);
                if (status == QRZL_OK)
                    status = QRZL_FFT2D(parallel[i].get(), 1);
            }
            statuses[i] = status;
        });
    }
    // All threads are joined before statuses or spectra are read.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < std::size(sizes); ++i) {
        ASSERT_EQ(statuses[i], QRZL_OK);
        // The serial copies repeat exactly the same calls, so any difference, even one rounding,
        // makes the relative difference nonzero.
        for (int round = 0; round < 5; ++round) {
            QRZL_FFT2D(serial[i].get(), -1);
            QRZL_FFT2D(serial[i].get(), 1);
        }
        EXPECT_EQ(relativeDifference(parallel[i].get(), serial[i].get()), 0.0) << i;
    }
}
