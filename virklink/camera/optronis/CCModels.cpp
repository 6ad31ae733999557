/*
 * Maps a camera type number to its model description and, for a requested frame rate, to the
 * largest image size that type delivers. CCModelFor fills a CCModel through a switch over the
 * type; a type-6 camera can instead be rebuilt from the type-10 model. MaxSizeForFps picks one of
 * the constant band tables by type and walks it. A type without a table instead gets rows scaled
 * down from the sensor's full-frame rate. CCListTypeName is a separate switch for the list column,
 * and every result here comes only from the arguments and the constant tables.
 */
#include "virklink/camera/optronis/CCModels.h"

#include <algorithm>
#include <initializer_list>

namespace {

// One row of a size table: every rate up to UpTo maps to Width x Height. Rows are in ascending
// UpTo, so the first row whose bound is not below the rate is the band that applies.
struct Band {
    int32_t UpTo; // inclusive; the last band of a table holds above its predecessor
    int32_t Width;
    int32_t Height;
};

// Each table used with Lookup ends in INT32_MAX, so any rate finds a row; e.g. 1200 fps on type 5
// passes the 1000 row and gets 600 x 400.
constexpr Band kType5[] = {{1000, 800, 600}, {INT32_MAX, 600, 400}};
// Full 1280 x 1024 up to 500 fps, then the area shrinks; e.g. 600 fps is not within 500 but is
// within 700, giving 1280 x 720.
constexpr Band kType6[] = {{500, 1280, 1024}, {700, 1280, 720}, {1000, 1024, 612}, {1500, 768, 534},
                           {2000, 640, 444},  {3000, 512, 356}, {4000, 432, 300},  {5000, 400, 244},
                           {6000, 336, 240},  {7000, 320, 204}, {8000, 336, 177},  {10000, 288, 156},
                           {20000, 192, 88},  {30000, 144, 60}, {40000, 96, 48},   {50000, 96, 33},
                           {60000, 48, 29},   {80000, 48, 13},  {INT32_MAX, 48, 5}};
// Matched only at an exact rate by WideLookup; the bounds are the rates the type-6 list marks with
// "w".
constexpr Band kType6Wide[] = {
    {10000, 768, 72}, {12500, 768, 56}, {16666, 768, 40}, {25000, 624, 29}, {33333, 592, 20}};
// Above 1000 fps type 7 keeps the full 2304 width and trades only rows; e.g. 3500 fps falls in the
// 4000 row, 2304 x 212.
constexpr Band kType7[] = {{500, 2304, 1720}, {800, 1920, 1080}, {1000, 1280, 720}, {1500, 2304, 572},
                           {2000, 2304, 428}, {2500, 2304, 340}, {3000, 2304, 284}, {4000, 2304, 212},
                           {5000, 2304, 168}, {6000, 2304, 140}, {8000, 2304, 104}, {10000, 2304, 80},
                           {15000, 2304, 52}, {20000, 2304, 40}, {25000, 2304, 28}, {30000, 2304, 24},
                           {40000, 2304, 16}, {50000, 2304, 12}, {75000, 2304, 8},  {INT32_MAX, 2304, 4}};
constexpr Band kType8[] = {{500, 1696, 1710}, {1000, 1440, 1072}, {1500, 1200, 810}, {2000, 1056, 702},
                           {2500, 928, 626},  {3000, 800, 586},   {4000, 736, 472},  {5000, 608, 436},
                           {6000, 544, 394},  {8000, 416, 326},   {10000, 352, 318}, {15000, 288, 234},
                           {20000, 288, 174}, {25000, 288, 134},  {30000, 288, 106}, {40000, 288, 78},
                           {50000, 288, 60},  {60000, 288, 42},   {80000, 288, 26},  {INT32_MAX, 288, 18}};
// The type-8 list has a single "w" rate, 10000w, hence a single wide row.
constexpr Band kType8Wide[] = {{10000, 608, 206}};
constexpr Band kType9[] = {{1000, 1280, 1024}, {1500, 1280, 768}, {2000, 800, 600},  {4000, 600, 400},
                           {6000, 400, 300},   {8000, 384, 256},  {10000, 320, 200}, {INT32_MAX, 160, 100}};
constexpr Band kType10[] = {{300, 1024, 1024}, {500, 1024, 768}, {1000, 800, 600},     {2000, 600, 400},
                            {3000, 400, 256},  {5000, 320, 200}, {INT32_MAX, 160, 100}};

// Linear scan for the first inclusive bound that covers fps; zero and negative rates take the
// first row. The trailing return repeats the last row and cannot be reached with these tables,
// since no int32 rate exceeds INT32_MAX.
template <std::size_t N> CCSize Lookup(const Band (&bands)[N], int32_t fps) {
    for (const Band& band : bands)
        if (fps <= band.UpTo)
            return {band.Width, band.Height};
    return {bands[N - 1].Width, bands[N - 1].Height};
}

// The wide sizes hold at exactly their rate only.
template <std::size_t N> bool WideLookup(const Band (&bands)[N], int32_t fps, CCSize& size) {
    // size is written only on an exact match; false sends the caller back to the normal table,
    // e.g. type 6 wide at 15000 fps matches no wide row and gets 192 x 88 from the 20000 row.
    for (const Band& band : bands)
        if (fps == band.UpTo) {
            size = {band.Width, band.Height};
            return true;
        }
    return false;
}

} // namespace

