/*
 * Runs the export command. It checks the options, starts an offscreen Qt GUI application, opens
 * the KYF recording as a file camera, and resolves the AVI codec and the frame range. It then
 * hands an ExportRequest to review::ExportFrames and turns the ExportResult into JSON or a
 * CliError. Every check runs before any file is written: format, codec/quality pairing, quality
 * range, frame rate, codec lookup, recording, range and output folder. The only state shared with
 * the signal handler is a process-wide atomic flag; the SIGINT/SIGTERM handler sets it, the engine
 * reads it, and each export clears it before starting.
 */
#include "tools/virkctl/ExportCommand.h"

#include "tools/virkctl/CameraCommands.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/Progress.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/review/export/AviFrameEncoder.h"
#include "virklink/review/export/ExportFrames.h"

#include <QGuiApplication>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace virkctl {
namespace {

namespace fs = std::filesystem;
using review::ExportFormat;

// The engine checks this flag after every frame; the signal handler only sets it.
std::atomic<bool> g_abortExport{false};
// A signal handler may only touch lock-free atomics, so the build fails on a platform where
// atomic<bool> would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the abort flag is set from a signal handler");

// C linkage matches the handler type sigaction expects. The handler only stores the flag; any
// output from here would not be async-signal-safe.
extern "C" void onExportInterrupt(int) {
    g_abortExport.store(true);
}

// Both signals share one handler with an empty mask and no flags. The previous handlers are not
// kept (nullptr), so they stay replaced for the rest of the process.
void installExportInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onExportInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct FormatName {
    const char* name;
    ExportFormat format;
};

// parseFormat and exportFormatNames both read this table, so a format added here reaches the
// parser and the help text together, in this order.
constexpr FormatName kFormats[] = {
    {"avi", ExportFormat::Avi},          {"avi-grey", ExportFormat::AviGrey},
    {"tif", ExportFormat::TiffSequence}, {"jpg", ExportFormat::JpegSequence},
    {"bmp", ExportFormat::BmpSequence},  {"mtif", ExportFormat::MultiPageTiff},
};

// The match is exact and case-sensitive: "AVI" or "Avi" is refused with the list of valid names.
ExportFormat parseFormat(const std::string& text) {
    for (const FormatName& entry : kFormats) {
        if (text == entry.name) {
            return entry.format;
        }
    }
    throw CliError("unknown export format '" + text + "': expected one of " + exportFormatNames());
}

// "MJPG", "mjpg" and "DIB" all name a listed codec; the FourCC as the list spells it.
std::string normalisedFourCC(std::string text) {
    // Only trailing spaces are dropped, so the list's "DIB " and the user's "dib" both become
    // "DIB" and compare equal.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string quoted(const std::string& fourCC) {
    return "'" + fourCC + "'";
}

// Both sides are normalised before comparing, and the encoder is returned with its own spelling of
// the FourCC. On no match, the error lists every encoder as 'FOURCC' (name), comma-separated.
review::AviEncoderInfo findEncoder(const std::string& codec) {
    const std::vector<review::AviEncoderInfo> encoders = review::AvailableAviEncoders();
    for (const review::AviEncoderInfo& encoder : encoders) {
        if (normalisedFourCC(encoder.fourCC) == normalisedFourCC(codec)) {
            return encoder;
        }
    }
    std::string names;
    for (const review::AviEncoderInfo& encoder : encoders) {
        names += (names.empty() ? "" : ", ") + quoted(encoder.fourCC) + " (" + encoder.name + ")";
    }
    throw CliError("unknown codec " + quoted(codec) + ": this machine can write " + names);
}

// Qt's and the codecs' notes about their own set-up (no runtime folder, pixel format ranges,
// CPU features) are not the operator's business; their errors still reach stderr, and every
// failure of the export itself is reported by the engine's result.
void quietLibraryNotes() {
    // FFmpeg messages below error level are dropped.
    av_log_set_level(AV_LOG_ERROR);
    // This replaces Qt's default handler: debug, info and warning messages vanish, and critical
    // and fatal ones go to stderr with the virkctl prefix.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::cerr << "virkctl: " << message.toStdString() << "\n";
        }
    });
}

