/*
 * Runs point tracking over a recorded KYF file and writes the tracks as CSV and/or XLSX. Every
 * argument is parsed and checked before Qt starts or the file opens. The points are then placed on
 * the first frame of the range and a TTrackingSession is stepped frame by frame until it finishes,
 * pauses or is interrupted by SIGINT/SIGTERM through an atomic flag. Each point's samples are
 * written with ResultSettings built from the options and the recording. An incomplete run still
 * writes its files and then throws a CliError that names them.
 */
#include "tools/virkctl/TrackCommand.h"

#include "tools/virkctl/CameraCommands.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/Progress.h"
#include "virklink/analysis/tracking/TCameraFrameSource.h"
#include "virklink/analysis/tracking/TrackExport.h"
#include "virklink/camera/file/TVIRKFILECAM.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace virkctl {
namespace {

namespace fs = std::filesystem;
using namespace tracking;

// Only stored by the signal handler and read by the tracking loop between steps.
std::atomic<bool> g_abortTracking{false};

extern "C" void onTrackInterrupt(int) {
    g_abortTracking.store(true);
}

struct MethodName {
    const char* name;
    TrackMethod method;
};
// The order matters: the result's method lookup maps methods to these entries by position.
constexpr MethodName kMethods[] = {
    {"quadrant", tmQuadrant},
    {"light", tmLightSpot},
    {"dark", tmDarkSpot},
    {"correlation", tmCorrelation},
};

// Defaults for a point that gives no method or size: correlation with a 9-pixel template.
struct PointRequest {
    double x = 0, y = 0;
    TrackMethod method = tmCorrelation;
    int size = 9;
};

// getline drops a trailing empty field, so one is added back: "1,2," gives "1", "2", "" and fails
// as an unknown method rather than passing as "1,2". Empty text gives no parts.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part);
    if (!text.empty() && text.back() == ',')
        parts.emplace_back();
    return parts;
}

double parseNumber(const std::string& text, const std::string& what) {
    // Numbers on the command line use "." whatever the locale.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    // The whole text must be consumed and the value finite, so "1.5x", "" and infinity are
    // rejected.
    if (text.empty() || stream.fail() || !stream.eof() || !std::isfinite(value))
        throw CliError("invalid " + what + " '" + text + "': expected a number");
    return value;
}

// Example: "120,80,light,15" tracks a light spot at (120, 80) with a 15-pixel template.
PointRequest parsePoint(const std::string& text) {
    const std::vector<std::string> parts = splitCommas(text);
    if (parts.size() < 2 || parts.size() > 4)
        throw CliError("invalid point '" + text + "': expected X,Y[,method[,size]]");
    PointRequest request;
    request.x = parseNumber(parts[0], "point x");
    request.y = parseNumber(parts[1], "point y");
    if (parts.size() > 2) {
        bool known = false;
        for (const MethodName& m : kMethods) {
            if (parts[2] == m.name) {
                request.method = m.method;
                known = true;
            }
        }
        if (!known)
            throw CliError("unknown tracking method '" + parts[2] + "' in point '" + text +
                           "': expected one of " + trackMethodNames());
    }
    if (parts.size() > 3) {
        const double size = parseNumber(parts[3], "template size");
        // Whole numbers only: "9.0" is accepted as 9, while "9.5" and "2" are rejected.
        if (size != std::floor(size) || size < 3 || size > 999)
            throw CliError("invalid template size '" + parts[3] + "' in point '" + text +
                           "': expected 3..999");
        request.size = static_cast<int>(size);
    }
    return request;
}

// Only the first call creates the application; later calls return at once.
void ensureGuiApplication() {
    // The display pipeline draws with Qt's fonts, which need a GUI application; nothing is shown.
    if (QCoreApplication::instance() != nullptr)
        return;
    // Critical and fatal Qt messages are printed; all others are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << "virkctl: " << message.toStdString() << "\n";
    });
    // Set before the application exists, overwriting any platform already chosen, so no display is
    // needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QGuiApplication keeps references to argc and argv, and the application itself
    // lives until the program exits.
    static int argc = 1;
    static char name[] = "virkctl";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

void checkFolder(const std::string& out, const char* option) {
    if (out.empty())
        throw CliError(std::string(option) + " needs a file name");
    // A relative name is resolved against the working folder. Only the parent folder's existence
    // is checked, so problems writing there surface later from the writers.
    const fs::path folder = fs::absolute(fs::path(out)).parent_path();
    if (!fs::is_directory(folder))
        throw CliError("cannot write " + out + ": the folder " + folder.string() + " does not exist");
}

