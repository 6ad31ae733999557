// FFTW plans of the transforms: every transform makes, runs and destroys its own plan,
// so none outlives a call whatever sizes and directions run in one process and on how
// many threads; and a caller that uses FFTW itself may clean FFTW up between calls.
// The transform module is compiled into this test as well, for its plan count.
#include "quarzel/FreqFltrFft.h"
#include "tests/quarzel/TestBitmaps.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace quarzel_test;

namespace {

using Grid = std::vector<std::vector<std::complex<double>>>;

// The definition: X[k, l] = sum x[m, n] exp(direction * 2 pi i (k m / rows + l n / cols)),
// the inverse (direction 1) divided by rows * cols.
Grid discreteFourier(const Grid& x, int direction) {
    const size_t rows = x.size();
    const size_t cols = x[0].size();
    Grid out(rows, std::vector<std::complex<double>>(cols));
    for (size_t k = 0; k < rows; ++k) {
        for (size_t l = 0; l < cols; ++l) {
            std::complex<double> sum = 0;
            for (size_t m = 0; m < rows; ++m) {
                for (size_t n = 0; n < cols; ++n) {
                    const double turn = double(k * m) / double(rows) + double(l * n) / double(cols);
                    sum += x[m][n] * std::polar(1.0, direction * 2 * std::numbers::pi * turn);
                }
            }
            out[k][l] = direction == 1 ? sum / double(rows * cols) : sum;
        }
    }
    return out;
}

Grid randomGrid(int rows, int cols, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    Grid grid(static_cast<size_t>(rows), std::vector<std::complex<double>>(static_cast<size_t>(cols)));
    for (auto& row : grid) {
        for (auto& element : row)
            element = {value(generator), value(generator)};
    }
    return grid;
}

// One plane pair of a new spectrum record loaded with the grid.
ComplexPtr spectrumOf(const Grid& grid) {
    ComplexPtr spectrum(QRZL_NewComplex(int32_t(grid.size()), int32_t(grid[0].size())));
    for (size_t r = 0; r < grid.size(); ++r) {
        for (size_t c = 0; c < grid[0].size(); ++c) {
            spectrum->redRe[r][c] = float(grid[r][c].real());
            spectrum->redIm[r][c] = float(grid[r][c].imag());
        }
    }
    return spectrum;
}

// Largest difference from the reference, relative to the reference's largest element.
double relativeError(const complex_imagerec& spectrum, const Grid& reference) {
    double largestDifference = 0;
    double largestValue = 0;
    for (size_t r = 0; r < reference.size(); ++r) {
        for (size_t c = 0; c < reference[0].size(); ++c) {
            const std::complex<double> got(spectrum.redRe[r][c], spectrum.redIm[r][c]);
            largestDifference = std::max(largestDifference, std::abs(got - reference[r][c]));
            largestValue = std::max(largestValue, std::abs(reference[r][c]));
        }
    }
    return largestDifference / largestValue;
}

struct Transform {
    int rows;
    int cols;
    int direction;
};

// Square and oblong, powers of two and not, both directions, one size twice.
const Transform kTransforms[] = {{8, 8, -1}, {16, 4, 1},  {4, 32, -1}, {3, 5, 1},
                                 {1, 1, -1}, {12, 6, -1}, {8, 8, 1},   {2, 64, 1}};

constexpr double kTolerance = 1e-5; // single-precision arithmetic

} // namespace

TEST(QuarzelFftPlans, NoPlanOutlivesTransformsOfSeveralSizesOnSeveralThreads) {
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < std::size(kTransforms); ++i) {
                // Each thread starts at another size, so different sizes are planned at once.
                const Transform& k = kTransforms[(i + size_t(t) * 2) % std::size(kTransforms)];
                const Grid input = randomGrid(k.rows, k.cols, uint32_t(100 * t + i));
                ComplexPtr spectrum = spectrumOf(input);
                const quarzel::PlanePair plane{spectrum->redRe, spectrum->redIm};
                quarzel::transformPlanes({&plane, 1}, k.rows, k.cols, k.direction);
                errors[size_t(t)].push_back(relativeError(*spectrum, discreteFourier(input, k.direction)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& threadErrors : errors) {
        for (double error : threadErrors)
            EXPECT_LT(error, kTolerance);
    }
    EXPECT_EQ(quarzel::liveFftPlanCount(), 0);
}

TEST(QuarzelFftPlans, CallerMayCleanUpFftwBetweenTransforms) {
    for (const Transform& k : kTransforms) {
        SCOPED_TRACE(testing::Message() << k.rows << " x " << k.cols << " direction " << k.direction);
        const Grid input = randomGrid(k.rows, k.cols, uint32_t(k.rows * 100 + k.cols));
        ComplexPtr spectrum = spectrumOf(input);
        ASSERT_EQ(QRZL_FFT2D(spectrum.get(), k.direction), QRZL_OK);
        EXPECT_LT(relativeError(*spectrum, discreteFourier(input, k.direction)), kTolerance);
        // A caller that is done with its own FFTW work releases everything FFTW holds.
        fftwf_cleanup();
    }
}
