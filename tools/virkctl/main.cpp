// virkctl: command-line control of Kestryl cameras, recording, download and KYF inspection.
#include "tools/virkctl/CameraCommands.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/DriverSession.h"
#include "tools/virkctl/ExportCommand.h"
#include "tools/virkctl/KyfCommands.h"
#include "tools/virkctl/Output.h"
#include "tools/virkctl/SegmentCommands.h"
#include "tools/virkctl/SimProcesses.h"
#include "tools/virkctl/TrackCommand.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

using namespace virkctl;

// Exit status of a command line that cannot be parsed; run-time failures exit with the code
// CliError carries or kExitFailure.
constexpr int kExitUsage = 2;

// Destination of every parsed value for all subcommands at once; the callbacks and the run lambdas
// capture it by reference, so it must live until run() is called at the end of main, which it does
// as a local there.
struct Arguments {
    OutputOptions output;
    std::string camera;

    SimStartOptions simStart;
    std::string simRoot;

    CallOptions call;
    bool callList = false;
    bool callNoConnect = false;

    SetOptions set;
    std::int32_t getSegment = 0;
    RecordOptions record;
    bool softTrigger = false;
    DownloadOptions download;

    std::string kyfFile;
    std::int64_t kyfFrame = 0;
    std::string pngFile;
    bool ignoreChecksum = false;

    ExportOptions exportOptions;
    TrackOptions trackOptions;

    bool forceReset = false;
};

// Every command binds --json to the same args.output.json, so printResult sees it whichever
// command was chosen.
void addJsonFlag(CLI::App* command, Arguments& args) {
    command->add_flag("--json", args.output.json, "Print the result as JSON");
}

// Camera commands put CAM into the shared args.camera as text; parseCameraId runs only inside run,
// so its exceptions are caught by the second try block, not reported as usage errors.
CLI::App* addCameraCommand(CLI::App& app, const char* name, const char* description, Arguments& args) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("CAM", args.camera, "Camera id (see 'virkctl list')")->required();
    addJsonFlag(command, args);
    return command;
}

// Copies value into target only when the option appeared on the command line, so an option given
// as 0 or empty is told apart from one left out: set --fps 0 makes args.set.fps hold 0, while
// without --fps it stays empty.
template <typename T> void setIfGiven(CLI::Option* option, const T& value, std::optional<T>& target) {
    if (option->count() > 0) {
        target = value;
    }
}

} // namespace

