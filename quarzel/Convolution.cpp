#include "quarzel/Convolution.h"

#include "quarzel/Faults.h"
#include "quarzel/Numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarzel {
namespace {

// True when weight * s is exact in a 32-bit float for every byte s, so that a float
// product followed by a float addition rounds exactly once, as the sum requires.
bool productsExactInFloat(float weight) {
    if (weight == 0.0f) return true;
    if (!std::isfinite(weight) || std::fabs(weight) < 1e-30f || std::fabs(weight) > 1e30f) return false;
    int exponent = 0;
    const double fraction = std::frexp(static_cast<double>(weight), &exponent);  // 0.5 <= |fraction| < 1
    const double scaled = std::ldexp(fraction, 16);
    return scaled == std::trunc(scaled);
}

uint8_t toChannel(double scaledSum) {
    const double magnitude = std::fabs(scaledSum);
    if (std::isnan(magnitude)) throw RangeFault("convolution result is not a number");
    return magnitude >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(magnitude);
}

// One channel: source plane rows x cols -> destination plane, same size area.
void convolvePlane(uint8_t* const* destination, const uint8_t* const* source, int32_t rows, int32_t cols,
                   const matrixrec& kernel, float scale, bool exactInFloat) {
    const int32_t kernelRows = rowsOf(kernel);
    const int32_t kernelCols = colsOf(kernel);
    const int32_t cy = (kernelRows - 1) / 2;  // truncation toward zero
    const int32_t cx = (kernelCols - 1) / 2;
    const int64_t paddedCols = static_cast<int64_t>(cols) + std::max(kernelCols, 1) - 1;

    // Every source row once as floats with its edge pixels repeated, so that the
    // kernel loop reads padded[row][j + l] without clamping on the hot path.
    std::vector<float> padded(static_cast<size_t>(rows) * static_cast<size_t>(paddedCols));
    for (int32_t r = 0; r < rows; ++r) {
        float* out = padded.data() + static_cast<size_t>(r) * paddedCols;
        for (int64_t q = 0; q < paddedCols; ++q) {
            const int64_t c = std::clamp<int64_t>(q - cx, 0, cols - 1);
            out[q] = source[r][c];
        }
    }

    std::vector<float> sum(static_cast<size_t>(cols));
    for (int32_t i = 0; i < rows; ++i) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        float* acc = sum.data();
        for (int32_t k = 0; k < kernelRows; ++k) {
            const int64_t sourceRow = std::clamp<int64_t>(static_cast<int64_t>(i) + k - cy, 0, rows - 1);
            const float* rowData = padded.data() + static_cast<size_t>(sourceRow) * paddedCols;
            for (int32_t l = 0; l < kernelCols; ++l) {
                const float w = kernel.cells[k][l];
                if (w == 0.0f) continue;  // adding w * s = 0 leaves every sum as it is
                const float* s = rowData + l;
                if (exactInFloat) {
                    for (int32_t j = 0; j < cols; ++j) acc[j] += w * s[j];
                } else {
                    const double wd = w;
                    for (int32_t j = 0; j < cols; ++j) {
                        acc[j] = static_cast<float>(static_cast<double>(acc[j]) + wd * s[j]);
                    }
                }
            }
        }
        uint8_t* out = destination[i];
        const double scaleD = scale;
        for (int32_t j = 0; j < cols; ++j) out[j] = toChannel(scaleD * acc[j]);
    }
}

}  // namespace

MatrixPtr makeKernel(const Kernel3x3& values) {
    MatrixPtr kernel = makeMatrix(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) kernel->cells[r][c] = values[static_cast<size_t>(r * 3 + c)];
    }
    return kernel;
}

void convolve2D(imagerec& destination, const imagerec& source, const matrixrec& kernel, float scale) {
    const int32_t rows = rowsOf(source);
    const int32_t cols = colsOf(source);
    if (rowsOf(destination) < rows || colsOf(destination) < cols) {
        throw RangeFault("destination smaller than the source");
    }
    if (scale == 0.0f) scale = 1.0f;
    if (rows == 0 || cols == 0) return;

    bool exactInFloat = true;
    for (int32_t k = 0; k < rowsOf(kernel); ++k) {
        for (int32_t l = 0; l < colsOf(kernel); ++l) exactInFloat = exactInFloat && productsExactInFloat(kernel.cells[k][l]);
    }
    // Each plane is read in full into the padded buffer before any destination row is
    // written, so a destination that is the source itself is safe.
    convolvePlane(destination.red, source.red, rows, cols, kernel, scale, exactInFloat);
    convolvePlane(destination.green, source.green, rows, cols, kernel, scale, exactInFloat);
    convolvePlane(destination.blue, source.blue, rows, cols, kernel, scale, exactInFloat);
}

void convolve1D(imagerec& image, const double* kernel, int32_t lastIndex, double length) {
    if (kernel == nullptr) throw InvalidArgument("null kernel");
    const int32_t count = checkedAdd(truncToInt(length - 1), 1);
    const int32_t centre = truncToInt((length - 1) * 0.5);
    const auto at = [&](int64_t index) {
        if (index < 0 || index > lastIndex) throw RangeFault("kernel index out of range");
        return kernel[index];
    };
    double weightSum = 0;
    for (int32_t i = 0; i < count; ++i) weightSum += at(i);
    // Only the centre and the right half are read: the kernel is symmetric.
    std::vector<double> half(static_cast<size_t>(std::max(centre, 0)) + 1);
    for (int32_t j = 0; j <= centre; ++j) half[static_cast<size_t>(j)] = at(static_cast<int64_t>(centre) + j);
    if (centre < 0) throw RangeFault("kernel index out of range");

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
                    const int32_t right = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(h) + j, cols - 1));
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
                    const int32_t down = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(g) + j, rows - 1));
                    value += (plane[up][h] + plane[down][h]) * half[static_cast<size_t>(j)];
                }
                plane[g][h] = result(value);
            }
        }
    }
}

}  // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_Convolve2D(imagerec* destination, const imagerec* source, const matrixrec* kernel, float scale) {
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

}  // extern "C"
