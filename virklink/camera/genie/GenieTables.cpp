/*
 * Turns the Genie models' fixed tables into the values the camera object needs: which model a
 * reported name and sensor mean, the frame-rate list, the largest size and the AOI for a rate, the
 * camera's integer frame-rate value, the number of ring buffers and streamed frames, where a
 * recording stops, which frame numbers it offers, and the scratch and stream file names. Every
 * function is pure and reads only the constant tables below, so the functions can be called in any
 * order from any thread. ChooseAoiForFps builds on Find, the size tables and CentredGenieAoi;
 * GenieWidth and GenieHeight undo the Genie edge convention that CentredEdges produces.
 */
#include "virklink/camera/genie/GenieTables.h"

#include <algorithm>
#include <cmath>

namespace genie {

// ModelFor's fallback indexes this array as mono/colour pairs, E64 at 0 and 1 and E1024 at 2 and
// 3, so any reordering changes which model an unknown camera is taken for.
const std::array<GenieModel, 4> kGenieModels{{
    {"Genie_HM640_1", "E64", "20", 640, 480, 250, false},
    {"Genie_HC640_1", "E64", "20", 640, 480, 250, true},
    {"Genie_HM1024_1", "E1024", "21", 1024, 768, 117, false},
    {"Genie_HC1024_1", "E1024", "21", 1024, 768, 117, true},
}};

namespace {

// Keeps letters and digits only, upper-cased: "Genie HM-640" becomes "GENIEHM640", so spaces,
// dashes and underscores never decide a match.
QString Normalised(const QString& name) {
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            out += c.toUpper();
    return out;
}

struct SizeRow {
    int32_t fps, width, height;
};

// Rates above the full-frame rate, exactly as listed.
constexpr SizeRow kE64Sizes[] = {
    {300, 640, 450}, {500, 640, 256}, {1000, 640, 128}, {1500, 640, 84}, {2000, 640, 60},
};
// Also serves MaxSizeForFps for an E1024; rates above 117 that appear in neither this table nor
// the wide one leave the size unchanged there.
constexpr SizeRow kE1024Sizes[] = {
    {120, 1024, 752}, {125, 1024, 722}, {150, 800, 768},  {180, 800, 600},  {200, 800, 578},
    {250, 800, 460},  {300, 640, 480},  {400, 1024, 224}, {500, 640, 284},  {600, 1024, 150},
    {700, 1024, 128}, {800, 1024, 112}, {1000, 1024, 86}, {1200, 1024, 70}, {1500, 1024, 54},
    {2000, 1024, 38}, {3000, 1024, 22}, {4000, 1024, 14},
};
// Looked up only for code "21" with wideMode set; the rates missing here (for example 400) give
// nullopt in wide mode.
constexpr SizeRow kE1024WideSizes[] = {
    {150, 1024, 600}, {180, 1024, 500}, {200, 1024, 450},
    {250, 1024, 360}, {300, 1024, 300}, {500, 1024, 180},
};

// Exact match on the rate: 350 finds no row and returns nullptr, which each caller turns into "no
// size" or "keep the present size".
template <std::size_t N> const SizeRow* Find(const SizeRow (&rows)[N], int32_t fps) {
    for (const SizeRow& row : rows)
        if (row.fps == fps)
            return &row;
    return nullptr;
}

// One edge pair of a centred AOI: the near edge on an even offset, the far edge exclusive unless
// the near one is 0.
std::pair<int32_t, int32_t> CentredEdges(int32_t sensor, int32_t size) {
    // For sensor 768 and size 600: (768 - 600) / 2.0 = 84, even, so the edges are 84 and 684
    // (exclusive). For 640 on 640 the near edge is 0, so the far edge becomes 639, inclusive.
    int32_t nearEdge = RoundHalfEven((sensor - size) / 2.0);
    if (nearEdge % 2 != 0)
        nearEdge -= 1;
    nearEdge = std::max(nearEdge, 0);
    int32_t farEdge = nearEdge + size;
    if (nearEdge == 0)
        farEdge -= 1;
    return {nearEdge, farEdge};
}

} // namespace

const GenieModel& ModelFor(const QString& deviceModelName, int32_t sensorWidth, int32_t sensorHeight,
                           bool bayer) {
    const QString name = Normalised(deviceModelName);
    for (const GenieModel& model : kGenieModels) {
        // "GENIEHM6401" -> the part that names the sensor, "HM640".
        QString core = Normalised(QString::fromLatin1(model.ServerName));
        // "GENIEHM6401" has 11 characters; mid(5, 5) drops the five-letter prefix and the last
        // digit and leaves "HM640". "GENIEHM10241" gives "HM1024".
        core = core.mid(5, core.size() - 6);
        if (name.contains(core))
            return model;
    }
    // A name that matched no model, say "XYZ" on a 1280 x 1024 sensor without a Bayer format,
    // gives index 2 + 0, the mono E1024; a 640 x 480 sensor with Bayer gives index 1.
    const bool large = sensorWidth >= 1024 && sensorHeight >= 768;
    const bool colour = bayer || name.contains(QStringLiteral("HC"));
    return kGenieModels[(large ? 2 : 0) + (colour ? 1 : 0)];
}

QString FpsListFor(const QString& modelCode) {
    if (modelCode == QLatin1String("20") || modelCode == QLatin1String("22"))
        return QStringLiteral("50,100,125,200,250,300,500,1000,1500,2000");
    if (modelCode == QLatin1String("21"))
        return QStringLiteral(
            "50,60,100,115,117,125,150,150w,180,180w,200,200w,250,250w,300,300w,400,500,500w,"
            "600,700,800,1000,1200,1500,2000,3000,4000");
    return {};
}

void MaxSizeForFps(const QString& modelName, int32_t fps, int32_t& width, int32_t& height) {
    const bool e1024 = modelName == QLatin1String("E1024");
    // For an E1024 any rate up to 117 is full frame: 100 gives 1024 x 768. At 300 the table row
    // gives 640 x 480.
    if (fps <= (e1024 ? 117 : 250)) {
        width = e1024 ? 1024 : 640;
        height = e1024 ? 768 : 480;
        return;
    }
    if (const SizeRow* row = e1024 ? Find(kE1024Sizes, fps) : Find(kE64Sizes, fps)) {
        width = row->width;
        height = row->height;
    }
}

TAoi CentredGenieAoi(int32_t sensorWidth, int32_t sensorHeight, int32_t width, int32_t height) {
    const auto [top, bottom] = CentredEdges(sensorHeight, height);
    const auto [left, right] = CentredEdges(sensorWidth, width);
    return TAoi{left, top, right, bottom};
}

int32_t GenieWidth(const TAoi& aoi) {
    return aoi.right - aoi.left + (aoi.left == 0 ? 1 : 0);
}

int32_t GenieHeight(const TAoi& aoi) {
    return aoi.bottom - aoi.top + (aoi.top == 0 ? 1 : 0);
}

std::optional<AoiForRate> ChooseAoiForFps(const QString& modelCode, int32_t fps, bool wideMode,
                                          bool engineeringMode, int32_t sensorWidth, int32_t sensorHeight,
                                          int32_t maxFullFrameFps) {
    if (modelCode == QLatin1String("20")) {
        struct Row {
            int32_t fps;
            TAoi aoi;
            int32_t lines;
        };
        static constexpr Row kRows[] = {
            {300, {0, 15, 639, 465}, 450},  {500, {0, 112, 639, 368}, 256}, {1000, {0, 176, 639, 304}, 128},
            {1500, {0, 196, 639, 280}, 84}, {2000, {0, 208, 639, 268}, 60},
        };
        // Code "20" uses its own absolute AOIs for a 640 x 480 sensor rather than centring; full
        // frame is 0..639 by 0..479, both edges inclusive as the near edges are 0.
        if (fps <= maxFullFrameFps)
            return AoiForRate{{0, 0, 639, 479}, 480};
        if (fps == 300 && engineeringMode)
            return std::nullopt;
        for (const Row& row : kRows)
            if (row.fps == fps)
                return AoiForRate{row.aoi, row.lines};
        return std::nullopt;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (modelCode == QLatin1String("21")) {
        if (fps <= maxFullFrameFps)
            return AoiForRate{{0, 0, sensorWidth - 1, sensorHeight - 1}, sensorHeight};
        // A rate above the full-frame rate with no row in the chosen table returns nullopt, so the
        // caller keeps its present AOI.
        const SizeRow* row = wideMode ? Find(kE1024WideSizes, fps) : Find(kE1024Sizes, fps);
        if (row == nullptr)
            return std::nullopt;
        width = row->width;
        height = row->height;
    } else if (modelCode == QLatin1String("22")) {
        width = 640;
        height = 480;
        if (fps > 250) {
            if (fps == 300 && engineeringMode)
                return std::nullopt;
            const SizeRow* row = Find(kE64Sizes, fps);
            if (row == nullptr)
                return std::nullopt;
            height = row->height;
        }
    } else {
        return std::nullopt;
    }
    return AoiForRate{CentredGenieAoi(sensorWidth, sensorHeight, width, height), height};
}

// The rate in thousandths plus a fixed per-rate correction: 600 gives 600499, 150 gives 150050,
// 500 gives 500001 and 250 gives 250000.
int64_t FrameRateFeatureValue(int32_t fps) {
    int32_t correction = 0;
    switch (fps) {
    case 600:
    case 700:
    case 1200:
    case 1500:
    case 3000:
        correction = 499;
        break;
    case 60:
    case 115:
    case 150:
    case 180:
        correction = 50;
        break;
    case 500:
        correction = 1;
        break;
    default:
        break;
    }
    return int64_t{fps} * 1000 + correction;
}

// Integer division drops the correction again (600499 gives 600); values read back as 299xxx or
// 1499xxx are taken as 300 and 1500.
int32_t FpsFromFeatureValue(int64_t value) {
    const auto fps = static_cast<int32_t>(value / 1000);
    if (fps == 299)
        return 300;
    if (fps == 1499)
        return 1500;
    return fps;
}

// Example: 100 buffers, sensor 480, AOI 128 lines: the ratio 3.75 is capped at 3, giving 300; with
// GMaxBuffers 250 that becomes 250, then 249 to be odd. A zero or negative AOI height counts as
// ratio 1; a count that falls to -1 is returned as 0.
int32_t BufferCountFor(int32_t gBufferCount, int32_t gMaxBuffers, int32_t sensorHeight, int32_t aoiHeight,
                       int32_t maxFramesOverride) {
    const double q = aoiHeight > 0 ? static_cast<double>(sensorHeight) / aoiHeight : 1.0;
    auto count = static_cast<int64_t>(std::trunc(gBufferCount * std::min(3.0, q)));
    if (gMaxBuffers > 0)
        count = std::min<int64_t>(count, gMaxBuffers);
    if (count % 2 == 0)
        count -= 1;
    if (maxFramesOverride > 0)
        count = std::min<int64_t>(count, maxFramesOverride);
    return static_cast<int32_t>(std::max<int64_t>(count, 0));
}

// 10 seconds at 100 fps is 1000 frames, doubled to 2000; 3 seconds at 333 fps is 999, rounded up
// to 1000 so the two halves are equal.
int64_t StreamFramesFor(int32_t e64Xrt, int32_t fps) {
    int64_t frames = int64_t{e64Xrt} * fps;
    if (fps <= 200)
        frames *= 2;
    if (frames % 2 != 0)
        frames += 1;
    return frames;
}

// Trigger 90 in a ring of 101 at 50 %: 90 + 101 - 50 = 141, wrapped once to 40. Only one wrap is
// made, so a trigger must already lie inside the ring.
int64_t StopIndexFor(int64_t trigger, int64_t ringSize, int32_t triggerPercent) {
    int64_t stop = trigger + ringSize - triggerPercent * ringSize / 100;
    if (stop >= ringSize)
        stop -= ringSize;
    return stop;
}

// At 50 % with 101 buffers: first = 11 - 50 = -39 and last = -39 + 90 = 51, frame 0 being the
// trigger buffer.
FrameRange RingFrameRange(int32_t triggerPercent, int32_t bufferCount) {
    const int32_t first = 11 - static_cast<int32_t>(int64_t{triggerPercent} * (bufferCount - 1) / 100);
    return {first, first + bufferCount - 11};
}

// 500 frames streamed into a 2000-frame ring give 0..499; the last is never beyond streamFrames -
// 3.
FrameRange XrtFrameRange(int64_t streamCount, int64_t streamFrames) {
    return {0, static_cast<int32_t>(std::min(streamCount - 1, streamFrames - 3))};
}

FrameRange PreTriggerStreamRange(int32_t triggerPercent, int64_t streamFrames) {
    // trunc(p / 100 x frames - 1), toward zero as the product minus one may be negative.
    const int64_t before = (triggerPercent * streamFrames - 100) / 100;
    // At 50 % of 2000 frames: before = 999, so the range is -988..1001; at 0 % before is -1 and
    // the range starts at 12.
    const auto first = static_cast<int32_t>(11 - before);
    return {first, static_cast<int32_t>(first + streamFrames - 11)};
}

std::array<QString, 2> ScratchFileNames(const QString& scratchFile) {
    const qsizetype slash =
        std::max(scratchFile.lastIndexOf(QLatin1Char('/')), scratchFile.lastIndexOf(QLatin1Char('\\')));
    qsizetype dot = scratchFile.lastIndexOf(QLatin1Char('.'));
    // A dot at or before the last slash belongs to a folder: "a.b/s" becomes "a.b/s_01", while
    // "d/s.raw" becomes "d/s_01.raw".
    if (dot <= slash)
        dot = scratchFile.size();
    return {scratchFile.left(dot) + QStringLiteral("_01") + scratchFile.mid(dot),
            scratchFile.left(dot) + QStringLiteral("_02") + scratchFile.mid(dot)};
}

QString NextStreamFileName(const QString& streamFile, const std::function<bool(const QString&)>& exists) {
    // A dot inside a folder name is not an extension.
    const qsizetype slash =
        std::max(streamFile.lastIndexOf(QLatin1Char('/')), streamFile.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = streamFile.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? streamFile.left(dot) : streamFile;
    // "rec.kyf" tries "rec000.kyf", "rec001.kyf" and so on up to "rec999.kyf", returning the first
    // one `exists` denies.
    for (int n = 0; n < 1000; ++n) {
        const QString name = base + QStringLiteral("%1.kyf").arg(n, 3, 10, QLatin1Char('0'));
        if (!exists(name))
            return name;
    }
    return {};
}

} // namespace genie
