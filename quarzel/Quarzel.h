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
 *   The library starts no threads; every call runs on the caller's thread. Calls on
 *   different bitmaps and records may run in parallel on different threads (see
 *   QRZL_Overlay for its one exception). The frequency-domain operations share one
 *   lock of the library, held only while an FFTW plan is made or destroyed.
 *
 * FFTW
 *   The frequency-domain operations (QRZL_FFT2D and the operations built on it) run on
 *   FFTW in single precision (the fftwf_ functions), whose planner is one per process
 *   and not thread-safe. Each such call makes its plans (FFTW_MEASURE), runs them and
 *   destroys them before it returns: no plan of the library outlives a call. A caller
 *   that uses FFTW itself must know:
 *   - Its own planner calls (making or destroying fftwf plans, wisdom, time limit,
 *     fftwf_cleanup) must not run while a library call runs on another thread: the
 *     library's lock covers only the library's calls. Keep them apart, or call
 *     fftwf_make_planner_thread_safe() (libfftw3f_threads) once, before the first
 *     plan of the process: FFTW then serialises the making and destroying of every
 *     plan, the library's too (the time limit below is the one setting left outside).
 *   - The library's planning leaves wisdom in the planner: a new size is measured once,
 *     for at most 2 seconds, and planned again in a fraction of a millisecond. It shows
 *     in fftwf_export_wisdom; fftwf_forget_wisdom or fftwf_cleanup between library
 *     calls is safe (the next call measures again).
 *   - The library sets the planner's time limit for its own planning and then leaves
 *     it at FFTW_NO_TIMELIMIT, FFTW's default: a caller that wants another limit sets
 *     it before each of its own plans.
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
    QRZL_NOT_APPLIED = 1,  /* argument outside the stated range: nothing changed */
    QRZL_E_RANGE = -1,     /* RangeFault: index or narrowing store out of range */
    QRZL_E_OVERFLOW = -2,  /* OverflowFault: integer arithmetic overflow */
    QRZL_E_INVALID = -3,   /* null pointer or malformed record */
    QRZL_E_NO_MEMORY = -4, /* allocation failed */
    QRZL_E_FIXED_SIZE = -5 /* a bitmap view cannot be resized */
};

/* Widest bitmap the pixel operations accept (wider: QRZL_E_RANGE). */
#define QRZL_MAX_BITMAP_WIDTH 32768

/* Status of the last library call made on the calling thread. */
QRZL_API int32_t QRZL_LastError(void);
/* Message of that status; valid until the next library call on this thread. */
QRZL_API const char* QRZL_LastErrorMessage(void);

/* ---- records ---------------------------------------------------------- */

typedef struct imagerec {
    int32_t* dims;   /* rows, cols */
    uint8_t** red;   /* byte 2 of a bitmap pixel */
    uint8_t** green; /* byte 1 */
    uint8_t** blue;  /* byte 0 */
} imagerec;

typedef struct HSV_IMAGErec {
    int32_t* dims; /* rows, cols */
    double** hue;  /* degrees 0..<360, -1 where undefined */
    double** sat;  /* 0..1 */
    double** val;
} HSV_IMAGErec;

typedef struct matrixrec {
    int32_t* dims; /* rows, cols: kernel height and width */
    float** cells;
} matrixrec;