// out.csv for one point; out_point3.csv for point 3 of several.
std::string outputName(const std::string& out, size_t pointCount, int id) {
    // With several points: "res/out.csv" and point 3 give "res/out_point3.csv"; a name without an
    // extension just gets "_point3".
    if (pointCount == 1)
        return out;
    const fs::path path(out);
    return (path.parent_path() /
            (path.stem().string() + "_point" + std::to_string(id) + path.extension().string()))
        .string();
}

} // namespace

// Comma-separated names in table order, "quadrant, light, dark, correlation", for error messages.
std::string trackMethodNames() {
    std::string names;
    for (const MethodName& m : kMethods)
        names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

nlohmann::ordered_json trackRecording(const TrackOptions& options) {
    if (options.points.empty())
        throw CliError("give at least one --point X,Y[,method[,size]]");
    if (options.points.size() > static_cast<size_t>(kMaxTrackingPoints))
        throw CliError(TTrackingSession::MaximumPointsMessage().toStdString());
    if (!options.csv && !options.xlsx)
        throw CliError("give --csv OUT.csv or --xlsx OUT.xlsx for the results");
    std::vector<PointRequest> requests;
    for (const std::string& text : options.points)
        requests.push_back(parsePoint(text));
    if (options.spotPercent < 0 || options.spotPercent > 100)
        throw CliError("invalid spot percent " + std::to_string(options.spotPercent) + ": expected 0..100");
    const double scale = options.scale.value_or(1.0);
    if (!(scale > 0))
        throw CliError("invalid scale: expected a number above 0");
    double originX = 0, originY = 0;
    if (options.origin) {
        const std::vector<std::string> parts = splitCommas(*options.origin);
        if (parts.size() != 2)
            throw CliError("invalid origin '" + *options.origin + "': expected X,Y");
        originX = parseNumber(parts[0], "origin x");
        originY = parseNumber(parts[1], "origin y");
    }
    if (options.csv)
        checkFolder(*options.csv, "--csv");
    if (options.xlsx)
        checkFolder(*options.xlsx, "--xlsx");

    ensureGuiApplication();
    if (!fs::exists(options.file))
        throw CliError(options.file + ": no such file");
    auto camera = TVIRKFILECAM::CreateFromFile(QString::fromStdString(options.file));
    if (camera->ParseHeader() != 0)
        throw CliError(options.file + " is not a readable KYF file: " + camera->LastError().toStdString());
    const kestryl::kyf::KyfInfo& info = camera->FileInfo();
    if (info.frameCount <= 0)
        throw CliError(options.file + " holds no frames to track");
    // The frames the file holds: firstFrame 100 with 50 frames gives 100:149, and a requested
    // range must lie inside it.
    const FrameRange held{info.segment.firstFrame,
                          static_cast<std::int32_t>(info.segment.firstFrame + info.frameCount - 1)};
    FrameRange range = held;
    if (options.range) {
        range = parseFrameRange(*options.range);
        if (range.first < held.first || range.last > held.last)
            throw CliError("frame range " + *options.range + " is outside the recording: " + options.file +
                           " holds frames " + std::to_string(held.first) + ":" + std::to_string(held.last));
    }

    TCameraFrameSource source(*camera);
    QString error;
    // Shows the range's first frame so its image is available for placing and bounds-checking the
    // points.
    if (!source.ShowFrame(range.first, error))
        throw CliError(options.file + ": " + error.toStdString());
    const double fps = camera->Acquisition.Fps;
    TTrackingSession session(range.first, range.last, fps);
    for (const PointRequest& request : requests) {
        const LumaImage& image = source.Image();
        // A point must lie inside the image: 0 <= x < width and 0 <= y < height.
        if (request.x < 0 || request.y < 0 || request.x >= image.Width() || request.y >= image.Height())
            throw CliError("point " + std::to_string(request.x) + "," + std::to_string(request.y) +
                           " lies outside the " + std::to_string(image.Width()) + " x " +
                           std::to_string(image.Height()) + " image");
        TTrackingPoint* point = session.MakePoint(image, range.first, request.x, request.y, request.method);
        // Template size and spot percent are set before RecomputeSearchArea and Place so both use
        // them.
        point->templateWidth = point->templateHeight = request.size;
        point->spotPercent = options.spotPercent;
        point->RecomputeSearchArea();
        point->Place(image, range.first, request.x, request.y);
    }

    ProgressDisplay progress(std::cerr, options.progressOnTerminal);
    // Cleared on every run; the handlers are installed only around the loop and restored after it,
    // so Ctrl-C stops tracking but still lets results be written.
    g_abortTracking.store(false);
    struct sigaction action {};
    struct sigaction savedInt {
    }, savedTerm{};
    action.sa_handler = onTrackInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &savedInt);
    sigaction(SIGTERM, &action, &savedTerm);

    std::string problem;
    int problemExit = kExitFailure;
    // At least 1 so a one-frame range does not divide by zero: range 100..149 with frame 124 shown
    // gives 24 * 100 / 49 = 48 percent.
    const int total = std::max(1, range.last - range.first);
    if (session.Start(source) != StartResult::Started)
        throw CliError("nothing to track");
    for (;;) {
        if (g_abortTracking.load()) {
            session.Stop(source.ShownFrame());
            problem = "tracking interrupted at frame " + std::to_string(source.ShownFrame());
            problemExit = kExitInterrupted;
            break;
        }
        const StepResult step = session.Step(source);
        progress.update((source.ShownFrame() - range.first) * 100 / total);
        // Advanced keeps stepping and Finished ends cleanly; any other result stops the session at
        // the shown frame and becomes the problem, with the frame added when tracking paused.
        if (step.kind == StepResult::Advanced)
            continue;
        if (step.kind == StepResult::Finished)
            break;
        session.Stop(source.ShownFrame());
        if (step.kind == StepResult::Paused)
            problem = step.message.toStdString() + " at frame " + std::to_string(step.frame);
        else
            problem = step.message.toStdString();
        break;
    }
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGTERM, &savedTerm, nullptr);
    // 100 percent is shown only when the whole range was tracked.
    if (problem.empty())
        progress.update(100);
    progress.finish();

    ResultSettings settings;
    settings.scale = scale;
    settings.unit = QString::fromStdString(options.unit.value_or("Pixels"));
    settings.originX = originX;
    settings.originY = originY;
    // Taken from the image last shown, which is of the same recording as the one the points were
    // placed on.
    settings.imageWidth = source.Image().Width();
    settings.imageHeight = source.Image().Height();
    settings.nickname = camera->Identity.Nickname;
    settings.fps = camera->Acquisition.Fps;

    nlohmann::ordered_json result;
    result["file"] = options.file;
    result["first_frame"] = range.first;
    result["last_frame"] = range.last;
    result["complete"] = problem.empty();
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    std::vector<std::string> written;
    for (const PointEntry& entry : session.Points()) {
        const TTrackingPoint& point = *entry.point;
        nlohmann::ordered_json p;
        p["name"] = point.name.toStdString();
        // Mirrors the order of kMethods; a method other than the first three is reported as
        // correlation.
        p["method"] = kMethods[point.method == tmQuadrant    ? 0
                               : point.method == tmLightSpot ? 1
                               : point.method == tmDarkSpot  ? 2
                                                             : 3]
                          .name;
        // Counts only samples that hold data, so frames the point was lost on are left out.
        int tracked = 0;
        for (const TrackSample& s : point.samples)
            tracked += s.hasData ? 1 : 0;
        p["frames_tracked"] = tracked;
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        // A non-empty string from a writer is its error message and aborts the command; each file
        // written is listed both for the point and for the final error.
        const auto write = [&](const std::optional<std::string>& out, bool csv) {
            if (!out)
                return;
            const std::string name = outputName(*out, session.Points().size(), point.id);
            const QString failed = csv ? WriteResultsCsv(QString::fromStdString(name), point, settings)
                                       : WriteResultsXlsx(QString::fromStdString(name), point, settings);
            if (!failed.isEmpty())
                throw CliError(failed.toStdString());
            files.push_back(name);
            written.push_back(name);
        };
        write(options.csv, true);
        write(options.xlsx, false);
        p["files"] = files;
        points.push_back(p);
    }
    result["points"] = points;
    // Files are written before the error is thrown, so a partial track survives; the exit code is
    // kExitInterrupted for a signal and kExitFailure otherwise.
    if (!problem.empty()) {
        std::string list;
        for (const std::string& name : written)
            list += (list.empty() ? "" : ", ") + name;
        throw CliError(problem + "; the frames tracked before it are written to " + list, problemExit);
    }
    return result;
}

} // namespace virkctl