// Parsing and running are two phases: each subcommand callback only stores its work in run, which
// is called after app.parse has succeeded, so usage errors exit with kExitUsage before any camera
// or file is touched.
int main(int argc, char** argv) {
    Arguments args;
    std::function<nlohmann::ordered_json()> run;
    std::string deferredProblem; // printed after the result (kyf info of a damaged file)

    CLI::App app{"virkctl: control Kestryl cameras, record, download and inspect KYF recording files"};
    // Exactly one top-level command must be given; with none, parse throws and main returns
    // kExitUsage.
    app.require_subcommand(1);

    // --- sim ---
    CLI::App* sim = app.add_subcommand("sim", "Simulated cameras (brisa --sim processes) in the background");
    sim->require_subcommand(1);
    CLI::App* simStart = sim->add_subcommand("start", "Start simulated cameras");
    simStart->add_option("--count", args.simStart.count, "Number of cameras to start (default 1)");
    simStart->add_option("--model", args.simStart.model, "Camera model: 512 or 1280 (default 512)");
    simStart->add_option("--dir", args.simRoot,
                         "Folder of the cameras' state folders and pid file "
                         "(default ${XDG_DATA_HOME:-~/.local/share}/kestryl/sim)");
    simStart->add_option("--sim-dir", args.simStart.simDir,
                         "Folder of the camera sockets (default as the driver)");
    simStart->add_option("--brisa", args.simStart.brisa, "The brisa program to run");
    addJsonFlag(simStart, args);
    simStart->callback([&] {
        run = [&] {
            // --dir is read into args.simRoot, shared with sim stop and sim list, and copied into
            // the start options only when run executes.
            args.simStart.stateRoot = args.simRoot;
            return virkctl::simStart(args.simStart);
        };
    });
    CLI::App* simStop = sim->add_subcommand("stop", "Stop the simulated cameras started with the same --dir");
    simStop->add_option("--dir", args.simRoot, "Folder given to 'sim start'");
    addJsonFlag(simStop, args);
    simStop->callback([&] { run = [&] { return virkctl::simStop(args.simRoot); }; });
    CLI::App* simList = sim->add_subcommand("list", "List the simulated cameras started with the same --dir");
    simList->add_option("--dir", args.simRoot, "Folder given to 'sim start'");
    addJsonFlag(simList, args);
    simList->callback([&] { run = [&] { return virkctl::simList(args.simRoot); }; });

    // --- cameras ---
    CLI::App* list =
        app.add_subcommand("list", "List the cameras found (id, serial, model, versions, state)");
    addJsonFlag(list, args);
    // list takes no camera, so its lambda captures nothing.
    list->callback([&] { run = [] { return listCameras(); }; });

    CLI::App* info =
        addCameraCommand(app, "info", "Settings record, segments, temperature and clock of a camera", args);
    info->callback([&] { run = [&] { return cameraInfo(parseCameraId(args.camera)); }; });

    CLI::App* get = addCameraCommand(app, "get", "Frame rate, shutter, gain, AOI and trigger position", args);
    get->add_option("--segment", args.getSegment, "Segment (default 0, the view segment)");
    get->callback([&] { run = [&] { return getSettings(parseCameraId(args.camera), args.getSegment); }; });

    CLI::App* set =
        addCameraCommand(app, "set", "Change frame rate, shutter, gain, AOI or trigger position", args);
    // Locals receive set's parsed values; setIfGiven moves into args.set only those whose options
    // were given.
    std::int32_t fps = 0;
    std::int32_t shutter = 0;
    std::int32_t gain = 0;
    std::string aoi;
    std::int32_t triggerPercent = 0;
    std::int32_t triggerFrames = 0;
    CLI::Option* fpsOption = set->add_option("--fps", fps, "Frames per second");
    CLI::Option* shutterOption = set->add_option("--shutter", shutter, "Shutter time in microseconds");
    CLI::Option* gainOption = set->add_option("--gain", gain, "Gain");
    CLI::Option* aoiOption =
        set->add_option("--aoi", aoi, "Area of interest TOP,LEFT,BOTTOM,RIGHT (inclusive)");
    CLI::Option* percentOption =
        set->add_option("--trigger-percent", triggerPercent, "Trigger position as percent of the segment");
    CLI::Option* framesOption =
        set->add_option("--trigger-frames", triggerFrames, "Trigger position in frames");
    // CLI11 rejects a command line with both trigger forms, so at most one of them reaches
    // setSettings.
    percentOption->excludes(framesOption);
    set->add_option("--segment", args.set.segment, "Segment (default 0, the view segment)");
    // The callback runs once all of set's options are parsed, so count() is final when setIfGiven
    // checks it.
    set->callback([&] {
        setIfGiven(fpsOption, fps, args.set.fps);
        setIfGiven(shutterOption, shutter, args.set.shutter);
        setIfGiven(gainOption, gain, args.set.gain);
        setIfGiven(aoiOption, aoi, args.set.aoi);
        setIfGiven(percentOption, triggerPercent, args.set.triggerPercent);
        setIfGiven(framesOption, triggerFrames, args.set.triggerFrames);
        run = [&] { return setSettings(parseCameraId(args.camera), args.set); };
    });

    CLI::App* record = addCameraCommand(
        app, "record", "Arm, trigger and wait for a recording; optionally download it", args);
    std::int32_t frames = 0;
    std::int32_t recordSegmentId = 0;
    std::string recordRange;
    CLI::Option* framesOpt =
        record->add_option("--frames", frames, "Frames of the segment to create (default 100)");
    CLI::Option* segmentOpt =
        record->add_option("--segment", recordSegmentId, "Record into this existing segment");
    // A new segment of --frames frames or an existing --segment, never both; --soft-trigger and
    // --wait-trigger exclude each other likewise.
    framesOpt->excludes(segmentOpt);
    CLI::Option* softOpt =
        record->add_flag("--soft-trigger", args.softTrigger, "Trigger by software once armed (default)");
    CLI::Option* waitOpt =
        record->add_flag("--wait-trigger", args.record.waitTrigger, "Wait for the external trigger");
    softOpt->excludes(waitOpt);
    record->add_option("--timeout", args.record.timeoutSeconds,
                       "Seconds to wait for the recording (default 30)");
    record->add_option("--download", args.record.downloadFile, "Download the recording into this KYF file");
    CLI::Option* recordRangeOpt =
        record->add_option("--range", recordRange, "Frames FIRST:LAST to download (default all)");
    record->callback([&] {
        setIfGiven(framesOpt, frames, args.record.frames);
        setIfGiven(segmentOpt, recordSegmentId, args.record.segment);
        setIfGiven(recordRangeOpt, recordRange, args.record.range);
        // Progress is shown only when stderr is a terminal, so redirected or piped output gets no
        // progress lines.
        args.record.progressOnTerminal = ::isatty(STDERR_FILENO) != 0;
        run = [&] { return recordSegment(parseCameraId(args.camera), args.record); };
    });

    CLI::App* download =
        addCameraCommand(app, "download", "Download a segment's recording into a KYF file", args);
    std::string downloadRange;
    download->add_option("--segment", args.download.segment, "Segment to download")->required();
    CLI::Option* downloadRangeOpt =
        download->add_option("--range", downloadRange, "Frames FIRST:LAST to download (default all)");
    download->add_option("--out", args.download.outFile, "KYF file to write")->required();
    download->callback([&] {
        setIfGiven(downloadRangeOpt, downloadRange, args.download.range);
        args.download.progressOnTerminal = ::isatty(STDERR_FILENO) != 0;
        run = [&] { return downloadSegment(parseCameraId(args.camera), args.download); };
    });

    CLI::App* segments = app.add_subcommand(
        "segments",
        "The camera's recording segments (at most 32) and which recordings virkctl has downloaded");
    segments->add_option("CAM", args.camera, "Camera id (see 'virkctl list')");
    addJsonFlag(segments, args);
    // segments takes either no subcommand, listing the segments of CAM, or reset.
    segments->require_subcommand(0, 1);
    CLI::App* segmentsReset = segments->add_subcommand(
        "reset", "Free every recording segment, erasing all recordings; refused while any is not downloaded");
    segmentsReset->add_option("CAM", args.camera, "Camera id (see 'virkctl list')")->required();
    segmentsReset->add_flag("--force", args.forceReset,
                            "Reset even if recordings were not downloaded (erases them)");
    addJsonFlag(segmentsReset, args);
    segmentsReset->callback(
        [&] { run = [&] { return resetSegments(parseCameraId(args.camera), args.forceReset); }; });
    // When reset was given, its own callback sets run, so this one must not replace it; CAM is
    // optional on segments so reset can carry it, and the listing checks it here instead.
    segments->callback([&] {
        if (segmentsReset->parsed()) {
            return;
        }
        if (args.camera.empty()) {
            throw CLI::RequiredError("CAM");
        }
        run = [&] { return listSegments(parseCameraId(args.camera)); };
    });

    CLI::App* call = app.add_subcommand(
        "call",
        "Call any driver method by name: integers, FILE for input buffers, A,B,C,D for dates and times; "
        "prints the HRESULT, p_nStatus and every out-argument");
    call->add_option("METHOD", args.call.method, "Method name (VIRK_GetFps or GetFps) or dispatch id");
    call->add_option("ARGS", args.call.words, "The method's input arguments in order");
    call->add_option("--out", args.call.outFile, "Write the method's output buffer to this file");
    call->add_flag("--list", args.callList, "List the methods and their arguments");
    call->add_flag("--no-connect", args.callNoConnect, "Do not connect the camera before the call");
    addJsonFlag(call, args);
    // Set by callDriver when the driver method fails; checked only after printing, so the HRESULT,
    // status and out-arguments still appear before the error.
    bool callFailed = false;
    call->callback([&] {
        // --list needs no METHOD, which is why METHOD is not required at parse time and is checked
        // just below.
        if (args.callList) {
            run = [] { return listMethods(); };
            return;
        }
        if (args.call.method.empty()) {
            throw CLI::RequiredError("METHOD");
        }
        // The camera is connected before the call unless --no-connect was given.
        args.call.connect = !args.callNoConnect;
        run = [&] { return callDriver(args.call, callFailed); };
    });

    // --- kyf ---
    CLI::App* kyf = app.add_subcommand("kyf", "Inspect KYF recording files");
    kyf->require_subcommand(1);
    CLI::App* kyfInfo =
        kyf->add_subcommand("info", "Chunks, camera, segment, trigger time, frames and integrity");
    kyfInfo->add_option("FILE", args.kyfFile, "KYF file")->required();
    addJsonFlag(kyfInfo, args);
    // kyfInfo leaves a damaged file's problem in deferredProblem instead of throwing, so the
    // information is printed before the error exit.
    kyfInfo->callback([&] { run = [&] { return virkctl::kyfInfo(args.kyfFile, deferredProblem); }; });
    CLI::App* kyfFrame = kyf->add_subcommand("frame", "Write one frame as an 8-bit grey PNG");
    kyfFrame->add_option("FILE", args.kyfFile, "KYF file")->required();
    kyfFrame->add_option("N", args.kyfFrame, "Frame number (relative to the trigger frame)")->required();
    kyfFrame->add_option("--out", args.pngFile, "PNG file to write")->required();
    kyfFrame->add_flag("--ignore-checksum", args.ignoreChecksum,
                       "Write the frame even if its checksum does not match (with a warning)");
    addJsonFlag(kyfFrame, args);
    kyfFrame->callback([&] {
        run = [&] { return kyfFrameToPng(args.kyfFile, args.kyfFrame, args.pngFile, args.ignoreChecksum); };
    });

    // --- export ---
    CLI::App* exportCommand = app.add_subcommand(
        "export",
        "Export a KYF recording as an AVI video, TIFF/JPEG/BMP images or one multi-page TIFF, through "
        "the application's export engine (a live camera cannot be exported: download it first)");
    exportCommand->add_option("FILE", args.exportOptions.file, "KYF file")->required();
    exportCommand
        ->add_option("--format", args.exportOptions.format,
                     "avi (24-bit, --codec), avi-grey (8-bit grey, uncompressed), tif/jpg/bmp (one file per "
                     "frame, numbered by frame), mtif (one multi-page TIFF)")
        ->required();
    std::string exportCodec;
    int exportQuality = 0;
    std::string exportRange;
    CLI::Option* codecOpt = exportCommand->add_option(
        "--codec", exportCodec,
        "AVI codec FourCC: DIB (uncompressed, default), MJPG, FFV1, XVID, H264 as available");
    CLI::Option* qualityOpt = exportCommand->add_option("--quality", exportQuality,
                                                        "Codec quality 0..10000 (default the codec's, 7500)");
    CLI::Option* exportRangeOpt = exportCommand->add_option(
        "--range", exportRange, "Frames FIRST:LAST relative to the trigger (default all)");
    exportCommand->add_option("--fps", args.exportOptions.framesPerSecond,
                              "Frame rate written into an AVI (default 25)");
    exportCommand
        ->add_option("--out", args.exportOptions.out,
                     "Output path; the format's extension replaces any given (.AVI, .tif, .JPG, .bmp)")
        ->required();
    addJsonFlag(exportCommand, args);
    exportCommand->callback([&] {
        setIfGiven(codecOpt, exportCodec, args.exportOptions.codec);
        setIfGiven(qualityOpt, exportQuality, args.exportOptions.quality);
        setIfGiven(exportRangeOpt, exportRange, args.exportOptions.range);
        args.exportOptions.progressOnTerminal = ::isatty(STDERR_FILENO) != 0;
        run = [&] { return exportRecording(args.exportOptions); };
    });

    // --- track ---
    CLI::App* trackCommand = app.add_subcommand(
        "track", "Track points through a KYF recording with the application's tracking engine and write the "
                 "results (position, displacement, velocity, acceleration, RPM) as CSV or .xlsx");
    trackCommand->add_option("FILE", args.trackOptions.file, "KYF file")->required();
    trackCommand
        ->add_option(
            "--point", args.trackOptions.points,
            "X,Y[,method[,size]] on the first frame of the range (repeat for up to 12 points); method " +
                trackMethodNames() + " (default correlation), size the template size (default 9)")
        ->allow_extra_args(false)
        ->required();
    std::string trackRange, trackUnit, trackOrigin, trackCsv, trackXlsx;
    // The 1.0 only matters to CLI11; trackOptions.scale is set only when --scale was given,
    // leaving the default to trackRecording.
    double trackScale = 1.0;
    CLI::Option* trackRangeOpt = trackCommand->add_option(
        "--range", trackRange, "Frames FIRST:LAST relative to the trigger (default all)");
    CLI::Option* trackScaleOpt =
        trackCommand->add_option("--scale", trackScale, "Length units per pixel (default 1)");
    CLI::Option* trackUnitOpt =
        trackCommand->add_option("--unit", trackUnit, "Unit of the scale (default Pixels)");
    CLI::Option* trackOriginOpt =
        trackCommand->add_option("--origin", trackOrigin, "Measurement origin X,Y in image pixels");
    trackCommand->add_option("--spot-percent", args.trackOptions.spotPercent,
                             "Light/dark spots: the spot is what is brighter (darker) than this % of the "
                             "window's brightest (darkest) pixel; 0 takes the whole window (default)");
    CLI::Option* trackCsvOpt = trackCommand->add_option("--csv", trackCsv, "CSV results file");
    CLI::Option* trackXlsxOpt =
        trackCommand->add_option("--xlsx", trackXlsx, "Spreadsheet (.xlsx) results file");
    addJsonFlag(trackCommand, args);
    // All six optional track values go through setIfGiven, so trackRecording can tell each given
    // option from an absent one.
    trackCommand->callback([&] {
        setIfGiven(trackRangeOpt, trackRange, args.trackOptions.range);
        setIfGiven(trackScaleOpt, trackScale, args.trackOptions.scale);
        setIfGiven(trackUnitOpt, trackUnit, args.trackOptions.unit);
        setIfGiven(trackOriginOpt, trackOrigin, args.trackOptions.origin);
        setIfGiven(trackCsvOpt, trackCsv, args.trackOptions.csv);
        setIfGiven(trackXlsxOpt, trackXlsx, args.trackOptions.xlsx);
        args.trackOptions.progressOnTerminal = ::isatty(STDERR_FILENO) != 0;
        run = [&] { return trackRecording(args.trackOptions); };
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help requests are not errors: app.exit prints the help and returns its exit code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A first argument that is not an option and names no registered subcommand gets a short
        // unknown-command message; any other parse failure prints CLI11's own message.
        if (argc > 1 && argv[1][0] != '-' &&
            app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == argv[1]; }).empty()) {
            std::cerr << "virkctl: error: unknown command '" << argv[1] << "' (see --help)\n";
        } else {
            std::cerr << "virkctl: error: " << e.what() << " (see --help)\n";
        }
        return kExitUsage;
    }

    try {
        // The result is printed before deferred problems and driver failures are raised, so the
        // output is complete even when the exit code reports an error.
        const nlohmann::ordered_json result = run();
        printResult(std::cout, result, args.output);
        if (!deferredProblem.empty()) {
            throw CliError(deferredProblem);
        }
        if (callFailed) {
            // hresult_name is read from the result callDriver built for the failed call.
            throw CliError(args.call.method + " returned " + result["hresult_name"].get<std::string>());
        }
    } catch (const CliError& e) {
        std::cerr << "virkctl: error: " << e.what() << "\n";
        return e.exitCode();
    } catch (const std::exception& e) {
        std::cerr << "virkctl: error: " << e.what() << "\n";
        return kExitFailure;
    }
    return 0;
}