typedef struct complex_imagerec {
    int32_t* dims; /* rows, cols, rowOffset, colOffset */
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

/* Record sizes: rows and cols each at most QRZL_MAX_RECORD_SIDE, and rows * cols at most
 * QRZL_MAX_RECORD_CELLS (e.g. 16384 x 8192; the largest HSV or complex record is then 3 GiB). */
#define QRZL_MAX_RECORD_SIDE 65536
#define QRZL_MAX_RECORD_CELLS (1 << 27)

/* Zero-filled records; a size of 0 gives empty planes. Null, before anything is allocated,
 * for a negative size or one beyond the limits above (QRZL_E_RANGE), and null when memory
 * runs out (QRZL_E_NO_MEMORY). Every call sets QRZL_LastError() (QRZL_OK with a record). */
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
QRZL_API int32_t QRZL_CannyEdgeDetect(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length,
                                      float sigma);
QRZL_API int32_t QRZL_CannyEdgeDetect2(QRZL_Bitmap* bitmap, int32_t low, int32_t high, int32_t length,
                                       float sigma);
/* direction and magnitude are arrays of bitmap-width columns, each bitmap-height floats
 * long ([column][row]); the direction map is not read and may be null. */
QRZL_API int32_t QRZL_HysteresisThresh(QRZL_Bitmap* bitmap, dynSingleArr* direction, dynSingleArr* magnitude,
                                       int32_t low, int32_t high);
QRZL_API int32_t QRZL_CFE_EdgeDet(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c);
QRZL_API int32_t QRZL_CFE_EdgeDetWithFilter(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c, float dx,
                                            float dy);

/* --- frequency, tone, geometry --- */

/* ---- frequency domain ---------------------------------------------------
 * Spectra are never re-centred: after a forward transform the zero frequency
 * sits at [0][0] and the other three corners hold the negative frequencies.
 * Spectrum arithmetic is in 32-bit floats. */

/* A new spectrum of the image, each dimension padded to the next power of two
 * (100 -> 128, 128 -> 128, 129 -> 256) with the image centred in the real planes
 * (rowOffset = (P - rows) / 2, colOffset = (Q - cols) / 2). Null, with
 * QRZL_LastError() = QRZL_E_RANGE, for an image with 0 rows or 0 columns. */
QRZL_API complex_imagerec* QRZL_ImageToComplex(const imagerec* image);
/* Each pixel of `image` (its own size) becomes, per colour, the magnitude of the
 * spectrum element at [row + rowOffset][col + colOffset], clamped to 0..255 and
 * truncated. QRZL_E_RANGE, with the image untouched, when that window does not lie
 * inside the spectrum. */
QRZL_API int32_t QRZL_ComplexToImage(const complex_imagerec* spectrum, imagerec* image);
/* In-place 2-D transform of all six planes. direction -1: forward, unscaled,
 * X[k] = sum x[n] exp(-2 pi i k n / N); 1: inverse, divided by rows * cols overall.
 * Other directions: QRZL_NOT_APPLIED. Sizes that are not powers of two are
 * transformed exactly as well (the discrete Fourier transform of that size). */
QRZL_API int32_t QRZL_FFT2D(complex_imagerec* spectrum, int32_t direction);
/* Log-magnitude picture: scale * ln(1 + |X|) at [row + rowOffset][col + colOffset],
 * clamped to 0..255 and truncated; a scale outside 1..50 is taken as 1. */
QRZL_API int32_t QRZL_ViewFFT(const complex_imagerec* spectrum, imagerec* image, int32_t scale);

/* The frequency-domain bitmap operations work on all but the bitmap's last row and
 * column (read as 0) and write every pixel back. The bitmap must be 24-bit. */
/* Bitmap replaced by the clamped magnitude of its forward transform. */
QRZL_API int32_t QRZL_ShowImageFrequencies(QRZL_Bitmap* bitmap);
/* Bitmap replaced by the clamped magnitude of its inverse transform. */
QRZL_API int32_t QRZL_ShowImageFromFrequencies(QRZL_Bitmap* bitmap);

/* Radial filter kinds. Cut-offs are percentages of the largest radius (values above
 * 100 are accepted). A kind outside 0..3 blanks the spectrum. A cut-off radius that
 * remains 0 or negative after the kind substitutions (kind 2 with cut-off 1 = 0 is
 * a low-pass at cut-off 2; kind 1 with cut-off 1 = 0 a low-pass at 100; kind 3 with
 * cut-off 1 = 0 a high-pass at cut-off 2) has no defined gain: the bitmap is left
 * unchanged and QRZL_NOT_APPLIED returned. */
enum {
    QRZL_FILTER_LOW_PASS = 0,
    QRZL_FILTER_HIGH_PASS = 1,
    QRZL_FILTER_BAND_PASS = 2,
    QRZL_FILTER_BAND_REJECT = 3
};
/* Butterworth filter, gain 1 / (1 + 0.414 (r / D)^(2 order)). */
QRZL_API int32_t QRZL_Butterworth(QRZL_Bitmap* bitmap, int32_t kind, double cutOff1, double cutOff2,
                                  double order);
/* Gaussian filter, gain exp(-r^2 / (2 sigma^2)), sigma = D / 0.832554611. */
QRZL_API int32_t QRZL_GaussianFreq(QRZL_Bitmap* bitmap, int32_t kind, double cutOff1, double cutOff2);
/* Wiener restoration of straight-line motion blur: blur length 1..50 pixels, noise
 * constant 0 <= noiseK <= 50, direction 0 horizontal or 1 vertical; outside those:
 * QRZL_NOT_APPLIED, bitmap unchanged. The last row and column keep their values.
 * The filter covers the whole spectrum, frequency -1 included.
 * A blur line longer than the bitmap (QRZL_E_RANGE) and a restoration that does not
 * come out finite (QRZL_E_RANGE) leave the bitmap unchanged; a restoration that
 * comes out all black stays black. */
QRZL_API int32_t QRZL_Wiener(QRZL_Bitmap* bitmap, int32_t blurLength, float noiseK, int32_t direction);

/* ---- colour and tone ----------------------------------------------------
 * Pixel operations on a 24-bit bitmap in place (QRZL_E_RANGE for other formats,
 * except QRZL_GrayScaleHue and QRZL_Sepia, which convert the bitmap to 24 bits).
 * Colours are 0x00BBGGRR (red in the low byte). Ranges given below are checked:
 * outside them QRZL_NOT_APPLIED and the bitmap is unchanged. */

/* mode 0: (R + G + B) div 3; mode 1: luminance rounded; other modes: QRZL_NOT_APPLIED. */
QRZL_API int32_t QRZL_Greyscale(QRZL_Bitmap* bitmap, int32_t mode);
/* Hue as grey, 40 levels per sextant (0..240). Hues just below red (red the largest
 * channel, blue above green) wrap round to the top of the scale. */
QRZL_API int32_t QRZL_GrayScaleHue(QRZL_Bitmap* bitmap);
QRZL_API int32_t QRZL_Sepia(int32_t tintColour, QRZL_Bitmap* bitmap);
/* Each channel c >= 128 becomes 255 - c. */
QRZL_API int32_t QRZL_Solar(QRZL_Bitmap* bitmap);
QRZL_API int32_t QRZL_InvertColour(QRZL_Bitmap* bitmap);
/* Keeps the byte with index `channel` (0 blue, 1 green, 2 red); other values: black. */
QRZL_API int32_t QRZL_ExtractColour(QRZL_Bitmap* bitmap, int32_t channel);
/* Component 0 Y, 1 I, 2 Q as grey (truncated, clamped); other values: black. */
QRZL_API int32_t QRZL_ExtractYIQ(QRZL_Bitmap* bitmap, int32_t component);
/* -150 <= level <= 150. */
QRZL_API int32_t QRZL_Brightness(QRZL_Bitmap* bitmap, int32_t level);
/* -150 <= level <= 150: factor 0 at -150, 1 at 0, 2 at 150. */
QRZL_API int32_t QRZL_Contrast(QRZL_Bitmap* bitmap, int32_t level);
QRZL_API int32_t QRZL_WorkOutColours(int32_t redDelta, int32_t greenDelta, int32_t blueDelta,
                                     QRZL_Bitmap* bitmap);
/* Limits channel 0 (all), 1 red, 2 green or 3 blue to low..high (other channels:
 * nothing). A limit outside 0..255 that some pixel would need (low > 255 or
 * high < 0): QRZL_E_RANGE before any pixel changes. */
QRZL_API int32_t QRZL_HistUpdate(int32_t low, int32_t high, int32_t channel, QRZL_Bitmap* bitmap);
/* Histogram stretch of the HSV value keeping `percent` (0..100) of the pixels. */
QRZL_API int32_t QRZL_Histogram(QRZL_Bitmap* bitmap, double percent);
/* Histogram matching to a ramp, -1 <= ramp <= 1: -1 falling ramp, 1 rising ramp, anything
 * between equalises. A bitmap whose values all fall in one level is left unchanged
 * (QRZL_NOT_APPLIED). */
QRZL_API int32_t QRZL_HistoRamp(QRZL_Bitmap* bitmap, double ramp);
/* 0 <= level <= 255: black where value * 255 <= level, else white. */
QRZL_API int32_t QRZL_Threshold(QRZL_Bitmap* bitmap, int32_t level);
/* Black where level > luminance, else white. */
QRZL_API int32_t QRZL_BinaryImg(QRZL_Bitmap* bitmap, int32_t level);
/* Shifts hue (degrees), saturation and value (percent); the hue is brought into
 * 0..<360, saturation and value are clamped to 0..1. */
QRZL_API int32_t QRZL_RGBBitmapToHSV(QRZL_Bitmap* bitmap, int32_t hueShift, int32_t saturationShift,
                                     int32_t valueShift);

/* ---- rotation, drawing and overlays ------------------------------------ */

/* kind 1: quarter turn clockwise, 2: anticlockwise, 3: flip top to bottom; other
 * kinds: QRZL_NOT_APPLIED. Quarter turns resize the bitmap (a view that is not
 * square: QRZL_E_FIXED_SIZE, unchanged). */
QRZL_API int32_t QRZL_Rotate(QRZL_Bitmap* bitmap, int32_t kind);
/* Nearest-neighbour rotation about the centre, same size, positive angles turn
 * clockwise; uncovered pixels black. A non-finite angle: QRZL_NOT_APPLIED. */
QRZL_API int32_t QRZL_RotateAngle(QRZL_Bitmap* bitmap, double angle);
/* Red grid of the given spacing (a * scale pixels between neighbouring lines),
 * turned by `angle` degrees about (centreX, centreY). Only the two base lines are
 * drawn when the step between lines would be below one pixel (a grid that fine
 * cannot be drawn, and stepping by less than 1 would never end). Lines of any
 * steepness are drawn (cut to the bitmap's neighbourhood); QRZL_E_RANGE, nothing
 * drawn, only for coordinates beyond 1e15 (absurd centres or angles). */
QRZL_API int32_t QRZL_ShowGrid(int32_t spacing, int32_t angle, int32_t centreX, int32_t centreY, double scale,
                               QRZL_Bitmap* bitmap);
/* The line (x1, y1)-(x2, y2) in lineColour and two companions shifted by gapBefore
 * (in colourBefore) and gapAfter (in colourAfter): left/right of a vertical line,
 * above/below a horizontal one, diagonally otherwise. */
QRZL_API int32_t QRZL_ShowCalLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t gapBefore,
                                  int32_t gapAfter, int32_t lineColour, int32_t colourBefore,
                                  int32_t colourAfter, QRZL_Bitmap* bitmap);
