/*
 * Quarzel: image-processing library of the Kestryl suite (libquarzel.so).
 *
 * Plain C interface. Every export is `extern "C"` with the platform's default
 * calling convention; integers are 32-bit signed, "float" is 32-bit and
 * "double" 64-bit, exactly as listed per function.
 *
 * Bitmaps
 *   `QRZL_Bitmap` is the library's 24-bit bitmap: rows of blue-green-red byte
 *   triples, row 0 is the top row, rows are padded to a multiple of 4 bytes.
 *   It is either owned by the library (`QRZL_BitmapCreate`) or a view over the
 *   caller's memory (`QRZL_BitmapWrap`, e.g. a QImage in Format_BGR888 with its
 *   stride). A view cannot change its size: an operation that would resize it
 *   fails with QRZL_E_FIXED_SIZE before it writes any pixel. Where an operation
 *   is documented as taking "bitmap&" it simply takes the bitmap pointer; the
 *   library never replaces the caller's object.
 *
 * Status and faults
 *   Operations return a status: QRZL_OK (0) on success, QRZL_NOT_APPLIED (1)
 *   when an argument lies outside the operation's range (nothing was touched),
 *   or a negative fault. QRZL_E_RANGE ("RangeFault": an index or a narrowing
 *   store out of range) and QRZL_E_OVERFLOW ("OverflowFault": integer
 *   arithmetic overflow) abort an operation; the bitmap or record then holds
 *   whatever had been written so far. The status of the last call on the
 *   calling thread, with a short English message, is also kept per thread
 *   (QRZL_LastError, QRZL_LastErrorMessage).
 *
 * Records
 *   Each record starts with `dims`, a separately allocated block of int32:
 *   rows, cols (and rowOffset, colOffset for complex_imagerec). Every plane is
 *   a table of `rows` row pointers, each row an array of `cols` elements.
 *   Records made by QRZL_New* belong to the caller and must be freed with the
 *   matching QRZL_Free* function of this library (every row is a separate
 *   allocation). Records are not shared between threads by the library.
 *
 * Threads
 *   The library has no threads and no locks; calls on different bitmaps and
 *   records may run in parallel on different threads (see QRZL_Overlay for
 *   its one exception).
 */
#ifndef KESTRYL_QUARZEL_H
#define KESTRYL_QUARZEL_H

#include <stdint.h>

#if defined(QRZL_BUILDING_LIBRARY)
#define QRZL_API __attribute__((visibility("default")))
#else
#define QRZL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status ---------------------------------------------------------- */

enum {
    QRZL_OK = 0,
    QRZL_NOT_APPLIED = 1,      /* argument outside the stated range: nothing changed */
    QRZL_E_RANGE = -1,         /* RangeFault: index or narrowing store out of range */
    QRZL_E_OVERFLOW = -2,      /* OverflowFault: integer arithmetic overflow */
    QRZL_E_INVALID = -3,       /* null pointer or malformed record */
    QRZL_E_NO_MEMORY = -4,     /* allocation failed */
    QRZL_E_FIXED_SIZE = -5     /* a bitmap view cannot be resized */
};

/* Widest bitmap the pixel operations accept (wider: QRZL_E_RANGE). */
#define QRZL_MAX_BITMAP_WIDTH 32768

/* Status of the last library call made on the calling thread. */
QRZL_API int32_t QRZL_LastError(void);
/* Message of that status; valid until the next library call on this thread. */
QRZL_API const char* QRZL_LastErrorMessage(void);

/* ---- records ---------------------------------------------------------- */

typedef struct imagerec {
    int32_t* dims;      /* rows, cols */
    uint8_t** red;      /* byte 2 of a bitmap pixel */
    uint8_t** green;    /* byte 1 */
    uint8_t** blue;     /* byte 0 */
} imagerec;

typedef struct HSV_IMAGErec {
    int32_t* dims;      /* rows, cols */
    double** hue;       /* degrees 0..<360, -1 where undefined */
    double** sat;       /* 0..1 */
    double** val;
} HSV_IMAGErec;

typedef struct matrixrec {
    int32_t* dims;      /* rows, cols: kernel height and width */
    float** cells;
} matrixrec;

typedef struct complex_imagerec {
    int32_t* dims;      /* rows, cols, rowOffset, colOffset */
    float** redRe;
    float** redIm;
    float** greenRe;
    float** greenIm;
    float** blueRe;
    float** blueIm;
} complex_imagerec;

