#include "quarzel/Convolution.h"

#include "quarzel/Faults.h"
#include "quarzel/Numeric.h"
#include "quarzel/Vectorise.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace quarzel {
namespace {

// True when weight * s is exact in a 32-bit float for every byte s, so that a float
// product followed by a float addition rounds exactly once, as the sum requires.
bool productsExactInFloat(float weight) {
    if (weight == 0.0f)
        return true;
    if (!std::isfinite(weight) || std::fabs(weight) < 1e-30f || std::fabs(weight) > 1e30f)
        return false;
    int exponent = 0;
    const double fraction = std::frexp(static_cast<double>(weight), &exponent); // 0.5 <= |fraction| < 1
    const double scaled = std::ldexp(fraction, 16);
    return scaled == std::trunc(scaled);
}

// How the per-pixel sums can be formed while giving exactly the 32-bit float sums
// the engine defines.
enum class Arithmetic {
    // Integer weights whose sums of |weight| * 255 fit 16 bits: every float product and
    // partial sum is an exact integer, so 16-bit integer lanes give the same sums.
    SmallInteger,
    // Every weight * byte is exact in a float: float multiply-then-add rounds once.
    ExactFloat,
    // Other weights: the product is formed exactly in double and the sum rounded to float.
    RoundedFloat,
};

Arithmetic chooseArithmetic(const matrixrec& kernel) {
    bool integers = true;
    bool exact = true;
    double absoluteSum = 0;
    for (int32_t k = 0; k < rowsOf(kernel); ++k) {
        for (int32_t l = 0; l < colsOf(kernel); ++l) {
            const float w = kernel.cells[k][l];
            integers = integers && std::isfinite(w) && w == std::trunc(w) && std::fabs(w) <= 32767.0f;
            exact = exact && productsExactInFloat(w);
            absoluteSum += std::fabs(static_cast<double>(w));
        }
    }
    if (integers && absoluteSum * 255.0 <= 32767.0)
        return Arithmetic::SmallInteger;
    return exact ? Arithmetic::ExactFloat : Arithmetic::RoundedFloat;
}

// Row kernels of the engine, one per arithmetic: sum[j] += w * source[j].
QRZL_HOT_LOOP void accumulateSmallInteger(int16_t* __restrict sum, const int16_t* __restrict source,
                                          int16_t w, int32_t cols) {
    for (int32_t j = 0; j < cols; ++j)
        sum[j] = static_cast<int16_t>(sum[j] + w * source[j]);
}

QRZL_HOT_LOOP void accumulateExactFloat(float* __restrict sum, const float* __restrict source, float w,
                                        int32_t cols) {
    for (int32_t j = 0; j < cols; ++j)
        sum[j] += w * source[j];
}

QRZL_HOT_LOOP void accumulateRoundedFloat(float* __restrict sum, const float* __restrict source, float w,
                                          int32_t cols) {
    const double wd = w;
    for (int32_t j = 0; j < cols; ++j)
        sum[j] = static_cast<float>(static_cast<double>(sum[j]) + wd * source[j]);
}

// min(255, truncate(|scale * sum|)) for a row of sums; the product of two floats is
// exact in double, so truncation sees the true value.
QRZL_HOT_LOOP void writeIntegerChannels(const int16_t* __restrict sum, int32_t cols, float scale,
                                        uint8_t* __restrict out) {
    if (scale == 1.0f) {
        for (int32_t j = 0; j < cols; ++j)
            out[j] = static_cast<uint8_t>(std::min(255, std::abs(int32_t{sum[j]})));
        return;
    }
    const double scaleD = scale;
    for (int32_t j = 0; j < cols; ++j) {
        const double magnitude = std::fabs(scaleD * static_cast<double>(sum[j]));
        out[j] = magnitude >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(static_cast<int32_t>(magnitude));
    }
}

QRZL_HOT_LOOP void writeFloatChannels(const float* __restrict sum, int32_t cols, float scale,
                                      uint8_t* __restrict out) {
    const double scaleD = scale;
    for (int32_t j = 0; j < cols; ++j) {
        const double magnitude = std::fabs(scaleD * static_cast<double>(sum[j]));
        out[j] = magnitude >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(static_cast<int32_t>(magnitude));
    }
}

// One channel: source plane rows x cols -> destination plane, same size area.
template <typename Sample>
void convolvePlane(uint8_t* const* destination, const uint8_t* const* source, int32_t rows, int32_t cols,
                   const matrixrec& kernel, float scale, Arithmetic arithmetic) {
    const int32_t kernelRows = rowsOf(kernel);
    const int32_t kernelCols = colsOf(kernel);
    const int32_t cy = (kernelRows - 1) / 2; // truncation toward zero
    const int32_t cx = (kernelCols - 1) / 2;
    const int64_t paddedCols = static_cast<int64_t>(cols) + std::max(kernelCols, 1) - 1;

    // Every source row once with its edge pixels repeated, so that the kernel loop
    // reads padded[row][j + l] without clamping on the hot path.
    std::vector<Sample> padded(static_cast<size_t>(rows) * static_cast<size_t>(paddedCols));
    for (int32_t r = 0; r < rows; ++r) {
        Sample* out = padded.data() + static_cast<size_t>(r) * paddedCols;
        const uint8_t* in = source[r];
        for (int64_t q = 0; q < std::min<int64_t>(cx, paddedCols); ++q)
            out[q] = in[0];
        for (int32_t c = 0; c < cols; ++c)
            out[cx + c] = in[c];
        for (int64_t q = static_cast<int64_t>(cx) + cols; q < paddedCols; ++q)
            out[q] = in[cols - 1];
    }

    std::vector<Sample> sum(static_cast<size_t>(cols));
    for (int32_t i = 0; i < rows; ++i) {
        std::fill(sum.begin(), sum.end(), Sample{0});
        Sample* acc = sum.data();
        for (int32_t k = 0; k < kernelRows; ++k) {
            const int64_t sourceRow = std::clamp<int64_t>(static_cast<int64_t>(i) + k - cy, 0, rows - 1);
            const Sample* rowData = padded.data() + static_cast<size_t>(sourceRow) * paddedCols;
            for (int32_t l = 0; l < kernelCols; ++l) {
                const float w = kernel.cells[k][l];
                if (w == 0.0f)
                    continue; // adding w * s = 0 leaves every sum as it is
                if constexpr (std::is_same_v<Sample, int16_t>) {
                    accumulateSmallInteger(acc, rowData + l, static_cast<int16_t>(w), cols);
                } else if (arithmetic == Arithmetic::ExactFloat) {
                    accumulateExactFloat(acc, rowData + l, w, cols);
                } else {
                    accumulateRoundedFloat(acc, rowData + l, w, cols);
                }
            }
        }
        if constexpr (std::is_same_v<Sample, int16_t>) {
            writeIntegerChannels(acc, cols, scale, destination[i]);
        } else {
            bool notANumber = false;
            for (int32_t j = 0; j < cols; ++j)
                notANumber |= acc[j] != acc[j];
            if (notANumber)
                throw RangeFault("convolution result is not a number");
            writeFloatChannels(acc, cols, scale, destination[i]);
        }
    }
}

} // namespace

