// Spectrum records and the frequency-domain exports that only transform:
// QRZL_ImageToComplex, QRZL_ComplexToImage, QRZL_FFT2D, QRZL_ViewFFT,
// QRZL_ShowImageFrequencies and QRZL_ShowImageFromFrequencies.
#include "quarzel/FreqFltr.h"

#include "quarzel/EnhancePixels.h"
#include "quarzel/Faults.h"
#include "quarzel/FreqFltrFft.h"
#include "quarzel/Numeric.h"

#include <array>
#include <cmath>

namespace quarzel {

int32_t paddedLength(int32_t n) {
    if (n <= 0)
        throw RangeFault("an empty image has no spectrum");
    // Integer arithmetic rather than a float logarithm: a float log2 of 2^k + 1 rounds to
    // k for large k and would leave a length that is not a power of two.
    int64_t length = 1;
    // Doubling in 64 bits cannot overflow before the check below: n = 5 gives 1, 2, 4, 8 and stops
    // at 8, n = 8 stays 8, and n = 2^30 + 1 reaches 2^31, which throws.
    while (length < n)
        length *= 2;
    if (length > INT32_MAX)
        throw RangeFault("padded spectrum size does not fit 32 bits");
    return static_cast<int32_t>(length);
}

ComplexPtr imageToComplex(const imagerec& image) {
    const int32_t rows = rowsOf(image);
    const int32_t cols = colsOf(image);
    const int32_t paddedRows = paddedLength(rows);
    const int32_t paddedCols = paddedLength(cols);
    ComplexPtr spectrum = makeComplex(paddedRows, paddedCols);
    // Integer halving puts the odd spare row below the image: 5 rows padded to 8 give offset 1, so
    // one zero row above and two below.
    const int32_t rowOffset = (paddedRows - rows) / 2;
    const int32_t colOffset = (paddedCols - cols) / 2;
    // These offsets are what requireWindowInside and spectrumWindowToImage read back, so
    // complexToImage takes out the same window that was put in here.
    spectrum->dims[2] = rowOffset;
    spectrum->dims[3] = colOffset;
    for (int32_t r = 0; r < rows; ++r) {
        float* red = spectrum->redRe[r + rowOffset] + colOffset;
        float* green = spectrum->greenRe[r + rowOffset] + colOffset;
        float* blue = spectrum->blueRe[r + rowOffset] + colOffset;
        for (int32_t c = 0; c < cols; ++c) {
            red[c] = image.red[r][c];
            green[c] = image.green[r][c];
            blue[c] = image.blue[r][c];
        }
    }
    return spectrum;
}

uint8_t magnitudeToByte(float re, float im) {
    const float magnitude = std::sqrt(re * re + im * im);
    // Written as a negated comparison so that zero and NaN both fail it and give 0.
    if (!(magnitude > 0.0f))
        return 0; // also NaN
    if (magnitude >= 255.0f)
        return 255;
    return static_cast<uint8_t>(magnitude);
}

namespace {

// Throws RangeFault unless rows x cols pixels read at the spectrum's offsets stay inside it.
void requireWindowInside(const complex_imagerec& spectrum, int32_t rows, int32_t cols) {
    // Widened to 64 bits so that offset plus size cannot overflow in the bounds test.
    const int64_t rowOffset = spectrum.dims[2];
    const int64_t colOffset = spectrum.dims[3];
    // An empty image reads no element, so any offsets are accepted for it.
    if (rows == 0 || cols == 0)
        return;
    if (rowOffset < 0 || colOffset < 0 || rowOffset + rows > rowsOf(spectrum) ||
        colOffset + cols > colsOf(spectrum)) {
        throw RangeFault("image window lies outside the spectrum");
    }
}

// Applies `toByte(re, im)` to each colour of the spectrum window and stores it in the image.
template <typename ToByte>
void spectrumWindowToImage(const complex_imagerec& spectrum, imagerec& image, ToByte toByte) {
    const int32_t rows = rowsOf(image);
    const int32_t cols = colsOf(image);
    // Checked before the loop so that a window outside the spectrum throws with the image still
    // untouched.
    requireWindowInside(spectrum, rows, cols);
    const int32_t rowOffset = spectrum.dims[2];
    const int32_t colOffset = spectrum.dims[3];
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t sr = r + rowOffset;
        for (int32_t c = 0; c < cols; ++c) {
            const int32_t sc = c + colOffset;
            image.red[r][c] = toByte(spectrum.redRe[sr][sc], spectrum.redIm[sr][sc]);
            image.green[r][c] = toByte(spectrum.greenRe[sr][sc], spectrum.greenIm[sr][sc]);
            image.blue[r][c] = toByte(spectrum.blueRe[sr][sc], spectrum.blueIm[sr][sc]);
        }
    }
}

} // namespace