// The display pipeline draws its overlay text with Qt's fonts, which need a GUI application;
// virkctl never shows a window, so it runs on the offscreen platform.
void ensureGuiApplication() {
    // When any Qt application already exists it is kept as it is, and the library notes are then
    // not silenced either.
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    quietLibraryNotes();
    // This must be set before the QGuiApplication constructor, which reads QT_QPA_PLATFORM to
    // choose its platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QGuiApplication keeps references to argc and argv, and the
    // function-static application lives until the process exits.
    static int argc = 1;
    static char name[] = "virkctl";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// Existence is checked first so a missing file gets a plain message rather than the parser's. A
// file with zero frames is refused; a file with fewer frames than expected (say 900 of 1000) only
// draws a warning and exports what it holds.
std::unique_ptr<TVIRKFILECAM> openRecording(const std::string& path) {
    if (!fs::exists(path)) {
        throw CliError(path + ": no such file");
    }
    auto camera = TVIRKFILECAM::CreateFromFile(QString::fromStdString(path));
    if (camera->ParseHeader() != 0) {
        throw CliError(path + " is not a readable KYF file: " + camera->LastError().toStdString());
    }
    const kestryl::kyf::KyfInfo& info = camera->FileInfo();
    if (info.frameCount <= 0) {
        throw CliError(path + " holds no frames to export");
    }
    if (info.frameCount < info.expectedFrameCount) {
        std::cerr << "virkctl: warning: " << path << " is cut short: it holds " << info.frameCount
                  << " of the " << info.expectedFrameCount
                  << " frames recorded; only those can be exported\n";
    }
    return camera;
}

// The frames to export: the given range, which must lie within the frames the file holds.
FrameRange exportRange(const ExportOptions& options, const TVIRKFILECAM& camera) {
    const kestryl::kyf::KyfInfo& info = camera.FileInfo();
    // The range held is inclusive at both ends: firstFrame -200 with 1000 frames gives -200:799.
    const FrameRange held{info.segment.firstFrame,
                          static_cast<std::int32_t>(info.segment.firstFrame + info.frameCount - 1)};
    if (!options.range) {
        return held;
    }
    const FrameRange range = parseFrameRange(*options.range);
    // A range lying partly outside is refused, not clipped: with -200:799 held, "-300:0" throws.
    if (range.first < held.first || range.last > held.last) {
        throw CliError("frame range " + *options.range + " is outside the recording: " + options.file +
                       " holds frames " + std::to_string(held.first) + ":" + std::to_string(held.last));
    }
    return range;
}

void checkOutputFolder(const std::string& out) {
    if (out.empty()) {
        throw CliError("--out needs a file name");
    }
    // Only the parent folder must exist; a bare name such as "clip" resolves against the current
    // directory.
    const fs::path folder = fs::absolute(fs::path(out)).parent_path();
    if (!fs::is_directory(folder)) {
        throw CliError("cannot write " + out + ": the folder " + folder.string() + " does not exist");
    }
}

} // namespace