MatrixPtr makeKernel(const Kernel3x3& values) {
    MatrixPtr kernel = makeMatrix(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            kernel->cells[r][c] = values[static_cast<size_t>(r * 3 + c)];
    }
    return kernel;
}

void convolve2D(imagerec& destination, const imagerec& source, const matrixrec& kernel, float scale) {
    const int32_t rows = rowsOf(source);
    const int32_t cols = colsOf(source);
    if (rowsOf(destination) < rows || colsOf(destination) < cols) {
        throw RangeFault("destination smaller than the source");
    }
    if (scale == 0.0f)
        scale = 1.0f;
    if (rows == 0 || cols == 0)
        return;

    const Arithmetic arithmetic = chooseArithmetic(kernel);
    // Each plane is read in full into the padded buffer before any destination row is
    // written, so a destination that is the source itself is safe.
    uint8_t** destinationPlanes[] = {destination.red, destination.green, destination.blue};
    uint8_t** sourcePlanes[] = {source.red, source.green, source.blue};
    for (int p = 0; p < 3; ++p) {
        if (arithmetic == Arithmetic::SmallInteger) {
            convolvePlane<int16_t>(destinationPlanes[p], sourcePlanes[p], rows, cols, kernel, scale,
                                   arithmetic);
        } else {
            convolvePlane<float>(destinationPlanes[p], sourcePlanes[p], rows, cols, kernel, scale,
                                 arithmetic);
        }
    }
}