typedef struct hsvvalue {
    double h;
    double s;
    double v;
} hsvvalue;

typedef struct rgbvalue {
    uint8_t r;
    uint8_t g;
    uint8_t b;
} rgbvalue;

/* One-dimensional float array; the Canny maps are arrays of these indexed [column][row]. */
typedef float* dynSingleArr;

/* Null for a negative size or when memory runs out; a size of 0 gives empty planes. */
QRZL_API imagerec* QRZL_NewImage(int32_t rows, int32_t cols);
QRZL_API void QRZL_FreeImage(imagerec* image);
QRZL_API HSV_IMAGErec* QRZL_NewHSVImage(int32_t rows, int32_t cols);
QRZL_API void QRZL_FreeHSVImage(HSV_IMAGErec* image);
QRZL_API matrixrec* QRZL_NewMatrix(int32_t rows, int32_t cols);
QRZL_API void QRZL_FreeMatrix(matrixrec* matrix);
QRZL_API complex_imagerec* QRZL_NewComplex(int32_t rows, int32_t cols);
QRZL_API void QRZL_FreeComplex(complex_imagerec* spectrum);

/* ---- bitmap ------------------------------------------------------------ */

typedef struct QRZL_Bitmap QRZL_Bitmap;

enum {
    QRZL_PEN_SOLID = 0,
    QRZL_PEN_DASH = 1,
    QRZL_PEN_DOT = 2,
    QRZL_PEN_DASH_DOT = 3,
    QRZL_PEN_DASH_DOT_DOT = 4,
    QRZL_PEN_CLEAR = 5
};

/* A new black 24-bit bitmap; null for negative sizes or when memory runs out. */
QRZL_API QRZL_Bitmap* QRZL_BitmapCreate(int32_t width, int32_t height);
/* A new 8-bit palette-indexed bitmap (grey palette, all pixels index 0). */
QRZL_API QRZL_Bitmap* QRZL_BitmapCreateIndexed(int32_t width, int32_t height);
/* A 24-bit view over caller memory: `height` rows of `stride` bytes, top row first,
 * each row width * 3 bytes of blue, green, red. The memory must outlive the view.
 * Null when stride < width * 3 or the arguments are otherwise invalid. */
QRZL_API QRZL_Bitmap* QRZL_BitmapWrap(uint8_t* bits, int32_t width, int32_t height, int32_t stride);
/* Frees an owned bitmap or a view (never the viewed memory); null is ignored. */
QRZL_API void QRZL_BitmapFree(QRZL_Bitmap* bitmap);

QRZL_API int32_t QRZL_BitmapWidth(const QRZL_Bitmap* bitmap);
QRZL_API int32_t QRZL_BitmapHeight(const QRZL_Bitmap* bitmap);
/* Bytes from one row to the next. */
QRZL_API int32_t QRZL_BitmapStride(const QRZL_Bitmap* bitmap);
/* 24 or 8. */
QRZL_API int32_t QRZL_BitmapBitsPerPixel(const QRZL_Bitmap* bitmap);
/* Resizes, keeping the overlapping top-left part; new pixels are black. */
QRZL_API int32_t QRZL_BitmapSetSize(QRZL_Bitmap* bitmap, int32_t width, int32_t height);
/* Converts an 8-bit bitmap to 24 bits through its palette; no-op when already 24-bit. */
QRZL_API int32_t QRZL_BitmapSetPixelFormat24(QRZL_Bitmap* bitmap);
/* Start of row `row` (0 = top); null when out of range. */
QRZL_API uint8_t* QRZL_BitmapScanLine(QRZL_Bitmap* bitmap, int32_t row);

/* Palette entries are colours 0x00BBGGRR (red in the low byte). Get returns the
 * number of entries and copies at most `capacity` of them. Set takes 0..256. */
QRZL_API int32_t QRZL_BitmapGetPalette(const QRZL_Bitmap* bitmap, uint32_t* colours, int32_t capacity);
QRZL_API int32_t QRZL_BitmapSetPalette(QRZL_Bitmap* bitmap, const uint32_t* colours, int32_t count);

/* Canvas. Colours are 0x00BBGGRR. Lines are drawn from the pen position to the
 * given point, the end point itself excluded, clipped to the bitmap. */