// Starts from the CCModel defaults (1280 x 1024, 500 fps) with Known set and the default rate
// list; each case overwrites name, sensor, rate and code, and types 3 and 5 keep the default list.
// An unmatched type only clears Known, leaving the name and code empty and the default sensor
// values in place.
CCModel CCModelFor(int32_t type, bool downgrade1280) {
    CCModel m;
    m.Type = type;
    m.Known = true;
    m.FpsList = QString::fromLatin1(kDefaultCCFpsList);
    const auto set = [&m](const char* name, int32_t w, int32_t h, int32_t fps, const char* code) {
        m.ModelName = QString::fromLatin1(name);
        m.SensorWidth = w;
        m.SensorHeight = h;
        m.MaxFullFrameFps = fps;
        m.ModelCode = QString::fromLatin1(code);
    };
    // The downgrade is checked before the switch and returns the complete type-10 model, including
    // Type 10 and its rate list; only the name differs, and the type written above is discarded.
    if (type == 6 && downgrade1280) {
        // The 1280 camera run as a 1024 one.
        m = CCModelFor(10, false);
        m.ModelName = QStringLiteral("1024CC~S");
        return m;
    }
    switch (type) {
    case 3:
        set("MegaCC", 1280, 1024, 1000, "35");
        break;
    case 5:
        set("800CC", 800, 600, 1000, "32");
        break;
    case 6:
        set("1280CC", 1280, 1024, 500, "31");
        // Entries with a "w" suffix are parsed by TKYCCCamera::SelectRate, which strips the suffix
        // and turns on wide mode for MaxSizeForFps.
        m.FpsList =
            QStringLiteral("50,100,125,200,250,300,500,700,1000,1500,2000,4000,5000,10000,10000w,12500w,"
                           "16666w,20000,25000w,30000,33333w,40000,50000,60000,80000,100000");
        break;
    case 7:
        set("2300CC", 2304, 1720, 500, "33");
        m.FpsList = QStringLiteral("100,250,500,800,1000,1500,2000,2500,3000,4000,5000,6000,8000,10000,15000,"
                                   "20000,25000,30000,40000,50000,75000,100000");
        break;
    case 8:
        set("1700CC", 1696, 1710, 540, "34");
        m.FpsList =
            QStringLiteral("100,250,500,1000,1500,2000,2500,3000,4000,5000,6000,8000,10000,10000w,15000,"
                           "20000,25000,30000,40000,50000,60000,80000,100000");
        break;
    case 9:
        set("MegaX3CC", 1280, 1024, 1000, "37");
        m.FpsList = QStringLiteral("100,250,500,800,1000,1500,2000,4000,6000,8000,10000,20000");
        break;
    case 10:
        set("1024CC", 1024, 1024, 300, "36");
        m.FpsList = QStringLiteral("100,250,300,500,1000,1500,2000,3000,5000,10000");
        break;
    default:
        m.Known = false;
        break;
    }
    return m;
}

// Tabled types return straight from their table, and for 6 and 8 the wide table is tried first,
// only when wide is set. Every other type, 3 included, falls through to the proportional rule
// below, which uses the sensor values passed in.
CCSize MaxSizeForFps(int32_t type, bool wide, int32_t fps, int32_t sensorWidth, int32_t sensorHeight,
                     int32_t maxFullFrameFps) {
    CCSize size;
    switch (type) {
    case 5:
        return Lookup(kType5, fps);
    case 6:
        if (wide && WideLookup(kType6Wide, fps, size))
            return size;
        return Lookup(kType6, fps);
    case 7:
        return Lookup(kType7, fps);
    case 8:
        if (wide && WideLookup(kType8Wide, fps, size))
            return size;
        return Lookup(kType8, fps);
    case 9:
        return Lookup(kType9, fps);
    case 10:
        return Lookup(kType10, fps);
    default:
        break;
    }
    // No table: the sensor's row rate is taken as fixed, rows shrink with the rate (even, at
    // least 2).
    if (fps <= maxFullFrameFps || maxFullFrameFps <= 0)
        return {sensorWidth, sensorHeight};
    // Row throughput is held constant, so rows scale inversely with rate, in 64 bits so height
    // times rate cannot overflow; e.g. 1024 rows at 1000 fps asked for 3000 fps gives 341.
    const int64_t rows = int64_t(sensorHeight) * maxFullFrameFps / fps;
    // Clearing the low bit rounds down to an even count (341 becomes 340), and the floor of 2
    // keeps very high rates from yielding 0 rows; the width is never reduced.
    return {sensorWidth, int32_t(std::max<int64_t>(2, rows & ~int64_t{1}))};
}

// Has an entry for 4, which CCModelFor does not know, and none for 9, which it does; any unmatched
// type gives an empty string.
QString CCListTypeName(int32_t type) {
    switch (type) {
    case 3:
        return QStringLiteral("MEGA CC");
    case 4:
        return QStringLiteral("512 CC");
    case 5:
        return QStringLiteral("800 CC");
    case 6:
        return QStringLiteral("1280 CC");
    case 7:
        return QStringLiteral("2300 CC");
    case 8:
        return QStringLiteral("1700 CC");
    case 10:
        return QStringLiteral("1024 CC");
    default:
        return {};
    }
}
