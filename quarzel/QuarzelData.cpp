#include "quarzel/QuarzelData.h"

#include "quarzel/Faults.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

namespace {

// Records are built from C allocations so that failure is a null return, never an
// exception, and so that any C caller's view of them stays plain.

template <typename T> void freePlane(T** plane, int32_t rows) noexcept {
    if (plane == nullptr)
        return;
    for (int32_t r = 0; r < rows; ++r)
        std::free(plane[r]);
    std::free(plane);
}

// A table of `rows` zero-filled rows of `cols` elements; null when memory runs out.
template <typename T> T** allocatePlane(int32_t rows, int32_t cols) noexcept {
    auto** plane = static_cast<T**>(std::calloc(rows > 0 ? static_cast<size_t>(rows) : 1, sizeof(T*)));
    if (plane == nullptr)
        return nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        plane[r] = static_cast<T*>(std::calloc(cols > 0 ? static_cast<size_t>(cols) : 1, sizeof(T)));
        if (plane[r] == nullptr) {
            freePlane(plane, r);
            return nullptr;
        }
    }
    return plane;
}

// Allocates the record, then its dimension block, then every plane, and stores the
// sizes last. Returns null (with nothing leaked) when any allocation fails.
template <typename Record, typename Element, size_t PlaneCount>
Record* newRecord(int32_t rows, int32_t cols, int32_t dimsCount,
                  Element** Record::*const (&planes)[PlaneCount]) {
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (record == nullptr)
        return nullptr;
    record->dims = static_cast<int32_t*>(std::calloc(static_cast<size_t>(dimsCount), sizeof(int32_t)));
    bool ok = record->dims != nullptr;
    for (size_t p = 0; ok && p < PlaneCount; ++p) {
        record->*planes[p] = allocatePlane<Element>(rows, cols);
        ok = record->*planes[p] != nullptr;
    }
    if (!ok) {
        for (size_t p = 0; p < PlaneCount; ++p)
            freePlane(record->*planes[p], rows);
        std::free(record->dims);
        std::free(record);
        return nullptr;
    }
    record->dims[0] = rows;
    record->dims[1] = cols;
    return record;
}

// Frees rows, plane tables, dimension block and record, taking the row count from
// the record itself.
template <typename Record, typename Element, size_t PlaneCount>
void freeRecord(Record* record, Element** Record::*const (&planes)[PlaneCount]) noexcept {
    if (record == nullptr)
        return;
    const int32_t rows = record->dims != nullptr ? record->dims[0] : 0;
    for (size_t p = 0; p < PlaneCount; ++p)
        freePlane(record->*planes[p], rows);
    std::free(record->dims);
    std::free(record);
}

uint8_t** imagerec::*const imagePlanes[] = {&imagerec::red, &imagerec::green, &imagerec::blue};
double** HSV_IMAGErec::*const hsvPlanes[] = {&HSV_IMAGErec::hue, &HSV_IMAGErec::sat, &HSV_IMAGErec::val};
float** matrixrec::*const matrixPlanes[] = {&matrixrec::cells};
float** complex_imagerec::*const complexPlanes[] = {&complex_imagerec::redRe,   &complex_imagerec::redIm,
                                                    &complex_imagerec::greenRe, &complex_imagerec::greenIm,
                                                    &complex_imagerec::blueRe,  &complex_imagerec::blueIm};

// Checks the size before anything is allocated: an absurd size would otherwise be
// attempted one row at a time, each row small enough to succeed, until the system
// runs out of memory.
void requireRecordSize(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0)
        throw quarzel::RangeFault("negative record size");
    if (rows > QRZL_MAX_RECORD_SIDE || cols > QRZL_MAX_RECORD_SIDE ||
        static_cast<int64_t>(rows) * cols > QRZL_MAX_RECORD_CELLS) {
        throw quarzel::RangeFault("record size beyond the library's limits");
    }
}

// The exported constructors: null on failure, and the thread's last error set by every call.
template <typename Record, typename Element, size_t PlaneCount>
Record* newReportedRecord(int32_t rows, int32_t cols, int32_t dimsCount,
                          Element** Record::*const (&planes)[PlaneCount]) {
    Record* record = nullptr;
    quarzel::runGuarded([&] {
        requireRecordSize(rows, cols);
        record = newRecord<Record, Element>(rows, cols, dimsCount, planes);
        if (record == nullptr)
            throw std::bad_alloc();
        return QRZL_OK;
    });
    return record;
}

template <typename Record, size_t PlaneCount, typename Element>
void requirePlanes(const Record* record, Element** Record::*const (&planes)[PlaneCount]) {
    if (record == nullptr)
        throw quarzel::InvalidArgument("null record");
    if (record->dims == nullptr)
        throw quarzel::InvalidArgument("record without dimension block");
    if (record->dims[0] < 0 || record->dims[1] < 0)
        throw quarzel::InvalidArgument("record with negative size");
    for (auto plane : planes) {
        if (record->*plane == nullptr)
            throw quarzel::InvalidArgument("record without plane");
    }
}

} // namespace