void convolve1D(imagerec& image, const double* kernel, int32_t lastIndex, double length) {
    if (kernel == nullptr)
        throw InvalidArgument("null kernel");
    const int32_t count = checkedAdd(truncToInt(length - 1), 1);
    const int32_t centre = truncToInt((length - 1) * 0.5);
    const auto at = [&](int64_t index) {
        if (index < 0 || index > lastIndex)
            throw RangeFault("kernel index out of range");
        return kernel[index];
    };
    double weightSum = 0;
    for (int32_t i = 0; i < count; ++i)
        weightSum += at(i);
    // Only the centre and the right half are read: the kernel is symmetric.
    std::vector<double> half(static_cast<size_t>(std::max(centre, 0)) + 1);
    for (int32_t j = 0; j <= centre; ++j)
        half[static_cast<size_t>(j)] = at(static_cast<int64_t>(centre) + j);
    if (centre < 0)
        throw RangeFault("kernel index out of range");

    const int32_t rows = rowsOf(image);
    const int32_t cols = colsOf(image);
    const auto result = [&](double value) { return toByte(truncToInt(std::fabs(value / weightSum))); };
    uint8_t** planes[] = {image.red, image.green, image.blue};

    // Both passes write in place as they go: a pixel's left (upper) neighbours are
    // read after they have been filtered.
    for (uint8_t** plane : planes) {
        for (int32_t g = 0; g < rows; ++g) {
            uint8_t* p = plane[g];
            for (int32_t h = 0; h < cols; ++h) {
                double value = p[h] * half[0];
                for (int32_t j = 1; j <= centre; ++j) {
                    const int32_t left = std::max(h - j, 0);
                    const int32_t right =
                        static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(h) + j, cols - 1));
                    value += (p[left] + p[right]) * half[static_cast<size_t>(j)];
                }
                p[h] = result(value);
            }
        }
    }
    for (uint8_t** plane : planes) {
        for (int32_t h = 0; h < cols; ++h) {
            for (int32_t g = 0; g < rows; ++g) {
                double value = plane[g][h] * half[0];
                for (int32_t j = 1; j <= centre; ++j) {
                    const int32_t up = std::max(g - j, 0);
                    const int32_t down =
                        static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(g) + j, rows - 1));
                    value += (plane[up][h] + plane[down][h]) * half[static_cast<size_t>(j)];
                }
                plane[g][h] = result(value);
            }
        }
    }
}

} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Convolve2D(imagerec* destination, const imagerec* source, const matrixrec* kernel,
                                 float scale) {
    return quarzel::runGuarded([&] {
        quarzel::requireValid(destination);
        quarzel::requireValid(source);
        quarzel::requireValid(kernel);
        quarzel::convolve2D(*destination, *source, *kernel, scale);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_Convolve1D(imagerec* image, const double* kernel, int32_t lastIndex, double length) {
    return quarzel::runGuarded([&] {
        quarzel::requireValid(image);
        quarzel::convolve1D(*image, kernel, lastIndex, length);
        return QRZL_OK;
    });
}

} // extern "C"