/* Output (given base's size and palette) combined from base and overlay, the overlay
 * read at (y + rowOffset, x + columnOffset) reflected at its top and left edges and
 * wrapped at its bottom and right edges. Modes 0..6 as QRZL_Overlay_Mk2's blend modes
 * 0..6; other modes and an empty overlay: QRZL_NOT_APPLIED, output untouched. The
 * output may be the same bitmap as base or overlay. Unlike the offsets of older
 * versions, nothing is kept between calls: calls may run in parallel. */
QRZL_API int32_t QRZL_Overlay(int32_t mode, int32_t columnOffset, int32_t rowOffset, QRZL_Bitmap* base,
                              QRZL_Bitmap* overlay, QRZL_Bitmap* output);
/* Pastes the overlay into the base with its top-left corner at (startColumn,
 * startRow); only base pixels that exist change (a negative start clips the
 * overlay). Mode 0 checkerboard, 1 copy, 2 average, 3 minimum, 4 maximum; other
 * modes and an empty overlay: QRZL_NOT_APPLIED. */
QRZL_API int32_t QRZL_OverlayEarImage(QRZL_Bitmap* base, QRZL_Bitmap* overlay, int32_t startColumn,
                                      int32_t startRow, int32_t mode);

/* --- end frequency, tone, geometry --- */

#ifdef __cplusplus
}
#endif

#endif /* KESTRYL_QUARZEL_H */