void complexToImage(const complex_imagerec& spectrum, imagerec& image) {
    spectrumWindowToImage(spectrum, image, magnitudeToByte);
}

void fft2D(complex_imagerec& spectrum, int32_t direction) {
    // The three colours go to one transformPlanes call, which makes a single plan for the rows x
    // cols size and runs it on each pair in turn.
    const std::array<PlanePair, 3> planes{PlanePair{spectrum.redRe, spectrum.redIm},
                                          PlanePair{spectrum.greenRe, spectrum.greenIm},
                                          PlanePair{spectrum.blueRe, spectrum.blueIm}};
    transformPlanes(planes, rowsOf(spectrum), colsOf(spectrum), direction);
}

ImagePtr workingImageOf(const Bitmap& bitmap) {
    bitmap.requireRgb24();
    ImagePtr image = makeImage(bitmap.height(), bitmap.width());
    // The r + 1 and c + 1 bounds stop one short: a 4 x 3 bitmap fills rows 0 to 2 and columns 0
    // and 1 of the image, and makeImage's zeros stay in the rest.
    for (int32_t r = 0; r + 1 < bitmap.height(); ++r) {
        const uint8_t* pixel = bitmap.row(r);
        for (int32_t c = 0; c + 1 < bitmap.width(); ++c, pixel += 3) {
            image->blue[r][c] = pixel[0];
            image->green[r][c] = pixel[1];
            image->red[r][c] = pixel[2];
        }
    }
    return image;
}

namespace {

// The frame of the show operations: working image, padded spectrum, one transform,
// magnitude back into the working image, every pixel written to the bitmap.
int32_t showTransformed(QRZL_Bitmap* target, int32_t direction) {
    Bitmap& bitmap = bitmapArgument(target);
    ImagePtr working = workingImageOf(bitmap);
    // The spectrum is padded to powers of two with the working image centred; complexToImage later
    // reads the same centred window back out.
    ComplexPtr spectrum = imageToComplex(*working);
    fft2D(*spectrum, direction);
    complexToImage(*spectrum, *working);
    copyImageIntoBitmap(*working, bitmap);
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

using namespace quarzel;

extern "C" {

// Not run through runGuarded because it returns a pointer: success records QRZL_OK itself, and any
// fault returns null with the status left in the thread's last error.
QRZL_API complex_imagerec* QRZL_ImageToComplex(const imagerec* image) {
    try {
        requireValid(image);
        ComplexPtr spectrum = imageToComplex(*image);
        setLastError(QRZL_OK, "");
        // Ownership passes to the caller.
        return spectrum.release();
    } catch (...) {
        reportException();
        return nullptr;
    }
}

QRZL_API int32_t QRZL_ComplexToImage(const complex_imagerec* spectrum, imagerec* image) {
    return runGuarded([&] {
        requireValid(spectrum);
        requireValid(image);
        complexToImage(*spectrum, *image);
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_FFT2D(complex_imagerec* spectrum, int32_t direction) {
    return runGuarded([&] {
        requireValid(spectrum);
        // Any other direction reports QRZL_NOT_APPLIED and leaves the spectrum as it was.
        if (direction != -1 && direction != 1)
            return static_cast<int32_t>(QRZL_NOT_APPLIED);
        fft2D(*spectrum, direction);
        return static_cast<int32_t>(QRZL_OK);
    });
}

QRZL_API int32_t QRZL_ViewFFT(const complex_imagerec* spectrum, imagerec* image, int32_t scale) {
    return runGuarded([&] {
        requireValid(spectrum);
        requireValid(image);
        // A scale outside 1 to 50 falls back to 1. A magnitude of 100 gives log(101), about 4.615:
        // stored as 4 at scale 1 and 230 at scale 50.
        const float factor = scale >= 1 && scale <= 50 ? static_cast<float>(scale) : 1.0f;
        spectrumWindowToImage(*spectrum, *image, [factor](float re, float im) -> uint8_t {
            const float value = factor * std::log(1.0f + std::sqrt(re * re + im * im));
            if (!(value > 0.0f))
                return 0;
            if (value >= 255.0f)
                return 255;
            return static_cast<uint8_t>(value);
        });
        return QRZL_OK;
    });
}

QRZL_API int32_t QRZL_ShowImageFrequencies(QRZL_Bitmap* bitmap) {
    // Direction -1 is the forward transform, so the bitmap shows the magnitudes of its own
    // spectrum, zero frequency at the top-left corner.
    return runGuarded([&] { return showTransformed(bitmap, -1); });
}

QRZL_API int32_t QRZL_ShowImageFromFrequencies(QRZL_Bitmap* bitmap) {
    // Direction 1 is the scaled inverse transform, run on the bitmap's pixels taken as the real
    // parts of a spectrum.
    return runGuarded([&] { return showTransformed(bitmap, 1); });
}

} // extern "C"