extern "C" {

QRZL_API imagerec* QRZL_NewImage(int32_t rows, int32_t cols) {
    return newReportedRecord<imagerec, uint8_t>(rows, cols, 2, imagePlanes);
}

QRZL_API void QRZL_FreeImage(imagerec* image) {
    freeRecord(image, imagePlanes);
}

QRZL_API HSV_IMAGErec* QRZL_NewHSVImage(int32_t rows, int32_t cols) {
    // Negative sizes cannot be allocated either: null rather than a broken record.
    return newReportedRecord<HSV_IMAGErec, double>(rows, cols, 2, hsvPlanes);
}

QRZL_API void QRZL_FreeHSVImage(HSV_IMAGErec* image) {
    freeRecord(image, hsvPlanes);
}

QRZL_API matrixrec* QRZL_NewMatrix(int32_t rows, int32_t cols) {
    return newReportedRecord<matrixrec, float>(rows, cols, 2, matrixPlanes);
}

QRZL_API void QRZL_FreeMatrix(matrixrec* matrix) {
    freeRecord(matrix, matrixPlanes);
}

QRZL_API complex_imagerec* QRZL_NewComplex(int32_t rows, int32_t cols) {
    // calloc zeroes all six planes and both offsets.
    return newReportedRecord<complex_imagerec, float>(rows, cols, 4, complexPlanes);
}

QRZL_API void QRZL_FreeComplex(complex_imagerec* spectrum) {
    freeRecord(spectrum, complexPlanes);
}

} // extern "C"

namespace quarzel {

namespace {
// Throws the fault the exported constructor reported.
template <typename Ptr, typename Make> Ptr makeChecked(int32_t rows, int32_t cols, Make make) {
    requireRecordSize(rows, cols);
    Ptr record(make(rows, cols));
    if (!record)
        throw std::bad_alloc();
    return record;
}
} // namespace

ImagePtr makeImage(int32_t rows, int32_t cols) {
    return makeChecked<ImagePtr>(rows, cols, QRZL_NewImage);
}
HsvImagePtr makeHsvImage(int32_t rows, int32_t cols) {
    return makeChecked<HsvImagePtr>(rows, cols, QRZL_NewHSVImage);
}
MatrixPtr makeMatrix(int32_t rows, int32_t cols) {
    return makeChecked<MatrixPtr>(rows, cols, QRZL_NewMatrix);
}
ComplexPtr makeComplex(int32_t rows, int32_t cols) {
    return makeChecked<ComplexPtr>(rows, cols, QRZL_NewComplex);
}

void requireValid(const imagerec* image) {
    requirePlanes(image, imagePlanes);
}
void requireValid(const HSV_IMAGErec* image) {
    requirePlanes(image, hsvPlanes);
}
void requireValid(const matrixrec* matrix) {
    requirePlanes(matrix, matrixPlanes);
}
void requireValid(const complex_imagerec* spectrum) {
    requirePlanes(spectrum, complexPlanes);
}

ImagePtr bitmapToImage(const Bitmap& bitmap) {
    bitmap.requireRgb24();
    ImagePtr image = makeImage(bitmap.height(), bitmap.width());
    for (int32_t r = 0; r < bitmap.height(); ++r) {
        const uint8_t* pixel = bitmap.row(r);
        uint8_t* red = image->red[r];
        uint8_t* green = image->green[r];
        uint8_t* blue = image->blue[r];
        for (int32_t c = 0; c < bitmap.width(); ++c, pixel += 3) {
            blue[c] = pixel[0];
            green[c] = pixel[1];
            red[c] = pixel[2];
        }
    }
    return image;
}

void copyImageIntoBitmap(const imagerec& image, Bitmap& bitmap) {
    bitmap.requireRgb24();
    if (bitmap.height() < rowsOf(image) || bitmap.width() < colsOf(image)) {
        throw RangeFault("bitmap smaller than the image");
    }
    for (int32_t r = 0; r < rowsOf(image); ++r) {
        uint8_t* pixel = bitmap.row(r);
        const uint8_t* red = image.red[r];
        const uint8_t* green = image.green[r];
        const uint8_t* blue = image.blue[r];
        for (int32_t c = 0; c < colsOf(image); ++c, pixel += 3) {
            pixel[0] = blue[c];
            pixel[1] = green[c];
            pixel[2] = red[c];
        }
    }
}

void imageToBitmap(const imagerec& image, Bitmap& bitmap) {
    bitmap.setPixelFormat24();
    bitmap.setSize(colsOf(image), rowsOf(image));
    copyImageIntoBitmap(image, bitmap);
}

} // namespace quarzel