std::string exportFormatNames() {
    std::string names;
    for (const FormatName& entry : kFormats) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

nlohmann::ordered_json exportRecording(const ExportOptions& options) {
    const ExportFormat format = parseFormat(options.format);
    // avi-grey also refuses --codec and --quality, since only ExportFormat::Avi passes this check.
    if ((options.codec || options.quality) && format != ExportFormat::Avi) {
        throw CliError("--codec and --quality apply to --format avi only");
    }
    if (options.quality && (*options.quality < 0 || *options.quality > 10000)) {
        throw CliError("invalid quality " + std::to_string(*options.quality) + ": expected 0..10000");
    }
    if (options.framesPerSecond < 1) {
        throw CliError("invalid frame rate " + std::to_string(options.framesPerSecond) +
                       ": expected 1 or more");
    }
    // The application is brought up, with library notes already filtered, before the encoder list
    // is queried or the file camera is created.
    ensureGuiApplication();
    // The lookup runs for every format, using the uncompressed default when no codec is given, so
    // an unknown codec fails before the recording is opened.
    const review::AviEncoderInfo encoder = findEncoder(options.codec.value_or(review::kUncompressedFourCC));
    std::unique_ptr<TVIRKFILECAM> camera = openRecording(options.file);
    const FrameRange range = exportRange(options, *camera);
    checkOutputFolder(options.out);

    review::ExportRequest request;
    request.camera = camera.get();
    request.path = options.out;
    request.format = format;
    request.start = range.first;
    request.end = range.last;
    request.framesPerSecond = options.framesPerSecond;
    request.codecFourCC = encoder.fourCC;
    request.codecQuality = options.quality.value_or(encoder.defaultQuality);
    request.quiet = true; // no dialog: the depths of a call without one

    ProgressDisplay progress(std::cerr, options.progressOnTerminal);
    // Both ends are counted: range 0:99 gives 100 frames.
    const int total = range.last - range.first + 1;
    review::ExportCallbacks callbacks;
    // Integer percent from k: k = 50 with total 200 gives 25.
    callbacks.progress = [&](int k, int, const std::string&) { progress.update(k * 100 / total); };
    // Low disk space never stops the export; it only draws a note. Shifting by 20 converts bytes
    // to MiB: 3221225472 bytes shows as 3072.
    callbacks.continueWithLowSpace = [&](std::uint64_t needed, std::uint64_t available) {
        progress.note("virkctl: warning: the export needs about " + std::to_string(needed >> 20) +
                      " MiB and " + fs::absolute(fs::path(options.out)).parent_path().string() + " has " +
                      std::to_string(available >> 20) + " MiB free; going on");
        return true;
    };
    // The flag is reset before the handler goes in, so an interrupt from an earlier export in the
    // same process cannot abort this one at once.
    g_abortExport.store(false);
    callbacks.abort = &g_abortExport;
    installExportInterruptHandler();

    const review::ExportResult exported = review::ExportFrames(request, callbacks);
    // Only a completed run moves the bar to 100; an aborted or failed run keeps its last
    // percentage.
    if (exported.completed) {
        progress.update(100);
    }
    progress.finish();

    nlohmann::ordered_json result;
    result["file"] = options.file;
    result["format"] = options.format;
    if (format == ExportFormat::Avi) {
        result["codec"] = encoder.fourCC;
        result["quality"] = request.codecQuality;
    }
    result["first_frame"] = range.first;
    result["last_frame"] = range.last;
    result["frames_written"] = exported.framesWritten;
    result["complete"] = exported.completed;
    result["files"] = exported.files;
    // Engine warnings go to stderr and stay out of the JSON.
    if (!exported.warning.empty()) {
        std::cerr << "virkctl: warning: " << exported.warning << "\n";
    }

    // The summary reads like "40 of 100 frames written (clip.avi ...)": the first file is named,
    // and "..." is added when there are several.
    const std::string held =
        std::to_string(exported.framesWritten) + " of " + std::to_string(total) + " frames written" +
        (exported.files.empty()
             ? std::string()
             : " (" + exported.files.front() + (exported.files.size() > 1 ? " ..." : "") + ")");
    // An error takes precedence over an abort. A run with neither returns the JSON, and "complete"
    // says whether every frame was written.
    if (!exported.error.empty()) {
        throw CliError("the export failed: " + exported.error + "; " + held);
    }
    if (exported.aborted) {
        throw CliError("export aborted: " + held, kExitInterrupted);
    }
    return result;
}

} // namespace virkctl
