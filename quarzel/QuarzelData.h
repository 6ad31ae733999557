// Records of the library (imagerec, HSV_IMAGErec, matrixrec, complex_imagerec):
// owning handles for use inside the library, validation of caller records, and
// the copies between a bitmap and an imagerec.
#pragma once

#include "quarzel/Bitmap.h"
#include "quarzel/Quarzel.h"

#include <cstdint>
#include <memory>

namespace quarzel {

struct ImageDeleter {
    void operator()(imagerec* image) const noexcept { QRZL_FreeImage(image); }
};
struct HsvImageDeleter {
    void operator()(HSV_IMAGErec* image) const noexcept { QRZL_FreeHSVImage(image); }
};
struct MatrixDeleter {
    void operator()(matrixrec* matrix) const noexcept { QRZL_FreeMatrix(matrix); }
};
struct ComplexDeleter {
    void operator()(complex_imagerec* spectrum) const noexcept { QRZL_FreeComplex(spectrum); }
};

using ImagePtr = std::unique_ptr<imagerec, ImageDeleter>;
using HsvImagePtr = std::unique_ptr<HSV_IMAGErec, HsvImageDeleter>;
using MatrixPtr = std::unique_ptr<matrixrec, MatrixDeleter>;
using ComplexPtr = std::unique_ptr<complex_imagerec, ComplexDeleter>;

// Zero-filled records; throw RangeFault for negative sizes or sizes beyond the record
// limits of Quarzel.h, and std::bad_alloc.
ImagePtr makeImage(int32_t rows, int32_t cols);
HsvImagePtr makeHsvImage(int32_t rows, int32_t cols);
MatrixPtr makeMatrix(int32_t rows, int32_t cols);
ComplexPtr makeComplex(int32_t rows, int32_t cols);

inline int32_t rowsOf(const imagerec& r) {
    return r.dims[0];
}
inline int32_t colsOf(const imagerec& r) {
    return r.dims[1];
}
inline int32_t rowsOf(const HSV_IMAGErec& r) {
    return r.dims[0];
}
inline int32_t colsOf(const HSV_IMAGErec& r) {
    return r.dims[1];
}
inline int32_t rowsOf(const matrixrec& r) {
    return r.dims[0];
}
inline int32_t colsOf(const matrixrec& r) {
    return r.dims[1];
}
inline int32_t rowsOf(const complex_imagerec& r) {
    return r.dims[0];
}
inline int32_t colsOf(const complex_imagerec& r) {
    return r.dims[1];
}

// Throw InvalidArgument for a null record, a missing dimension block, negative
// sizes or missing planes; callers then index within rows x cols freely.
void requireValid(const imagerec* image);
void requireValid(const HSV_IMAGErec* image);
void requireValid(const matrixrec* matrix);
void requireValid(const complex_imagerec* spectrum);

// A new imagerec of the bitmap's height x width holding its pixels
// (red = byte 2, green = byte 1, blue = byte 0). The bitmap must be 24-bit.
ImagePtr bitmapToImage(const Bitmap& bitmap);
// Copies every pixel of `image` into a bitmap that already has at least its size.
void copyImageIntoBitmap(const imagerec& image, Bitmap& bitmap);
// Gives the bitmap the image's size and format 24 bits, then copies every pixel.
void imageToBitmap(const imagerec& image, Bitmap& bitmap);

} // namespace quarzel