QRZL_API int32_t QRZL_BitmapSetPenColor(QRZL_Bitmap* bitmap, uint32_t colour);
QRZL_API int32_t QRZL_BitmapSetPenWidth(QRZL_Bitmap* bitmap, int32_t width);
QRZL_API int32_t QRZL_BitmapSetPenStyle(QRZL_Bitmap* bitmap, int32_t style);
QRZL_API int32_t QRZL_BitmapMoveTo(QRZL_Bitmap* bitmap, int32_t x, int32_t y);
QRZL_API int32_t QRZL_BitmapLineTo(QRZL_Bitmap* bitmap, int32_t x, int32_t y);

/* Record <-> bitmap copies: rows = height, cols = width; red = byte 2, green = byte 1,
 * blue = byte 0. ToBitmap first gives the bitmap the record's size. */
QRZL_API imagerec* QRZL_BitmapToImage(QRZL_Bitmap* bitmap);
QRZL_API int32_t QRZL_ImageToBitmap(const imagerec* image, QRZL_Bitmap* bitmap);

/* ---- pixel colour conversions ------------------------------------------ */

/* r, g, b in 0..255. Hue -1 and saturation 0 for grey. */
QRZL_API int32_t QRZL_RGBToHSV(hsvvalue* out, float r, float g, float b);
/* QRZL_E_RANGE when a channel falls outside 0..255 (out is then unchanged). */
QRZL_API int32_t QRZL_HSVToRGB(rgbvalue* out, double h, double s, double v);

/* ---- overlay used by the application ----------------------------------- */

/* Combines base and overlay (offset by dx columns, dy rows) into output.
 * edgeMode 0 wrap, 1 base where outside, 2 black outside, 3 white outside
 * (other values: outside pixels are black); blendMode 0..7 (others leave the
 * output pixels as they were). Output may be the same bitmap as base or overlay. */
QRZL_API int32_t QRZL_Overlay_Mk2(QRZL_Bitmap* base, QRZL_Bitmap* overlay, int32_t dx, int32_t dy,
                                  QRZL_Bitmap* output, int32_t edgeMode, int32_t blendMode);

/* ---- spatial filters --------------------------------------------------- */

QRZL_API int32_t QRZL_Convolve2D(imagerec* destination, const imagerec* source, const matrixrec* kernel,
                                 float scale);
/* Separable symmetric filter in place: kernel[0..lastIndex], `length` the filter length. */
QRZL_API int32_t QRZL_Convolve1D(imagerec* image, const double* kernel, int32_t lastIndex, double length);
QRZL_API int32_t QRZL_Gaussian(QRZL_Bitmap* bitmap, float spread, double size);
QRZL_API int32_t QRZL_LowPassVarFilter(QRZL_Bitmap* bitmap, int32_t maskSize);
QRZL_API int32_t QRZL_HighPass(QRZL_Bitmap* bitmap, int32_t kind);
QRZL_API int32_t QRZL_WeightedSharpener(QRZL_Bitmap* bitmap, float weight);
QRZL_API int32_t QRZL_AverageMask(QRZL_Bitmap* bitmap, int32_t maskWidth, int32_t maskHeight);
QRZL_API int32_t QRZL_MedianMask(QRZL_Bitmap* bitmap, int32_t maskSize);
QRZL_API int32_t QRZL_MedianFilter(QRZL_Bitmap* bitmap, int32_t maskSize);

/* ---- edge detection ---------------------------------------------------- */

QRZL_API int32_t QRZL_SobelPrewittEdge(QRZL_Bitmap* bitmap, int32_t kind);
QRZL_API int32_t QRZL_EdgeDetect(QRZL_Bitmap* bitmap);
QRZL_API int32_t QRZL_CannyEdgeDetect(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length, float sigma);
QRZL_API int32_t QRZL_CannyEdgeDetect2(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length, float sigma);
/* direction and magnitude are arrays of bitmap-width columns, each bitmap-height floats
 * long ([column][row]); the direction map is not read and may be null. */
QRZL_API int32_t QRZL_HysteresisThresh(QRZL_Bitmap* bitmap, dynSingleArr* direction, dynSingleArr* magnitude,
                                       int32_t low, int32_t high);
QRZL_API int32_t QRZL_CFE_EdgeDet(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c);
QRZL_API int32_t QRZL_CFE_EdgeDetWithFilter(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c, float dx,
                                            float dy);

/* --- frequency, tone, geometry --- */
/* --- end frequency, tone, geometry --- */

#ifdef __cplusplus
}
#endif

#endif /* KESTRYL_QUARZEL_H */
